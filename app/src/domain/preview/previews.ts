// One preview record per photo, in one map: the state its tile shows, and what the request path
// knows of it (failed answers, skips by the queue, render failures, the pass that asks for it).
// A photo without a record has not been asked for in this folder and session.
import type { PreviewState } from "../content/previews_port";
import { ChangeSignal } from "../timing";

export type { HeldReason, PreviewState, UnavailableReason } from "../content/previews_port";

/** Where the request path stands with a photo. */
export type Asking =
  | { step: "none" }
  /** A pass asks for it now. */
  | { step: "pass"; pass: number }
  /** A camera answer failed: it is asked again shortly. */
  | { step: "retry" }
  /** Its thumbnail would not render: it is asked again with the others that failed to. */
  | { step: "render" };

export interface PhotoPreview {
  state: PreviewState;
  asking: Asking;
  /** Failed camera answers in a row; a busy refusal is not one. */
  failures: number;
  /** Times the camera request queue set it aside for more urgent work. */
  skips: number;
  /** The last thumbnail URL the screen could not render, and how often that happened. */
  renderTries: { url: string; tries: number } | null;
}

/** Ready or unavailable: nothing more is asked for it in this folder unless told so. */
export function isSettled(preview: PhotoPreview | undefined): boolean {
  return preview?.state.kind === "ready" || preview?.state.kind === "unavailable";
}

export class PreviewBook {
  private readonly records = new Map<string, PhotoPreview>();
  private shown: ReadonlyMap<string, PreviewState> | null = null;
  /** Told after every change, so that waiters test their condition again. */
  readonly changes = new ChangeSignal();

  constructor(private readonly changed: () => void) {}

  get(path: string): PhotoPreview | undefined {
    return this.records.get(path);
  }

  /** The state of every photo asked for, as the screen reads it; a new map after each change. */
  states(): ReadonlyMap<string, PreviewState> {
    if (!this.shown) {
      const shown = new Map<string, PreviewState>();
      for (const [path, record] of this.records) shown.set(path, record.state);
      this.shown = shown;
    }
    return this.shown;
  }

  /** Merges `fields` into the photo's record, creating it. */
  update(path: string, fields: Partial<PhotoPreview>): void {
    const record = this.records.get(path) ?? {
      state: { kind: "loading" },
      asking: { step: "none" },
      failures: 0,
      skips: 0,
      renderTries: null,
    };
    this.records.set(path, { ...record, ...fields });
    this.touched();
  }

  /** Whether `pass` still asks for the photo: a record dropped or taken over meanwhile is not. */
  heldBy(path: string, pass: number): boolean {
    const asking = this.records.get(path)?.asking;
    return asking?.step === "pass" && asking.pass === pass;
  }

  /** The photos whose record `chosen` picks, in the order they were first asked for. */
  where(chosen: (record: PhotoPreview) => boolean): string[] {
    return [...this.records].filter(([, record]) => chosen(record)).map(([path]) => path);
  }

  /** Keeps only the photos among `paths`. */
  keep(paths: ReadonlySet<string>): void {
    let removed = false;
    for (const path of this.records.keys()) {
      if (paths.has(path)) continue;
      this.records.delete(path);
      removed = true;
    }
    if (removed) this.touched();
  }

  remove(path: string): void {
    if (this.records.delete(path)) this.touched();
  }

  clear(): void {
    if (this.records.size === 0) return;
    this.records.clear();
    this.touched();
  }

  private touched(): void {
    this.shown = null;
    this.changed();
    this.changes.notify();
  }
}

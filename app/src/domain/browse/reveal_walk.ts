// The reveal walk: it fetches what the day feed needs next, one step at a time and in feed order,
// while a view shows the feed and the camera is there. It starts itself when there may be work (a
// view attached, a pause ended, new photos, tiles that came into view) and stops when there is
// none, when the day loads are paused, or when its view is gone.
//
// A photo not drawn yet needs only its date, which lays out the feed; a drawn tile is asked for
// its picture once it has stayed in view for a moment, so tiles that a fast scroll passes cost the
// camera nothing. Each step is taken once per walk, so photos held back by the thumbnail budget do
// not keep it cycling while the pause lasts. A timer may fire a little before the clock says its
// time has passed, so a walk that finds a tile in view short of its dwell waits again for the rest
// of it, rather than leave the tile empty until the next scroll.
import { VIEW_DWELL_MS } from "../timing";
import type { PhotoGroup } from "../content/records";
import type { RevealState } from "./reveal";
import { needsFetch as needsPreview, type PreviewState } from "../content/previews_port";

/** How far past the last dated photo the walk goes. */
const WALK_AHEAD = 24;
/** Dates asked of the camera in one step. */
const DATES_PER_STEP = 24;

/** What the walk reads and calls of the content manager. */
export interface WalkSource {
  photos(): readonly PhotoGroup[];
  previewOf(path: string): PreviewState | undefined;
  reveal(): RevealState;
  /** Photos drawn in the shown day sections (a prefix of `photos`). */
  drawnCount(): number;
  /** The feed has no more photos to show. */
  complete(): boolean;
  paused(): boolean;
  /** Whether memory already holds this path's thumbnail, which costs the camera nothing. */
  inMemory(path: string): boolean;
  needsDate(path: string): boolean;
  isStarted(path: string): boolean;
  /** Starts the photos and asks the dates of those that need one. */
  fetchDates(groups: readonly PhotoGroup[]): Promise<unknown>;
  fetchPreview(group: PhotoGroup): Promise<unknown>;
  revealMore(): void;
  /** The clock that a tile's time in view is measured by. */
  now(): number;
}

/** The view that shows the feed. */
export interface WalkView {
  /** The camera is reconnecting: the walk does not start and says so, once. */
  lost: boolean;
  onNeedsCamera(): void;
  /** The view is scrolled to the end of the feed. */
  atEnd(): boolean;
}

export type WalkPhase =
  /** No view shows the feed. */
  | { kind: "idle" }
  /** The camera is away; the view was told so. */
  | { kind: "refused" }
  /** Nothing to fetch until something changes. */
  | { kind: "waiting" }
  /** `again`: something changed meanwhile, so another walk follows this one. */
  | { kind: "walking"; again: boolean };

/** The photo keys each kind of step was taken for in this walk. */
interface Stepped {
  dates: Set<string>;
  previews: Set<string>;
  /** The least time a tile in view has yet to dwell, as the last look for a step found it. */
  soonest: number;
}

type Step = { kind: "dates"; groups: PhotoGroup[] } | { kind: "preview"; group: PhotoGroup };

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

export class RevealWalk {
  private phaseValue: WalkPhase = { kind: "idle" };
  private view: WalkView | null = null;
  /** When each tile in view came into it; null while the view cannot tell what it shows. */
  private inViewSince: Map<string, number> | null = null;
  private dwellTimer: ReturnType<typeof setTimeout> | null = null;
  /** An end check that came while walking, run once the walk ends. */
  private endDeferred = false;
  /** The started count at the last request for more in this folder. */
  private lastMoreStarted = -1;

  private readonly walkingListeners = new Set<() => void>();

  constructor(private readonly source: WalkSource) {}

  /** Whether the walk is fetching dates or pictures for the feed now. */
  get walking(): boolean {
    return this.phaseValue.kind === "walking";
  }

  /** Hears when the walk starts and stops fetching; answers the function that stops hearing. */
  readonly subscribeWalking = (listener: () => void): (() => void) => {
    this.walkingListeners.add(listener);
    return () => this.walkingListeners.delete(listener);
  };

  private walkingChanged(): void {
    for (const listener of [...this.walkingListeners]) listener();
  }

  get phase(): WalkPhase {
    return this.phaseValue;
  }

  /** A view shows the feed from now on, until the answer is called. */
  attach(view: WalkView): () => void {
    this.view = view;
    if (this.phaseValue.kind !== "walking") this.phaseValue = { kind: "waiting" };
    this.wake();
    return () => {
      if (this.view !== view) return;
      this.view = null;
      if (this.phaseValue.kind !== "walking") this.phaseValue = { kind: "idle" };
      this.setInView(null);
    };
  }

  /** Something the walk goes by changed: it starts, or walks once more after the current walk. */
  wake(): void {
    const view = this.view;
    if (!view) return;
    const phase = this.phaseValue;
    if (phase.kind === "walking") {
      phase.again = true;
      return;
    }
    if (view.lost) {
      if (phase.kind !== "refused") view.onNeedsCamera();
      this.phaseValue = { kind: "refused" };
      return;
    }
    void this.walk();
  }

  /**
   * The tiles in view, by path; null when the view cannot tell, and every drawn tile counts as
   * in view.
   */
  setInView(paths: Iterable<string> | null): void {
    if (this.dwellTimer) clearTimeout(this.dwellTimer);
    this.dwellTimer = null;
    if (paths === null) {
      this.inViewSince = null;
      this.wake();
      return;
    }
    const now = this.source.now();
    const previous = this.inViewSince;
    const next = new Map<string, number>();
    for (const path of paths) next.set(path, previous?.get(path) ?? now);
    this.inViewSince = next;
    if (next.size > 0) this.wakeAfter(VIEW_DWELL_MS);
  }

  private wakeAfter(ms: number): void {
    if (this.dwellTimer) clearTimeout(this.dwellTimer);
    this.dwellTimer = setTimeout(
      () => {
        this.dwellTimer = null;
        this.wake();
      },
      Math.max(1, ms),
    );
  }

  /** A new folder: its walk and its end checks start over. */
  folderChanged(): void {
    this.endDeferred = false;
    this.lastMoreStarted = -1;
  }

  /**
   * The view reached the end of the feed: one more screenful is asked for, unless the feed is
   * complete or nothing was started since the last time.
   */
  endReached(): void {
    const view = this.view;
    if (!view) return;
    if (this.phaseValue.kind === "walking") {
      this.endDeferred = true;
      return;
    }
    const { started } = this.source.reveal();
    if (this.source.complete() || !view.atEnd() || started <= this.lastMoreStarted) return;
    if (view.lost) {
      view.onNeedsCamera();
      return;
    }
    this.lastMoreStarted = started;
    this.source.revealMore();
  }

  /** How long the tile has yet to stay in view; Infinity when it is out of view. */
  private dwellLeft(path: string, now: number): number {
    if (this.inViewSince === null) return 0;
    const since = this.inViewSince.get(path);
    return since === undefined ? Infinity : Math.max(0, since + VIEW_DWELL_MS - now);
  }

  /**
   * The next step, among the photos up to the hint end and never far past the dated ones; null
   * when there is none, with `stepped.soonest` the least time a tile in view has yet to dwell.
   */
  private nextStep(stepped: Stepped): Step | null {
    const { source } = this;
    const photos = source.photos();
    if (photos.length === 0) return null;
    const { started, hintEnd, cursor } = source.reveal();
    const count = Math.max(
      1,
      Math.min(
        photos.length,
        Math.max(started, Math.min(Math.max(hintEnd, cursor), cursor + WALK_AHEAD)),
      ),
    );
    const drawn = source.drawnCount();
    const now = source.now();
    stepped.soonest = Infinity;
    for (let index = 0; index < count; index += 1) {
      const group = photos[index]!;
      const path = group.previewSource.path;
      // Not drawn yet: its date lays out the feed, and its start lets it show.
      const toLayOut = (other: PhotoGroup) =>
        !stepped.dates.has(other.key) &&
        (source.needsDate(other.previewSource.path) || !source.isStarted(other.previewSource.path));
      if (index >= drawn) {
        if (!toLayOut(group)) continue;
        const groups = photos.slice(index, count).filter(toLayOut).slice(0, DATES_PER_STEP);
        return { kind: "dates", groups };
      }
      if (stepped.previews.has(group.key) || !needsPreview(source.previewOf(path))) continue;
      const left = this.dwellLeft(path, now);
      if (left === 0 || source.inMemory(path)) return { kind: "preview", group };
      stepped.soonest = Math.min(stepped.soonest, left);
    }
    return null;
  }

  private async walk(): Promise<void> {
    const phase: WalkPhase = { kind: "walking", again: false };
    this.phaseValue = phase;
    this.walkingChanged();
    const stepped: Stepped = { dates: new Set(), previews: new Set(), soonest: Infinity };
    /** The least time a tile in view had yet to dwell when the walk found nothing to do. */
    let dwellWait = Infinity;
    try {
      // Not inside the change that woke it.
      await Promise.resolve();
      for (;;) {
        const view = this.view;
        if (!view || this.source.paused()) break;
        if (view.lost) {
          view.onNeedsCamera();
          break;
        }
        const step = this.nextStep(stepped);
        if (!step) {
          dwellWait = stepped.soonest;
          break;
        }
        try {
          if (step.kind === "dates") {
            for (const group of step.groups) stepped.dates.add(group.key);
            await this.source.fetchDates(step.groups);
          } else {
            stepped.previews.add(step.group.key);
            await this.source.fetchPreview(step.group);
          }
        } catch {
          // The next step goes on.
        }
        await nextTurn();
      }
    } finally {
      const again = phase.again && this.view !== null;
      this.phaseValue = this.view ? { kind: "waiting" } : { kind: "idle" };
      this.walkingChanged();
      if (!again && dwellWait !== Infinity && this.view) this.wakeAfter(dwellWait);
      if (again) {
        this.wake();
      } else if (this.endDeferred) {
        this.endDeferred = false;
        setTimeout(() => this.endReached(), 0);
      }
    }
  }
}

// The road of a thumbnail to a tile: memory, then the page's database, then the camera, which is
// slow and can be overwhelmed, so each photo is asked as rarely as possible, a few retries at
// most, and no more than THUMBNAIL_BUDGET answers per session. A camera that refuses as busy (it
// serves one request at a time, and an export may hold it) is asked again later, once it may be
// free, rather than counted as failing or against the budget; while the reveal walk rests (an
// export, a reconnect) it is not asked again until the walk wakes. Each photo's state lives in one
// record (previews.ts).
import type { ContentsPort } from "../content/contents_port";
import {
  BUSY_RETRY_FIRST_MS,
  BUSY_RETRY_MOST_MS,
  RENDER_RETRY_MS,
  SETTLE_LIMIT_MS,
  THUMBNAIL_RETRY_MS,
} from "../timing";
import type { PreviewCaches, Thumbnail } from "./caches";
import { revokeImageUrl } from "./object_urls";
import {
  isSettled,
  PreviewBook,
  type HeldReason,
  type PreviewState,
  type UnavailableReason,
} from "./previews";

export const THUMBNAIL_BUDGET = 250;
const MAX_FAILED_ANSWERS = 3;
const MAX_RENDER_RETRIES = 2;

export interface EnsureOptions {
  head?: boolean;
  priority?: number;
  /** Answer only once every photo of the pass is no longer being asked for (or after a limit). */
  awaitSettle?: boolean;
}

/** The content manager as the request path sees it. */
export interface PipelineHost {
  listingEpoch(): number;
  directory(): string | null;
  loadEntryInfo(paths: readonly string[]): void;
  /** Something the screen reads (a preview, the pause flag) changed. */
  changed(): void;
}

/** One call of `ensurePreviews`: the photos it took to ask for. */
interface Pass {
  id: number;
  paths: string[];
}

const failureKind = (failure: unknown) => (failure as { kind?: unknown } | null)?.kind;
const isBusy = (failure: unknown) => failureKind(failure) === "DeviceBusy";

export class PreviewPipeline {
  private readonly book: PreviewBook;
  private passes = 0;
  private budgetCount = 0;
  private pausedFor: "budget" | null = null;
  private screenful = 24;
  private pinned: readonly string[] = [];
  private renderTimer: ReturnType<typeof setTimeout> | null = null;
  private busyTimer: ReturnType<typeof setTimeout> | null = null;
  private busyDelay = BUSY_RETRY_FIRST_MS;
  /** The reveal walk rests: what the camera refused as busy waits for it to wake. */
  private resting = false;

  constructor(
    private readonly contents: Pick<ContentsPort, "thumbnailBatch">,
    private readonly caches: PreviewCaches,
    private readonly host: PipelineHost,
  ) {
    this.book = new PreviewBook(() => host.changed());
  }

  get previewsPaused(): "budget" | null {
    return this.pausedFor;
  }

  /** What each photo's tile shows; a new map after every change. */
  states(): ReadonlyMap<string, PreviewState> {
    return this.book.states();
  }

  stateOf(path: string): PreviewState | undefined {
    return this.book.get(path)?.state;
  }

  isSettled(path: string): boolean {
    return isSettled(this.book.get(path));
  }

  // --- sessions, folders and listings --------------------------------------------------------

  /** A new session: the budget starts again. */
  resetBudget(): void {
    this.budgetCount = 0;
    if (this.pausedFor) {
      this.pausedFor = null;
      this.host.changed();
    }
  }

  /** A new folder, a new session, caches released: every photo is to be asked for again. */
  clear(): void {
    this.book.clear();
    if (this.renderTimer) clearTimeout(this.renderTimer);
    this.renderTimer = null;
  }

  /** A listing that no longer holds some photos: their records go. */
  keep(paths: ReadonlySet<string>): void {
    this.book.keep(paths);
  }

  /** Makes a photo eligible for fetching again: it has not been asked for. */
  forget(path: string): void {
    this.book.remove(path);
  }

  setScreenful(tiles: number): void {
    this.screenful = tiles;
  }

  setPinned(paths: readonly string[]): void {
    this.pinned = [...paths];
    this.caches.memory.setPinned(paths);
  }

  /**
   * The reveal walk rests (true) or wakes (false). Resting, the photos that the camera refused as
   * busy are not asked again; waking, they are asked at once.
   */
  rest(resting: boolean): void {
    if (this.resting === resting) return;
    this.resting = resting;
    this.stopBusyTimer();
    this.busyDelay = BUSY_RETRY_FIRST_MS;
    if (!resting) this.askBusyAgain();
  }

  /** An export or a delete has ended: a camera that refused as busy is asked again now. */
  cameraMayBeFree(): void {
    if (!this.busyTimer) return;
    this.stopBusyTimer();
    this.askBusyAgain();
  }

  private stopBusyTimer(): void {
    if (this.busyTimer) clearTimeout(this.busyTimer);
    this.busyTimer = null;
  }

  // --- the request path ------------------------------------------------------------------------

  async ensurePreviews(paths: readonly string[], options: EnsureOptions = {}): Promise<void> {
    const pass = this.begin(paths);
    if (!pass) return;
    const listingEpoch = this.host.listingEpoch();
    const stale = () => this.host.listingEpoch() !== listingEpoch;
    let skipped: string[] | null = null;
    try {
      let missing = this.fromMemory(pass, pass.paths);
      if (missing.length > 0) missing = await this.fromStore(pass, missing);
      if (stale()) return;
      if (missing.length > 0) {
        skipped = await this.fromCamera(pass, missing, options, stale);
        if (skipped === null) return;
      }
      this.host.loadEntryInfo(pass.paths);
    } finally {
      this.end(pass);
    }
    if (skipped && skipped.length > 0) void this.ensurePreviews(skipped, options);
    if (options.awaitSettle) {
      await this.book.changes.until(
        () => pass.paths.every((path) => this.book.get(path)?.state.kind !== "loading"),
        SETTLE_LIMIT_MS,
      );
    }
  }

  /** Takes the photos that are neither settled nor asked for by another pass. */
  private begin(paths: readonly string[]): Pass | null {
    const id = (this.passes += 1);
    const taken = [...new Set(paths)].filter((path) => {
      const record = this.book.get(path);
      return !isSettled(record) && record?.asking.step !== "pass";
    });
    if (taken.length === 0) return null;
    for (const path of taken) {
      this.book.update(path, { state: { kind: "loading" }, asking: { step: "pass", pass: id } });
    }
    return { id, paths: taken };
  }

  /**
   * Lets go of what the pass still holds. A photo left loading (its pass went stale) loses its
   * record, so that the walk asks for it again.
   */
  private end(pass: Pass): void {
    for (const path of pass.paths) {
      if (!this.book.heldBy(path, pass.id)) continue;
      if (this.book.get(path)!.state.kind === "loading") this.book.remove(path);
      else this.book.update(path, { asking: { step: "none" } });
    }
  }

  private show(pass: Pass, path: string, state: PreviewState): void {
    if (this.book.heldBy(path, pass.id))
      this.book.update(path, { state, asking: { step: "none" } });
  }

  private ready(pass: Pass, path: string, thumbnail: Thumbnail): void {
    this.show(pass, path, { kind: "ready", url: thumbnail.url, rotation: thumbnail.rotation });
  }

  private unavailable(pass: Pass, path: string, reason: UnavailableReason): void {
    this.show(pass, path, { kind: "unavailable", reason });
  }

  private held(pass: Pass, path: string, reason: HeldReason): void {
    this.show(pass, path, { kind: "held", reason });
  }

  /** Shows what memory holds; answers the photos it lacks. */
  private fromMemory(pass: Pass, paths: readonly string[]): string[] {
    const missing: string[] = [];
    for (const path of paths) {
      const hit = this.caches.memory.lookupThumbnail(path);
      if (hit) this.ready(pass, path, hit);
      else missing.push(path);
    }
    return missing;
  }

  /** Shows what the store holds, looked up side by side; answers the photos it lacks. */
  private async fromStore(pass: Pass, paths: readonly string[]): Promise<string[]> {
    const found = await Promise.all(paths.map((path) => this.caches.lookUpStored(path)));
    const missing: string[] = [];
    paths.forEach((path, index) => {
      const hit = found[index];
      if (hit) this.ready(pass, path, hit);
      else missing.push(path);
    });
    return missing;
  }

  /**
   * Asks the camera, within the budget. Answers the photos that the queue set aside for more
   * urgent work, or null when the pass went stale.
   */
  private async fromCamera(
    pass: Pass,
    paths: readonly string[],
    options: EnsureOptions,
    stale: () => boolean,
  ): Promise<string[] | null> {
    if (this.budgetCount >= THUMBNAIL_BUDGET) {
      this.pauseForBudget();
      for (const path of paths) this.held(pass, path, "budget");
      return [];
    }
    const folder = this.host.directory();
    const batch = await this.contents.thumbnailBatch(paths, {
      head: options.head === true,
      ...(options.priority !== undefined ? { priority: options.priority } : {}),
      preemptible: !paths.some((path) => (this.book.get(path)?.skips ?? 0) >= 2),
      // The items after a busy refusal would only be refused too.
      stopAfter: isBusy,
    });
    if (stale()) {
      for (const slot of batch.results) {
        if (slot?.status === "fulfilled") revokeImageUrl(slot.value?.url);
      }
      return null;
    }
    const skipped: string[] = [];
    const retry: string[] = [];
    let busy = false;
    paths.forEach((path, index) => {
      const slot = batch.results[index];
      if (!slot) {
        skipped.push(path);
        return;
      }
      if (slot.status === "rejected" && isBusy(slot.reason)) {
        busy = true;
        this.held(pass, path, "busy");
        return;
      }
      this.budgetCount += 1;
      if (this.budgetCount >= THUMBNAIL_BUDGET) this.pauseForBudget();
      if (slot.status === "rejected") {
        const noneThere = failureKind(slot.reason) === "NoThumbnail";
        const failures = (this.book.get(path)?.failures ?? 0) + 1;
        if (noneThere || failures >= MAX_FAILED_ANSWERS) {
          if (this.book.heldBy(path, pass.id)) this.book.update(path, { failures: 0 });
          this.unavailable(pass, path, noneThere ? "cameraHasNone" : "gaveUp");
        } else if (this.book.heldBy(path, pass.id)) {
          this.book.update(path, { failures, asking: { step: "retry" } });
          retry.push(path);
        }
        return;
      }
      this.busyDelay = BUSY_RETRY_FIRST_MS;
      const image = slot.value;
      if (!image) {
        this.unavailable(pass, path, "cameraHasNone");
        return;
      }
      this.caches.storeThumbnail(path, image);
      if (this.book.heldBy(path, pass.id)) this.book.update(path, { failures: 0 });
      this.ready(pass, path, { url: image.url, rotation: image.rotation & 3 });
    });
    if (retry.length > 0) {
      setTimeout(() => {
        if (this.host.directory() === folder) void this.ensurePreviews(retry);
      }, THUMBNAIL_RETRY_MS);
    }
    if (busy) {
      for (const path of skipped.splice(0)) this.held(pass, path, "busy");
      this.scheduleBusyRetry();
    }
    // Asked again at once by the caller; set aside twice, they hold their place in the queue.
    for (const path of skipped) {
      const skips = (this.book.get(path)?.skips ?? 0) + 1;
      if (this.book.heldBy(path, pass.id))
        this.book.update(path, { skips, asking: { step: "none" } });
    }
    return skipped;
  }

  private scheduleBusyRetry(): void {
    if (this.busyTimer || this.resting) return;
    const delay = this.busyDelay;
    this.busyDelay = Math.min(BUSY_RETRY_MOST_MS, delay * 2);
    this.busyTimer = setTimeout(() => {
      this.busyTimer = null;
      this.askBusyAgain();
    }, delay);
  }

  /** Every photo held by a busy refusal, those on screen first. */
  private askBusyAgain(): void {
    const held = this.book.where(
      (record) => record.state.kind === "held" && record.state.reason === "busy",
    );
    if (held.length === 0) return;
    const visible = new Set(this.pinned);
    const head = held.filter((path) => visible.has(path));
    void this.ensurePreviews([...head, ...held.filter((path) => !visible.has(path))], {
      head: head.length > 0,
    });
  }

  private pauseForBudget(): void {
    if (this.pausedFor === "budget") return;
    this.pausedFor = "budget";
    this.host.changed();
  }

  /** The screen could not render `url`, which it has already revoked. */
  renderFailed(path: string, url: string): void {
    const record = this.book.get(path);
    if (this.caches.memory.urlOf(path) === url) {
      // The cached image itself is bad; memory must not hand out its revoked URL again.
      this.caches.memory.dropUrl(path, url);
      this.book.update(path, {
        state: { kind: "unavailable", reason: "unreadable" },
        asking: { step: "none" },
        renderTries: null,
      });
      return;
    }
    const previous = record?.renderTries;
    if (previous?.url === url) return;
    const tries = (previous?.tries ?? 0) + 1;
    if (tries > MAX_RENDER_RETRIES) {
      this.book.update(path, {
        state: { kind: "unavailable", reason: "unreadable" },
        asking: { step: "none" },
        renderTries: null,
      });
      return;
    }
    this.book.update(path, {
      state: { kind: "loading" },
      renderTries: { url, tries },
      ...(record?.asking.step === "pass" ? {} : { asking: { step: "render" } }),
    });
    this.renderTimer ??= setTimeout(() => this.rerequestUnrendered(), RENDER_RETRY_MS);
  }

  /** Asks again for what would not render: the visible photos first, a screenful at most. */
  private rerequestUnrendered(): void {
    this.renderTimer = null;
    const pending = this.book.where((record) => record.asking.step === "render");
    for (const path of pending) this.book.update(path, { asking: { step: "none" } });
    const visible = new Set(this.pinned);
    const head = pending.filter((path) => visible.has(path)).slice(0, Math.max(1, this.screenful));
    const headSet = new Set(head);
    const rest = pending.filter((path) => !headSet.has(path));
    if (head.length > 0) void this.ensurePreviews(head, { head: true });
    if (rest.length > 0) void this.ensurePreviews(rest);
  }
}

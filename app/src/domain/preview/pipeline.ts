// The road of a thumbnail to a tile: memory, then the page's database, then the camera, which is
// slow and can be overwhelmed, so each photo is asked as rarely as possible, a few retries at
// most, and no more than THUMBNAIL_BUDGET answers per connection. Also the full-size preview.
import { groupExtension, groupKeyOf, isDirectlyIn, isUnder } from "../browse/paths";
import type { PhotoGroup } from "../browse/model";
import type { ContentsPort, EntryInfoRecord, PreviewImage } from "../browse/records";
import { sleep, TIMED_OUT, withinLimit } from "../timing";
import { CacheCounters } from "./counters";
import { openPreviewDatabase, type PreviewDatabase } from "./database";
import { EntryInfoCache, ListingCache } from "./listing_cache";
import { PreviewMemoryCache } from "./memory_cache";
import { createImageUrl, revokeImageUrl } from "./object_urls";
import { PreviewStore, type StoredMeta } from "./store";

export const THUMBNAIL_BUDGET = 250;
const RETRY_DELAY_MS = 400;
const MAX_FAILED_ANSWERS = 3;
const STORE_LOOKUP_LIMIT_MS = 1000;
const SETTLE_POLL_MS = 10;
const SETTLE_LIMIT_MS = 1500;
const RENDER_RETRY_MS = 16;
const MAX_RENDER_RETRIES = 2;

export type UnavailableReason = "cameraHasNone" | "gaveUp" | "unreadable";

/** What the pipeline tells the content manager about one path's preview. */
export type PreviewChange =
  | { type: "previewLoading"; path: string }
  | { type: "previewReady"; path: string; url: string; rotation: number }
  | { type: "previewUnavailable"; path: string; reason: UnavailableReason };

export interface EnsureOptions {
  head?: boolean;
  priority?: number;
  awaitSettle?: boolean;
}

export type FullImageKind = "main" | "display";

export interface FullPreview {
  photoKey: string;
  url: string | null;
  source: { path: string; kind: FullImageKind } | null;
  thumbUrl: string | null;
  /** Quarter turns of that thumbnail, as its tile shows it. */
  thumbRotation: number;
}

/** The content manager as the pipeline sees it. */
export interface PipelineHost {
  apply(change: PreviewChange): void;
  listingEpoch(): number;
  directory(): string | null;
  groups(): readonly PhotoGroup[];
  /** The ready thumbnail of a path, if any. */
  thumbnailOf(path: string): { url: string; rotation: number } | null;
  loadEntryInfo(paths: readonly string[]): void;
  /** None of the photo's sources gave a full image; `video` for a group that is a video. */
  fullPreviewUnavailable(what: "photo" | "video"): void;
  /** Something the screen reads (pause flag, full preview) changed. */
  changed(): void;
}

/** The sources a group's full preview is tried from, in order. */
export function fullPreviewSources(group: PhotoGroup): { path: string; kind: FullImageKind }[] {
  const first = (extensions: string[]) =>
    group.files.find((file) => extensions.includes(groupExtension(file.path)));
  const sources: { path: string; kind: FullImageKind }[] = [];
  const jpeg = first(["JPG", "JPEG"]);
  if (jpeg) sources.push({ path: jpeg.path, kind: "main" });
  const heif = first(["HIF", "HEIF"]);
  if (heif) sources.push({ path: heif.path, kind: "main" });
  const raw = first(["CR3"]);
  if (raw) sources.push({ path: raw.path, kind: "display" });
  return sources;
}

export class PreviewPipeline {
  readonly counters = new CacheCounters();
  readonly memory: PreviewMemoryCache;
  readonly store: PreviewStore;
  readonly listings: ListingCache;
  readonly info: EntryInfoCache;

  private camera: string | null = null;
  private previewEpoch = 0;
  private readonly diskMisses = new Set<string>();

  private readonly settled = new Set<string>();
  private readonly inFlight = new Set<string>();
  private readonly retries = new Map<string, number>();
  private readonly skips = new Map<string, number>();
  private readonly renderTries = new Map<string, { url: string; tries: number }>();
  private readonly pendingRerequests = new Set<string>();
  private rerequestTimer: ReturnType<typeof setTimeout> | null = null;
  private screenful = 24;
  private pinned: string[] = [];

  private budgetCount = 0;
  private pausedFor: "budget" | null = null;

  private full: FullPreview | null = null;
  private fullSource = 0;
  private fullOpening = 0;

  constructor(
    private readonly contents: Pick<ContentsPort, "thumbnailBatch" | "fullImage">,
    private readonly host: PipelineHost,
    database: PreviewDatabase = openPreviewDatabase(),
  ) {
    this.memory = new PreviewMemoryCache(
      this.counters,
      () => this.camera,
      (camera, path) => this.diskMisses.delete(`${camera}\u0000${path}`),
    );
    this.store = new PreviewStore(database, this.counters);
    this.listings = new ListingCache(this.counters);
    this.info = new EntryInfoCache(() => this.previewEpoch);
  }

  get currentCamera(): string | null {
    return this.camera;
  }

  get epoch(): number {
    return this.previewEpoch;
  }

  get previewsPaused(): "budget" | null {
    return this.pausedFor;
  }

  get fullPreview(): FullPreview | null {
    return this.full;
  }

  isSettled(path: string): boolean {
    return this.settled.has(path);
  }

  // --- sessions and folders ---------------------------------------------------------------------

  /** A new session: the budget starts again. */
  resetBudget(): void {
    this.budgetCount = 0;
    if (this.pausedFor) {
      this.pausedFor = null;
      this.host.changed();
    }
  }

  setCurrentCamera(udn: string): void {
    this.camera = udn;
    this.diskMisses.clear();
    this.previewEpoch += 1;
    void this.store.prune(udn);
  }

  /** Drops every per-folder mark; memory and the store keep their contents. */
  folderChanged(): void {
    this.settled.clear();
    this.retries.clear();
    this.skips.clear();
    this.renderTries.clear();
    this.pendingRerequests.clear();
    if (this.rerequestTimer) clearTimeout(this.rerequestTimer);
    this.rerequestTimer = null;
  }

  /** Makes a path eligible for fetching again. */
  unsettle(path: string): void {
    this.settled.delete(path);
    this.retries.delete(path);
  }

  dropAllSettled(): void {
    this.settled.clear();
  }

  clearMemory(): void {
    this.memory.clear();
    this.previewEpoch += 1;
  }

  setScreenful(tiles: number): void {
    this.screenful = tiles;
  }

  setPinned(paths: readonly string[]): void {
    this.pinned = [...paths];
    this.memory.setPinned(paths);
  }

  // --- what memory and the store know ---------------------------------------------------------

  /** A fetched thumbnail goes to memory and, with the size and date memory knows, to the store. */
  storeThumbnail(path: string, image: PreviewImage): void {
    this.memory.store(path, { url: image.url, rotation: image.rotation & 3 });
    if (!this.camera || !(image.blob instanceof Blob)) return;
    const known = this.memory.infoOf(path);
    this.store.put(this.camera, {
      path,
      blob: image.blob,
      rotation: image.rotation & 3,
      size: known?.size ?? undefined,
      lastModified: known?.lastModified ?? undefined,
    });
  }

  storeEntryInfo(answers: readonly EntryInfoRecord[]): void {
    for (const { path, size, lastModified } of answers) {
      this.memory.store(path, { size, lastModified });
      if (this.camera)
        void this.store.updateMeta(this.camera, path, size ?? null, lastModified ?? null);
    }
  }

  /**
   * Deletes and camera events: the path's thumbnail and stored records go, its size stays. The
   * stored records go even when memory no longer holds the path, or a file that takes the same
   * name later would show the old picture.
   */
  forgetPath(path: string): void {
    this.memory.forget(path);
    if (!this.camera) return;
    void this.store.remove(this.camera, path);
    void this.store.removeBytes(this.camera, path);
  }

  /**
   * After `folder` was listed: forgets its own entries that the listing lacks; its subfolders'
   * entries are left for their own listings. Answers the forgotten paths.
   */
  forgetUnlisted(folder: string, listed: readonly string[]): string[] {
    const keep = new Set(listed);
    const removed = this.memory.forgetWhere(
      (path) => isDirectlyIn(path, folder) && !keep.has(path),
    );
    this.removeStored(removed, listed);
    return removed;
  }

  /** A folder that is gone: everything below it, at any depth. Answers the forgotten paths. */
  forgetUnder(folder: string): string[] {
    const removed = this.memory.forgetWhere((path) => isUnder(path, folder));
    this.removeStored(removed, []);
    return removed;
  }

  /** The stored records of `paths`; a thumbnail stays while a kept file shares its group. */
  private removeStored(paths: readonly string[], kept: readonly string[]): void {
    if (!this.camera) return;
    const keptGroups = new Set(kept.map(groupKeyOf));
    for (const path of paths) {
      void this.store.remove(this.camera, path);
      if (!keptGroups.has(groupKeyOf(path))) void this.store.removeBytes(this.camera, path);
    }
  }

  /**
   * Loads a folder's stored thumbnails into memory, oldest first so the newest end up freshest.
   * Only its own files: a card's top folder would otherwise pull in every picture of the card.
   */
  async warmUp(folder: string): Promise<number> {
    const camera = this.camera;
    if (!camera) return 0;
    const epoch = this.previewEpoch;
    try {
      const thumbnails = await this.store.loadUnder(camera, `${folder}/`);
      if (epoch !== this.previewEpoch) return 0;
      const meta = new Map(
        (await this.store.loadMetaUnder(camera, `${folder}/`)).map((record) => [
          record.path,
          record,
        ]),
      );
      let loaded = 0;
      for (const thumbnail of [...thumbnails].reverse()) {
        if (epoch !== this.previewEpoch) break;
        if (!isDirectlyIn(thumbnail.path, folder) || this.memory.has(thumbnail.path)) continue;
        const info = meta.get(thumbnail.path);
        this.memory.store(
          thumbnail.path,
          {
            url: createImageUrl(thumbnail.blob),
            rotation: thumbnail.rotation & 3,
            size: info ? info.size : thumbnail.size,
            lastModified: info ? info.lastModified : thumbnail.lastModified,
          },
          camera,
        );
        loaded += 1;
      }
      this.counters.add("previewDisk", "hit", loaded);
      return loaded;
    } catch {
      return 0;
    }
  }

  async storedMetaOf(folder: string): Promise<StoredMeta[]> {
    if (!this.camera) return [];
    return this.store.loadMetaUnder(this.camera, `${folder}/`).catch(() => []);
  }

  private async lookUpStored(
    camera: string,
    path: string,
  ): Promise<{ url: string; rotation: number } | null> {
    const pair = `${camera}\u0000${path}`;
    if (this.diskMisses.has(pair)) {
      this.counters.add("previewDisk", "skip");
      return null;
    }
    const epoch = this.previewEpoch;
    try {
      const found = await withinLimit(this.store.load(camera, path), STORE_LOOKUP_LIMIT_MS);
      if (found === TIMED_OUT || found === null) {
        this.counters.add("previewDisk", "miss");
        if (found === null) this.diskMisses.add(pair);
        return null;
      }
      if (epoch !== this.previewEpoch) return null;
      // Memory got the thumbnail meanwhile: it wins, rotation included.
      const inMemory = this.memory.thumbnailOf(path);
      if (inMemory) return inMemory;
      if (!found.blob) {
        this.counters.add("previewDisk", "miss");
        this.diskMisses.add(pair);
        return null;
      }
      this.counters.add("previewDisk", "hit");
      this.diskMisses.delete(pair);
      const url = createImageUrl(found.blob);
      const rotation = found.rotation & 3;
      this.memory.store(
        path,
        { url, rotation, size: found.size, lastModified: found.lastModified },
        camera,
      );
      return { url, rotation };
    } catch {
      return null;
    }
  }

  // --- the request path -----------------------------------------------------------------------

  private settle(path: string): void {
    this.settled.add(path);
  }

  async ensurePreviews(paths: readonly string[], options: EnsureOptions = {}): Promise<void> {
    const listingEpoch = this.host.listingEpoch();
    const stale = () => this.host.listingEpoch() !== listingEpoch;
    const pass = [...new Set(paths)].filter(
      (path) => !this.settled.has(path) && !this.inFlight.has(path),
    );
    if (pass.length === 0) return;
    for (const path of pass) {
      this.inFlight.add(path);
      this.host.apply({ type: "previewLoading", path });
    }
    let cutShort = true;
    let skipped: string[] = [];
    try {
      let missing: string[] = [];
      for (const path of pass) {
        const hit = this.memory.lookupThumbnail(path);
        if (!hit) {
          missing.push(path);
          continue;
        }
        this.settle(path);
        this.host.apply({ type: "previewReady", path, ...hit });
      }
      if (missing.length > 0) {
        const camera = this.camera;
        const found = await Promise.all(
          missing.map((path) => (camera ? this.lookUpStored(camera, path) : Promise.resolve(null))),
        );
        if (stale()) return;
        const still: string[] = [];
        missing.forEach((path, index) => {
          const hit = found[index];
          if (!hit) {
            still.push(path);
            return;
          }
          this.settle(path);
          this.host.apply({ type: "previewReady", path, ...hit });
        });
        missing = still;
      }
      if (missing.length > 0) {
        if (this.budgetCount >= THUMBNAIL_BUDGET) {
          this.pauseForBudget();
          return;
        }
        const folder = this.host.directory();
        const batch = await this.contents.thumbnailBatch(missing, {
          head: options.head === true,
          ...(options.priority !== undefined ? { priority: options.priority } : {}),
          preemptible: !missing.some((path) => (this.skips.get(path) ?? 0) >= 2),
        });
        if (stale()) {
          for (const slot of batch.results) {
            if (slot?.status === "fulfilled") revokeImageUrl(slot.value?.url);
          }
          return;
        }
        const retry: string[] = [];
        missing.forEach((path, index) => {
          const slot = batch.results[index];
          if (!slot) {
            skipped.push(path);
            return;
          }
          this.budgetCount += 1;
          if (this.budgetCount >= THUMBNAIL_BUDGET) this.pauseForBudget();
          if (slot.status === "rejected") {
            const kind = (slot.reason as { kind?: unknown } | null)?.kind;
            const failed = (this.retries.get(path) ?? 0) + 1;
            if (kind === "NoThumbnail" || failed >= MAX_FAILED_ANSWERS) {
              this.retries.delete(path);
              this.settle(path);
              this.host.apply({
                type: "previewUnavailable",
                path,
                reason: kind === "NoThumbnail" ? "cameraHasNone" : "gaveUp",
              });
            } else {
              this.retries.set(path, failed);
              retry.push(path);
            }
            return;
          }
          const image = slot.value;
          if (!image) {
            this.settle(path);
            this.host.apply({ type: "previewUnavailable", path, reason: "cameraHasNone" });
            return;
          }
          this.retries.delete(path);
          this.settle(path);
          this.storeThumbnail(path, image);
          this.host.apply({
            type: "previewReady",
            path,
            url: image.url,
            rotation: image.rotation & 3,
          });
        });
        if (retry.length > 0) {
          setTimeout(() => {
            if (this.host.directory() === folder) void this.ensurePreviews(retry);
          }, RETRY_DELAY_MS);
        }
      }
      cutShort = false;
      this.host.loadEntryInfo(pass);
    } finally {
      for (const path of pass) this.inFlight.delete(path);
    }
    if (cutShort) return;
    if (skipped.length > 0) {
      for (const path of skipped) this.skips.set(path, (this.skips.get(path) ?? 0) + 1);
      void this.ensurePreviews(skipped, options);
    }
    if (options.awaitSettle) {
      const deadline = Date.now() + SETTLE_LIMIT_MS;
      while (!pass.every((path) => this.settled.has(path)) && Date.now() < deadline) {
        await sleep(SETTLE_POLL_MS);
      }
    }
  }

  private pauseForBudget(): void {
    if (this.pausedFor === "budget") return;
    this.pausedFor = "budget";
    this.host.changed();
  }

  /** The screen could not render `url`, which it has already revoked. */
  renderFailed(path: string, url: string): void {
    if (this.memory.urlOf(path) === url) {
      // The cached image itself is bad.
      this.renderTries.delete(path);
      this.settle(path);
      this.host.apply({ type: "previewUnavailable", path, reason: "unreadable" });
      return;
    }
    const previous = this.renderTries.get(path);
    if (previous?.url === url) return;
    const tries = (previous?.tries ?? 0) + 1;
    if (tries > MAX_RENDER_RETRIES) {
      this.renderTries.delete(path);
      this.settle(path);
      this.host.apply({ type: "previewUnavailable", path, reason: "unreadable" });
      return;
    }
    this.renderTries.set(path, { url, tries });
    this.settled.delete(path);
    this.host.apply({ type: "previewLoading", path });
    this.pendingRerequests.add(path);
    this.rerequestTimer ??= setTimeout(() => this.rerequestPending(), RENDER_RETRY_MS);
  }

  private rerequestPending(): void {
    this.rerequestTimer = null;
    const pending = [...this.pendingRerequests];
    this.pendingRerequests.clear();
    const visible = new Set(this.pinned);
    const head = pending.filter((path) => visible.has(path)).slice(0, Math.max(1, this.screenful));
    const headSet = new Set(head);
    const rest = pending.filter((path) => !headSet.has(path));
    if (head.length > 0) void this.ensurePreviews(head, { head: true });
    if (rest.length > 0) void this.ensurePreviews(rest);
  }

  // --- full preview ---------------------------------------------------------------------------

  openFullPreview(photoKey: string): void {
    revokeImageUrl(this.full?.url);
    const group = this.host.groups().find((candidate) => candidate.key === photoKey);
    const thumbnail = group ? this.host.thumbnailOf(group.previewSource.path) : null;
    this.fullOpening += 1;
    this.full = {
      photoKey,
      url: null,
      source: null,
      thumbUrl: thumbnail?.url ?? null,
      thumbRotation: thumbnail?.rotation ?? 0,
    };
    this.host.changed();
    void this.loadFullSource(0);
  }

  private async loadFullSource(index: number): Promise<void> {
    const opening = this.fullOpening;
    const photoKey = this.full?.photoKey;
    const group = this.host.groups().find((candidate) => candidate.key === photoKey);
    if (!group) {
      this.closeFullPreview();
      return;
    }
    const source = fullPreviewSources(group)[index];
    if (!source) {
      this.closeFullPreview();
      this.host.fullPreviewUnavailable(
        group.previewSource.contentClass === "Video" ? "video" : "photo",
      );
      return;
    }
    let image: PreviewImage | null = null;
    try {
      image = await this.contents.fullImage(source.path, source.kind);
    } catch {
      image = null;
    }
    if (opening !== this.fullOpening || !this.full) {
      revokeImageUrl(image?.url);
      return;
    }
    if (!image) {
      await this.loadFullSource(index + 1);
      return;
    }
    revokeImageUrl(this.full.url);
    this.fullSource = index;
    this.full = { ...this.full, url: image.url, source };
    this.host.changed();
  }

  fullPreviewDecodeFailed(): void {
    if (!this.full) return;
    void this.loadFullSource(this.fullSource + 1);
  }

  closeFullPreview(): void {
    if (!this.full) return;
    revokeImageUrl(this.full.url);
    this.full = null;
    this.fullOpening += 1;
    this.host.changed();
  }

  // --- release and usage ------------------------------------------------------------------------

  /** Empties every cache, the stored images of all cameras included; answers the bytes freed. */
  async clearAll(): Promise<number> {
    this.settled.clear();
    this.listings.clear();
    this.clearMemory();
    this.info.clear();
    this.diskMisses.clear();
    return this.store.clear();
  }

  cacheUsage(): Promise<{ entries: number; bytes: number }> {
    return this.store.usage();
  }
}

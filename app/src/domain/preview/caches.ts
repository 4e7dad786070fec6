// What the page remembers of a camera's pictures and files, kept per camera by its udn: thumbnails
// and file information in memory, the same in the page's database behind a write queue, listings
// and entry information. Nothing here asks the camera; the request path (pipeline.ts) does.
import { groupKeyOf, isDirectlyIn, isUnder } from "../content/paths";
import type { EntryInfoRecord, PreviewImage } from "../content/records";
import { STORE_LOOKUP_LIMIT_MS, TIMED_OUT, withinLimit } from "../timing";
import { CacheCounters } from "./counters";
import { openPreviewDatabase, type PreviewDatabase } from "./database";
import { EntryInfoCache, ListingCache } from "./listing_cache";
import { PreviewMemoryCache } from "./memory_cache";
import { createImageUrl } from "./object_urls";
import { PreviewStore, type StoredMeta } from "./store";

export interface Thumbnail {
  url: string;
  rotation: number;
}

export class PreviewCaches {
  readonly counters = new CacheCounters();
  readonly memory: PreviewMemoryCache;
  readonly store: PreviewStore;
  readonly listings: ListingCache;
  readonly info: EntryInfoCache;

  private camera: string | null = null;
  private previewEpoch = 0;
  private readonly diskMisses = new Set<string>();

  constructor(database: PreviewDatabase = openPreviewDatabase()) {
    this.memory = new PreviewMemoryCache(
      this.counters,
      () => this.camera,
      (camera, path) => this.diskMisses.delete(`${camera}\u0000${path}`),
    );
    this.store = new PreviewStore(database, this.counters);
    this.listings = new ListingCache(this.counters);
    this.info = new EntryInfoCache(() => this.previewEpoch);
  }

  /** The udn of the latest session, kept after it ended; null before the first. */
  get currentCamera(): string | null {
    return this.camera;
  }

  /** Grows when the camera is set and when memory is cleared: long loads stop when it moved. */
  get epoch(): number {
    return this.previewEpoch;
  }

  setCurrentCamera(udn: string): void {
    this.camera = udn;
    this.diskMisses.clear();
    this.previewEpoch += 1;
    void this.store.prune(udn);
  }

  clearMemory(): void {
    this.memory.clear();
    this.previewEpoch += 1;
  }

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

  /** The thumbnail of a path that memory lacks, from the store; none without a camera. */
  async lookUpStored(path: string): Promise<Thumbnail | null> {
    const camera = this.camera;
    if (!camera) return null;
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

  /** Empties every cache, the stored images of all cameras included; answers the bytes freed. */
  clearAll(): Promise<number> {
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

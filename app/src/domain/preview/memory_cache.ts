// Thumbnails and file information held in memory, per camera. Eviction prefers what is far from
// the view and, below HARD_LIMIT entries, never takes a visible tile while it has another choice.
import type { CacheCounters } from "./counters";
import { revokeImageUrl } from "./object_urls";

export interface MemoryEntry {
  path: string;
  url?: string;
  rotation?: number;
  size?: number | null;
  lastModified?: string | null;
}

export type MemoryFields = Omit<MemoryEntry, "path">;

export interface ViewRows {
  currentRow: number;
  screenfulRows: number;
  rowOf: ReadonlyMap<string, number>;
}

const BASE_CAPACITY = 1024;
const HARD_LIMIT = 2048;

type Camera = string | null;
const keyOf = (camera: Camera, path: string) => `${camera ?? ""}\u0000${path}`;

export class PreviewMemoryCache {
  private readonly entries = new Map<string, MemoryEntry & { camera: Camera }>();
  private pinned = new Set<string>();
  private rows: ViewRows = { currentRow: 0, screenfulRows: 0, rowOf: new Map() };
  private screenRows = 24;

  constructor(
    private readonly counters: CacheCounters,
    private readonly currentCamera: () => Camera,
    /** Told when a URL is stored for a known camera (the disk-miss set forgets the pair). */
    private readonly urlStored: (camera: string, path: string) => void = () => {},
  ) {
    counters.gauge("previewMemory", () => this.entries.size);
  }

  get size(): number {
    return this.entries.size;
  }

  private get capacity(): number {
    return Math.max(BASE_CAPACITY, this.screenRows);
  }

  private touch(key: string): (MemoryEntry & { camera: Camera }) | undefined {
    const entry = this.entries.get(key);
    if (!entry) return undefined;
    this.entries.delete(key);
    this.entries.set(key, entry);
    return entry;
  }

  /** Counts a hit when the entry has a URL, a miss otherwise. */
  lookupThumbnail(path: string): { url: string; rotation: number } | null {
    const entry = this.touch(keyOf(this.currentCamera(), path));
    if (entry?.url) {
      this.counters.add("previewMemory", "hit");
      return { url: entry.url, rotation: entry.rotation ?? 0 };
    }
    this.counters.add("previewMemory", "miss");
    return null;
  }

  /** Size and date of a path, without counting. */
  infoOf(path: string): { size?: number | null; lastModified?: string | null } | null {
    const entry = this.touch(keyOf(this.currentCamera(), path));
    return entry ? { size: entry.size, lastModified: entry.lastModified } : null;
  }

  has(path: string): boolean {
    return this.entries.has(keyOf(this.currentCamera(), path));
  }

  /** The URL memory holds for a path now, without touching it. */
  urlOf(path: string): string | undefined {
    return this.entries.get(keyOf(this.currentCamera(), path))?.url;
  }

  store(path: string, fields: MemoryFields, camera: Camera = this.currentCamera()): void {
    const key = keyOf(camera, path);
    const entry = this.entries.get(key) ?? { camera, path };
    if (fields.url !== undefined && entry.url && entry.url !== fields.url)
      revokeImageUrl(entry.url);
    for (const [name, value] of Object.entries(fields) as [keyof MemoryFields, unknown][]) {
      if (value !== undefined) (entry as unknown as Record<string, unknown>)[name] = value;
    }
    this.entries.delete(key);
    this.entries.set(key, entry);
    if (fields.url && camera !== null) this.urlStored(camera, path);
    this.evict();
  }

  /**
   * Drops the thumbnail of a path but keeps its size; answers whether memory held the path (only
   * then are its stored records removed too).
   */
  forget(path: string): boolean {
    const key = keyOf(this.currentCamera(), path);
    const entry = this.entries.get(key);
    if (!entry) return false;
    revokeImageUrl(entry.url);
    this.counters.add("previewMemory", "evict");
    if (entry.size == null) this.entries.delete(key);
    else this.entries.set(key, { camera: entry.camera, path, size: entry.size });
    return true;
  }

  /** Lets go of a thumbnail URL that the screen found unreadable and has revoked itself. */
  dropUrl(path: string, url: string): void {
    const entry = this.entries.get(keyOf(this.currentCamera(), path));
    if (entry?.url !== url) return;
    delete entry.url;
    delete entry.rotation;
  }

  /** Removes every entry of the current camera that `chosen` picks; answers the removed paths. */
  forgetWhere(chosen: (path: string) => boolean): string[] {
    const camera = this.currentCamera();
    const removed: string[] = [];
    for (const [key, entry] of this.entries) {
      if (entry.camera !== camera || !chosen(entry.path)) continue;
      revokeImageUrl(entry.url);
      this.entries.delete(key);
      removed.push(entry.path);
    }
    this.counters.add("previewMemory", "evict", removed.length);
    return removed;
  }

  /** The URL and rotation memory holds for a path, without counting or touching it. */
  thumbnailOf(path: string): { url: string; rotation: number } | null {
    const entry = this.entries.get(keyOf(this.currentCamera(), path));
    return entry?.url ? { url: entry.url, rotation: entry.rotation ?? 0 } : null;
  }

  clear(): void {
    for (const entry of this.entries.values()) revokeImageUrl(entry.url);
    this.entries.clear();
  }

  setPinned(paths: Iterable<string>): void {
    this.pinned = new Set(paths);
  }

  setViewRows(rows: ViewRows | null): void {
    this.rows = rows ?? { currentRow: 0, screenfulRows: 0, rowOf: new Map() };
    if (rows && rows.screenfulRows > 0) this.screenRows = Math.ceil(rows.screenfulRows);
  }

  setCurrentRow(currentRow: number): void {
    this.rows = { ...this.rows, currentRow };
  }

  private rowClass(path: string): 0 | 1 | 2 {
    const row = this.rows.rowOf.get(path);
    if (row === undefined) return 0;
    const { currentRow, screenfulRows } = this.rows;
    const top = currentRow;
    const bottom = currentRow + screenfulRows;
    if (row >= top && row < bottom) return 2;
    const distance = row < top ? top - row : row - bottom;
    return distance <= screenfulRows ? 1 : 0;
  }

  private evict(): void {
    while (this.entries.size > this.capacity) {
      let victim: string | undefined;
      if (this.entries.size > HARD_LIMIT) {
        victim = this.entries.keys().next().value;
      } else {
        // Least recently used of the farthest class that has an unpinned entry.
        const firstOfClass: (string | undefined)[] = [undefined, undefined, undefined];
        for (const [key, entry] of this.entries) {
          if (this.pinned.has(entry.path)) continue;
          const rowClass = this.rowClass(entry.path);
          if (firstOfClass[rowClass] === undefined) firstOfClass[rowClass] = key;
          if (rowClass === 0) break;
        }
        victim = firstOfClass.find((key) => key !== undefined);
      }
      if (victim === undefined) return;
      revokeImageUrl(this.entries.get(victim)?.url);
      this.entries.delete(victim);
      this.counters.add("previewMemory", "evict");
    }
  }
}

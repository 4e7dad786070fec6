// The folders listed last, per camera, so that entering one again shows it at once while the
// camera is asked again.
import type { EntryRecord } from "../content/records";
import type { CacheCounters } from "./counters";

const MAX_FOLDERS = 64;
const keyOf = (camera: string | null, folder: string) => `${camera ?? ""}\u0000${folder}`;

export class ListingCache {
  private readonly folders = new Map<string, EntryRecord[]>();

  constructor(private readonly counters: CacheCounters) {
    counters.gauge("list", () => this.folders.size);
  }

  lookup(camera: string | null, folder: string): EntryRecord[] | null {
    const key = keyOf(camera, folder);
    const entries = this.folders.get(key);
    if (!entries) {
      this.counters.add("list", "miss");
      return null;
    }
    this.counters.add("list", "hit");
    this.folders.delete(key);
    this.folders.set(key, entries);
    return entries;
  }

  /** Whether the folder is held, without counting or refreshing it. */
  holds(camera: string | null, folder: string): boolean {
    return this.folders.has(keyOf(camera, folder));
  }

  store(camera: string | null, folder: string, entries: readonly EntryRecord[]): void {
    const key = keyOf(camera, folder);
    this.folders.delete(key);
    this.folders.set(key, [...entries]);
    this.counters.add("list", "write");
    while (this.folders.size > MAX_FOLDERS) {
      this.folders.delete(this.folders.keys().next().value!);
      this.counters.add("list", "evict");
    }
  }

  drop(camera: string | null, folder: string): void {
    this.folders.delete(keyOf(camera, folder));
  }

  clear(): void {
    this.folders.clear();
  }
}

export interface EntryInfo {
  size?: number | null;
  lastModified?: string | null;
}

/** Answers of load_content_info; it belongs to one preview epoch and empties itself after a change. */
export class EntryInfoCache {
  private readonly info = new Map<string, EntryInfo>();
  private epoch: number;

  constructor(private readonly currentEpoch: () => number) {
    this.epoch = currentEpoch();
  }

  private fresh(): Map<string, EntryInfo> {
    const epoch = this.currentEpoch();
    if (epoch !== this.epoch) {
      this.epoch = epoch;
      this.info.clear();
    }
    return this.info;
  }

  put(answers: readonly ({ path: string } & EntryInfo)[]): void {
    const info = this.fresh();
    for (const { path, size, lastModified } of answers) info.set(path, { size, lastModified });
  }

  get(path: string): EntryInfo | undefined {
    return this.fresh().get(path);
  }

  has(path: string): boolean {
    return this.fresh().has(path);
  }

  forget(paths: Iterable<string>): void {
    const info = this.fresh();
    for (const path of paths) info.delete(path);
  }

  clear(): void {
    this.fresh().clear();
  }
}

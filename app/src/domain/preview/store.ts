// The preview database behind a bounded write queue: browsing never waits for a write, a stalled
// database cannot grow memory without limit, and each camera keeps at most BYTE_LIMIT of images.
// Reads answer empty instead of failing and writes swallow their failures: the store is only ever
// a shortcut past the camera.
import { groupKeyOf, isDirectlyIn } from "../content/paths";
import type { StoredMeta } from "../content/previews_port";
import type { CacheCounters } from "./counters";
import { bytesKey, metaKey, type PreviewDatabase, type PreviewRecord } from "./database";

export const BYTE_LIMIT = 268_435_456;
export const QUEUE_LIMIT = 256;
export const BATCH_SIZE = 32;

export interface StoredThumbnail {
  path: string;
  blob: Blob;
  rotation: number;
  size: number | null;
  lastModified: string | null;
  usedAt: number;
}

export type { StoredMeta } from "../content/previews_port";

export interface StoredLookup {
  blob?: Blob;
  rotation: number;
  size: number | null;
  lastModified: string | null;
}

interface QueuedWrite {
  udn: string;
  path: string;
  at: number;
  bytes?: { blob: Blob; rotation: number };
  size?: number | null;
  lastModified?: string | null;
  usedAt?: number;
  metaUsedAt?: number;
}

interface Usage {
  entries: number;
  bytes: number;
}

const pairOf = (udn: string, path: string) => `${udn}\u0000${path}`;

export class PreviewStore {
  private readonly queue = new Map<string, QueuedWrite>();
  /** The batch being written: reads still lay it over the database until its transaction ends. */
  private writing = new Map<string, QueuedWrite>();
  private readonly usageOf = new Map<string, Usage>();
  private scheduled = false;
  private flushing: Promise<void> | null = null;

  private readonly now: () => number;
  private readonly byteLimit: number;

  constructor(
    private readonly database: PreviewDatabase,
    private readonly counters: CacheCounters,
    options: { now?: () => number; byteLimit?: number } = {},
  ) {
    this.now = options.now ?? Date.now;
    this.byteLimit = options.byteLimit ?? BYTE_LIMIT;
    counters.gauge("previewDisk", () => this.queue.size);
  }

  get queued(): number {
    return this.queue.size;
  }

  // --- writes -----------------------------------------------------------------------------------

  private enqueue(
    udn: string,
    path: string,
    fields: Omit<QueuedWrite, "udn" | "path" | "at">,
  ): void {
    const pair = pairOf(udn, path);
    const existing = this.queue.get(pair);
    if (existing) {
      for (const [name, value] of Object.entries(fields)) {
        if (value !== undefined) (existing as unknown as Record<string, unknown>)[name] = value;
      }
    } else {
      let dropped = 0;
      while (this.queue.size >= QUEUE_LIMIT) {
        this.queue.delete(this.queue.keys().next().value!);
        dropped += 1;
      }
      this.counters.add("previewDisk", "dropped", dropped);
      const at = this.now();
      this.queue.set(pair, { udn, path, at, ...fields, usedAt: fields.usedAt ?? at });
    }
    this.schedule();
  }

  private schedule(): void {
    if (this.scheduled || this.flushing) return;
    this.scheduled = true;
    setTimeout(() => {
      this.scheduled = false;
      void this.flush();
    }, 0);
  }

  /** A size or date left undefined keeps what the store knows. */
  put(
    udn: string,
    thumbnail: {
      path: string;
      blob: Blob;
      rotation: number;
      size?: number | null;
      lastModified?: string | null;
      usedAt?: number;
    },
  ): void {
    this.counters.add("previewDisk", "write");
    this.enqueue(udn, thumbnail.path, {
      bytes: { blob: thumbnail.blob, rotation: thumbnail.rotation & 3 },
      size: thumbnail.size,
      lastModified: thumbnail.lastModified,
      usedAt: thumbnail.usedAt,
    });
  }

  async updateMeta(udn: string, path: string, size: number | null, lastModified: string | null) {
    const at = this.now();
    if (this.queue.has(pairOf(udn, path))) {
      this.enqueue(udn, path, { size, lastModified, metaUsedAt: at });
      return;
    }
    let created = false;
    try {
      await this.database.update([metaKey(udn, path)], (current) => {
        const old = current.get(metaKey(udn, path));
        created = !old;
        return {
          put: [
            {
              key: metaKey(udn, path),
              udn,
              kind: "meta",
              path,
              rotation: old?.rotation ?? 0,
              size,
              lastModified,
              usedAt: at,
            },
          ],
          delete: [],
        };
      });
    } catch {
      return;
    }
    if (created) this.enqueue(udn, path, { size, lastModified, metaUsedAt: at });
  }

  private dropQueued(udn: string, path: string): void {
    this.queue.delete(pairOf(udn, path));
  }

  async remove(udn: string, path: string): Promise<void> {
    this.dropQueued(udn, path);
    this.usageOf.delete(udn);
    await this.database.delete([metaKey(udn, path)]).catch(() => {});
  }

  async removeBytes(udn: string, path: string): Promise<void> {
    this.dropQueued(udn, path);
    this.usageOf.delete(udn);
    await this.database.delete([bytesKey(udn, groupKeyOf(path))]).catch(() => {});
  }

  // --- flushing ---------------------------------------------------------------------------------

  /** Writes until the queue is empty; a flush already running is waited for, not doubled. */
  flush(): Promise<void> {
    if (this.flushing) return this.flushing;
    const run = (async () => {
      while (this.queue.size > 0) await this.writeBatch();
    })();
    this.flushing = run.finally(() => {
      this.flushing = null;
      if (this.queue.size > 0) this.schedule();
    });
    return this.flushing;
  }

  /** Flushes everything queued so far, including what arrives while a flush runs. */
  async drain(): Promise<void> {
    while (this.queue.size > 0 || this.flushing) await this.flush();
  }

  private async writeBatch(): Promise<void> {
    const batch: QueuedWrite[] = [];
    for (const [pair, entry] of this.queue) {
      if (batch.length === BATCH_SIZE) break;
      batch.push(entry);
      this.queue.delete(pair);
    }
    this.writing = new Map(batch.map((entry) => [pairOf(entry.udn, entry.path), entry]));
    const started = this.now();
    const keys = batch.flatMap((entry) =>
      entry.bytes
        ? [bytesKey(entry.udn, groupKeyOf(entry.path)), metaKey(entry.udn, entry.path)]
        : [metaKey(entry.udn, entry.path)],
    );
    // Per camera: thumbnails new to the store and the bytes they add over what they replaced.
    const growth = new Map<string, Usage>();
    try {
      await this.database.update(keys, (current) => {
        const put: PreviewRecord[] = [];
        for (const entry of batch) {
          const meta = current.get(metaKey(entry.udn, entry.path));
          const metaUsedAt = entry.metaUsedAt ?? entry.usedAt ?? entry.at;
          const size = entry.size !== undefined ? entry.size : (meta?.size ?? null);
          const lastModified =
            entry.lastModified !== undefined ? entry.lastModified : (meta?.lastModified ?? null);
          if (entry.bytes) {
            const key = bytesKey(entry.udn, groupKeyOf(entry.path));
            const replaced = current.get(key);
            const usedAt = entry.usedAt ?? entry.at;
            put.push({
              key,
              udn: entry.udn,
              kind: "bytes",
              path: entry.path,
              blob: entry.bytes.blob,
              rotation: entry.bytes.rotation,
              size,
              lastModified,
              usedAt,
            });
            const grown = growth.get(entry.udn) ?? { entries: 0, bytes: 0 };
            grown.entries += replaced ? 0 : 1;
            grown.bytes += entry.bytes.blob.size - (replaced?.blob?.size ?? 0);
            growth.set(entry.udn, grown);
            put.push({
              key: metaKey(entry.udn, entry.path),
              udn: entry.udn,
              kind: "meta",
              path: entry.path,
              rotation: meta ? meta.rotation : entry.bytes.rotation,
              size,
              lastModified,
              usedAt,
            });
          } else {
            put.push({
              key: metaKey(entry.udn, entry.path),
              udn: entry.udn,
              kind: "meta",
              path: entry.path,
              rotation: meta?.rotation ?? 0,
              size,
              lastModified,
              usedAt: metaUsedAt,
            });
          }
        }
        return { put, delete: [] };
      });
    } catch {
      return; // The batch is dropped; the rest of the queue goes on.
    } finally {
      this.writing = new Map();
      this.counters.add("previewDisk", "write", batch.length);
      this.counters.add("previewDisk", "refetch", Math.round(this.now() - started));
    }
    for (const [udn, grown] of growth) {
      let usage: Usage | null = this.usageOf.get(udn) ?? null;
      if (usage) {
        usage.entries += grown.entries;
        usage.bytes += grown.bytes;
      } else {
        // Unknown since a removal: a scan, which already holds this batch.
        usage = await this.scanUsage(udn);
        if (!usage) continue;
      }
      if (usage.bytes > this.byteLimit) await this.pruneNow(udn);
    }
  }

  private async scanUsage(udn: string): Promise<Usage | null> {
    try {
      const records = await this.database.prefix(`${udn}|b|`);
      const usage = {
        entries: records.length,
        bytes: records.reduce((sum, record) => sum + (record.blob?.size ?? 0), 0),
      };
      this.usageOf.set(udn, usage);
      return usage;
    } catch {
      return null;
    }
  }

  // --- reads ------------------------------------------------------------------------------------

  /** Writes not yet in the database, oldest first, so that later ones win when laid over. */
  private pending(): QueuedWrite[] {
    return [...this.writing.values(), ...this.queue.values()];
  }

  private queuedUnder(udn: string, prefix: string): QueuedWrite[] {
    return this.pending().filter((entry) => entry.udn === udn && entry.path.startsWith(prefix));
  }

  private readPrefix(prefix: string): Promise<PreviewRecord[]> {
    return this.database.prefix(prefix).catch(() => []);
  }

  /** Thumbnails whose group keys start with `prefix`, queued ones over stored ones, newest first. */
  async loadUnder(udn: string, prefix: string): Promise<StoredThumbnail[]> {
    const records = await this.readPrefix(`${udn}|b|${prefix}`);
    const byGroup = new Map<string, StoredThumbnail>();
    for (const record of records) {
      if (!(record.blob instanceof Blob)) continue;
      byGroup.set(groupKeyOf(record.path), {
        path: record.path,
        blob: record.blob,
        rotation: record.rotation,
        size: record.size,
        lastModified: record.lastModified,
        usedAt: record.usedAt,
      });
    }
    for (const entry of this.queuedUnder(udn, prefix)) {
      if (!entry.bytes) continue;
      byGroup.set(groupKeyOf(entry.path), {
        path: entry.path,
        blob: entry.bytes.blob,
        rotation: entry.bytes.rotation,
        size: entry.size ?? null,
        lastModified: entry.lastModified ?? null,
        usedAt: entry.usedAt ?? entry.at,
      });
    }
    return [...byGroup.values()].sort((a, b) => b.usedAt - a.usedAt);
  }

  async loadMetaUnder(udn: string, prefix: string): Promise<StoredMeta[]> {
    const records = await this.readPrefix(`${udn}|m|${prefix}`);
    const byPath = new Map<string, StoredMeta>(
      records.map((record) => [
        record.path,
        { path: record.path, size: record.size, lastModified: record.lastModified },
      ]),
    );
    for (const entry of this.queuedUnder(udn, prefix)) {
      const old = byPath.get(entry.path);
      byPath.set(entry.path, {
        path: entry.path,
        size: entry.size !== undefined ? entry.size : (old?.size ?? null),
        lastModified:
          entry.lastModified !== undefined ? entry.lastModified : (old?.lastModified ?? null),
      });
    }
    return [...byPath.values()];
  }

  /** The thumbnail of the path's group with the path's own information, or null. */
  async load(udn: string, path: string): Promise<StoredLookup | null> {
    let bytes: PreviewRecord | undefined;
    let meta: PreviewRecord | undefined;
    try {
      [bytes, meta] = await Promise.all([
        this.database.get(bytesKey(udn, groupKeyOf(path))),
        this.database.get(metaKey(udn, path)),
      ]);
    } catch {
      bytes = meta = undefined;
    }
    const pair = pairOf(udn, path);
    const overlays = [this.writing.get(pair), this.queue.get(pair)].filter(
      (entry) => entry !== undefined,
    );
    if (!bytes && !meta && overlays.length === 0) return null;
    const result: StoredLookup = {
      blob: bytes?.blob instanceof Blob ? bytes.blob : undefined,
      rotation: bytes?.rotation ?? meta?.rotation ?? 0,
      size: meta?.size ?? bytes?.size ?? null,
      lastModified: meta?.lastModified ?? bytes?.lastModified ?? null,
    };
    for (const queued of overlays) {
      if (queued.bytes) {
        result.blob = queued.bytes.blob;
        result.rotation = queued.bytes.rotation;
      }
      if (queued.size !== undefined) result.size = queued.size;
      if (queued.lastModified !== undefined) result.lastModified = queued.lastModified;
    }
    return result;
  }

  // --- upkeep -----------------------------------------------------------------------------------

  async prune(udn: string): Promise<void> {
    await this.drain();
    await this.pruneNow(udn);
  }

  /** Keeps the newest thumbnails that fit under the limit together; metadata is never pruned. */
  private async pruneNow(udn: string): Promise<void> {
    let records: PreviewRecord[];
    try {
      records = await this.database.prefix(`${udn}|b|`);
    } catch {
      return;
    }
    const candidates = records
      .filter((record) => !this.queue.has(pairOf(udn, record.path)))
      .sort((a, b) => b.usedAt - a.usedAt);
    const kept: Usage = { entries: 0, bytes: 0 };
    const removed: string[] = [];
    for (const record of candidates) {
      const size = record.blob?.size ?? 0;
      if (kept.bytes + size <= this.byteLimit) {
        kept.entries += 1;
        kept.bytes += size;
      } else {
        removed.push(record.key);
      }
    }
    if (removed.length > 0) {
      try {
        await this.database.delete(removed);
      } catch {
        this.usageOf.delete(udn);
        return;
      }
    }
    this.usageOf.set(udn, kept);
  }

  /**
   * After a folder was listed: stored information of its own files that the listing lacks goes,
   * and so do the thumbnails of groups that no listed file shares. What its subfolders hold is
   * theirs to reconcile: the listing of a folder says nothing about them.
   */
  async reconcile(
    udn: string,
    folder: string,
    listed: ReadonlySet<string>,
    storedMeta: readonly StoredMeta[],
  ): Promise<void> {
    const listedGroups = new Set([...listed].map(groupKeyOf));
    const gone = storedMeta.filter(
      (meta) => isDirectlyIn(meta.path, folder) && !listed.has(meta.path),
    );
    if (gone.length === 0) return;
    const goneGroups = new Set(
      gone.map((meta) => groupKeyOf(meta.path)).filter((key) => !listedGroups.has(key)),
    );
    for (const meta of gone) this.dropQueued(udn, meta.path);
    this.usageOf.delete(udn);
    const keys = [
      ...gone.map((meta) => metaKey(udn, meta.path)),
      ...[...goneGroups].map((key) => bytesKey(udn, key)),
    ];
    try {
      await this.database.delete(keys);
    } catch {
      return;
    }
    this.counters.add("previewDisk", "evict", keys.length);
  }

  /** Thumbnail records and their image bytes over all cameras. */
  async usage(): Promise<Usage> {
    try {
      await this.drain();
      const records = await this.database.all();
      const thumbnails = records.filter((record) => record.kind === "bytes");
      return {
        entries: thumbnails.length,
        bytes: thumbnails.reduce((sum, record) => sum + (record.blob?.size ?? 0), 0),
      };
    } catch {
      return { entries: 0, bytes: 0 };
    }
  }

  /** Empties the store for every camera; answers the image bytes freed (0 when that failed). */
  async clear(): Promise<number> {
    this.queue.clear();
    this.usageOf.clear();
    try {
      const records = await this.database.all();
      const freed = records
        .filter((record) => record.kind === "bytes")
        .reduce((sum, record) => sum + (record.blob?.size ?? 0), 0);
      await this.database.clear();
      return freed;
    } catch {
      return 0;
    }
  }
}

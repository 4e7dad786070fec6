// Dates and sizes of the files of the shown folder: from the folder's stored metadata, from the
// caches of the preview pipeline, and from the camera in chunks of 24. A path is asked of the
// camera once at a time; a later asker awaits the request already under way.
import type { EntryInfoRecord } from "../content/records";
import type { StoredMeta } from "../content/previews_port";
import { STORED_META_WAIT_MS, withinLimit } from "../timing";
import type { BrowseContext } from "./browse_context";

const INFO_CHUNK = 24;

interface FolderMeta {
  folder: string;
  /** Settles once the stored metadata has arrived or failed. */
  ready: Promise<void>;
  byPath: Map<string, StoredMeta> | null;
  /** Paths listed before the metadata came; they take theirs when it does. */
  waiting: Set<string>;
}

export class EntryInformation {
  private folderMeta: FolderMeta | null = null;
  /** The request under way for each path being asked. */
  private readonly asking = new Map<string, Promise<void>>();
  private selectionToken = { cancelled: false };

  constructor(private readonly context: BrowseContext) {}

  /**
   * A load of `folder` begins: its stored information is read afresh; paths still waiting carry
   * over, and those of another folder are forgotten. A later load replaces the metadata, so a late
   * answer for an earlier one is dropped.
   */
  folderLoadStarted(folder: string, sameFolder: boolean): void {
    const previous = sameFolder && this.folderMeta?.folder === folder ? this.folderMeta : null;
    const meta: FolderMeta = {
      folder,
      ready: Promise.resolve(),
      byPath: null,
      waiting: new Set(previous?.waiting),
    };
    this.folderMeta = meta;
    const { caches } = this.context;
    if (!caches.currentCamera) {
      meta.byPath = new Map();
      return;
    }
    meta.ready = caches.storedMetaOf(folder).then((records) => {
      meta.byPath = new Map(records.map((record) => [record.path, record]));
      if (this.folderMeta !== meta) return;
      const waiting = [...meta.waiting];
      meta.waiting.clear();
      this.applyStored(waiting);
    });
  }

  /** Another place is shown: the last folder's stored metadata is no longer held for it. */
  folderChanged(directory: string | null): void {
    if (this.folderMeta && this.folderMeta.folder !== directory) this.folderMeta = null;
  }

  /** The folder's stored metadata once it has arrived, else null. */
  storedMetaOf(folder: string): StoredMeta[] | null {
    const meta = this.folderMeta;
    return meta?.folder === folder && meta.byPath ? [...meta.byPath.values()] : null;
  }

  /** Waits for the folder's stored metadata, at most the store's limit. */
  async storedMetaSettled(): Promise<void> {
    if (this.folderMeta)
      await withinLimit(
        this.folderMeta.ready.catch(() => {}),
        STORED_META_WAIT_MS,
      );
  }

  /** Stored dates and sizes for paths that just arrived; they wait when the store has not answered. */
  applyStored(paths: readonly string[]): void {
    const meta = this.folderMeta;
    if (!meta) return;
    if (!meta.byPath) {
      for (const path of paths) meta.waiting.add(path);
      return;
    }
    const records = paths
      .map((path) => meta.byPath!.get(path))
      .filter((record) => record !== undefined);
    this.context.dispatch({
      type: "datesLoaded",
      entries: records
        .filter((record) => typeof record.lastModified === "string")
        .map((record) => ({ path: record.path, lastModified: record.lastModified })),
    });
    this.context.dispatch({
      type: "sizesLoaded",
      entries: records.map((record) => ({ path: record.path, size: record.size })),
    });
  }

  /** A new camera: nothing asked of the last one is still awaited. */
  forgetRequests(): void {
    this.asking.clear();
  }

  private isKnown(path: string): boolean {
    const { caches } = this.context;
    if (caches.info.has(path) || this.context.state().sizes.has(path)) return true;
    const stored = this.folderMeta?.byPath?.get(path);
    if (typeof stored?.size === "number") return true;
    return typeof caches.memory.infoOf(path)?.size === "number";
  }

  /** Neither a date nor a size is known for `path` anywhere. */
  nothingKnown(path: string): boolean {
    const { caches } = this.context;
    if (caches.info.has(path) || this.context.state().dates.has(path)) return false;
    const memory = caches.memory.infoOf(path);
    if (memory && (memory.size != null || memory.lastModified != null)) return false;
    return typeof this.folderMeta?.byPath?.get(path)?.lastModified !== "string";
  }

  /**
   * The shown folder's dates take what is known of `paths` and not yet theirs: a folder entered
   * again starts with no dates while its paths are known, from the entry information or memory,
   * and they would never be asked again. A path known without a date is dated as unknown.
   */
  applyKnownDates(paths: readonly string[]): void {
    const { caches } = this.context;
    const { dates } = this.context.state();
    const entries: { path: string; lastModified: string | null }[] = [];
    for (const path of paths) {
      if (dates.has(path) || this.nothingKnown(path)) continue;
      const known =
        caches.info.get(path)?.lastModified ??
        caches.memory.infoOf(path)?.lastModified ??
        this.folderMeta?.byPath?.get(path)?.lastModified;
      entries.push({ path, lastModified: typeof known === "string" ? known : null });
    }
    if (entries.length > 0) this.context.dispatch({ type: "datesLoaded", entries });
  }

  /** Whether `path` is being asked of the camera. */
  isAsking(path: string): boolean {
    return this.asking.has(path);
  }

  /** Waits for the requests under way for `paths`, whatever their outcome, at most `ms`. */
  async whenAnswered(paths: readonly string[], ms: number): Promise<void> {
    const under = paths.map((path) => this.asking.get(path)).filter((work) => work !== undefined);
    if (under.length > 0) await withinLimit(Promise.all(under), ms);
  }

  private apply(answers: readonly EntryInfoRecord[]): void {
    const { caches } = this.context;
    caches.info.put(answers);
    caches.storeEntryInfo(answers);
    this.context.dispatch({ type: "sizesLoaded", entries: answers });
    this.context.dispatch({ type: "datesLoaded", entries: answers });
  }

  /** One request for `paths`, noted as under way for each; answers whether it succeeded. */
  async ask(paths: readonly string[], cancelled: () => boolean = () => false): Promise<boolean> {
    const request = this.context.contents.info(paths).then((answers) => {
      if (!cancelled()) this.apply(answers);
    });
    const settled = request.then(
      () => undefined,
      () => undefined,
    );
    for (const path of paths) this.asking.set(path, settled);
    try {
      await request;
      return true;
    } catch {
      return false;
    } finally {
      for (const path of paths) if (this.asking.get(path) === settled) this.asking.delete(path);
    }
  }

  /** Dates and sizes for `paths`, 24 at a time; a failed chunk ends the request silently. */
  async load(paths: readonly string[], cancelled: () => boolean = () => false): Promise<void> {
    await this.folderMeta?.ready;
    if (cancelled()) return;
    const files = new Set(
      this.context.photos().flatMap((group) => group.files.map((file) => file.path)),
    );
    const wanted = [...new Set(paths)].filter(
      (path) => files.has(path) && !this.asking.has(path) && !this.isKnown(path),
    );
    for (let start = 0; start < wanted.length; start += INFO_CHUNK) {
      if (cancelled()) break;
      if (!(await this.ask(wanted.slice(start, start + INFO_CHUNK), cancelled))) break;
      if (cancelled()) break;
    }
    const { caches } = this.context;
    const sizes: { path: string; size?: number | null }[] = [];
    for (const path of paths) {
      const known = caches.info.get(path) ?? caches.memory.infoOf(path);
      if (known && (known.size != null || known.lastModified != null))
        sizes.push({ path, size: known.size });
    }
    this.context.dispatch({ type: "sizesLoaded", entries: sizes });
  }

  /** The selection changed: its sizes are asked, and the asking for the last selection stops. */
  selectionChanged(selected: readonly string[]): void {
    this.selectionToken.cancelled = true;
    const token = { cancelled: false };
    this.selectionToken = token;
    if (selected.length > 0) void this.load(selected, () => token.cancelled);
  }
}

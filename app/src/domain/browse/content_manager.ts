// The page's model of the place on the camera being browsed: lists the folder newest page first,
// groups files into photos and photos into days, keeps the selection and the format filter,
// decides which photos need their date, size and preview next, and follows camera events,
// deletes and the loss and return of the connection. Pixels belong to the preview pipeline.
import type { DeleteEvent } from "../../adapters/commands";
import { deletedPaths, isDeleteInProgress, type DeleteTask } from "../export/delete_task";
import { failureText, toCommandFailure } from "../failure";
import type { PreviewDatabase } from "../preview/database";
import {
  PreviewPipeline,
  type EnsureOptions,
  type FullPreview,
  type PreviewChange,
} from "../preview/pipeline";
import type { ViewRows } from "../preview/memory_cache";
import type { StoredMeta } from "../preview/store";
import { readLastDirectory, writeLastDirectory } from "../storage";
import { sleep, withinLimit } from "../timing";
import {
  groupPhotos,
  passesFilter,
  splitDays,
  type DaySection,
  type DaySplit,
  type FormatFilter,
  type PhotoGroup,
} from "./model";
import { baseName, looksLikeFile, parentOf } from "./paths";
import type { ContentsPort, EntryInfoRecord, EntryRecord, StorageRecord } from "./records";
import {
  browseReducer,
  currentItems,
  folderToRestore,
  initialBrowseState,
  type BrowseAction,
  type BrowseState,
  type PreviewState,
} from "./state";

const INFO_CHUNK = 24;
const STORED_META_WAIT_MS = 1000;
const WARM_UP_WAIT_MS = 1000;
const POLL_MS = 10;
const INFO_WAIT_MS = 1500;
const DEFAULT_SCREENFUL = 24;
/** The back end lists no page past this; a folder said to have more is listed whole, and fails. */
const MOST_PAGES = 200;
/** That of the thumbnails. */
const OLDER_PAGES_PRIORITY = 3;

export type BrowsePhase =
  | { kind: "noSession" }
  | { kind: "entering" }
  | { kind: "reloading" }
  | { kind: "unavailable"; reason: "storageMissing" | "listFailed"; message: string }
  | { kind: "empty"; reason: "noStorages" | "noContents" }
  | { kind: "preparing" }
  | { kind: "browsing"; count: number };

export interface ShownDays {
  sections: DaySection[];
  complete: boolean;
}

export interface RevealState {
  revealed: number;
  started: number;
  hintEnd: number;
  cursor: number;
}

/** Everything the browse screen reads; a new value after every change. */
export interface BrowseView {
  phase: BrowsePhase;
  items: readonly EntryRecord[];
  photos: readonly PhotoGroup[];
  days: ShownDays;
  currentDate: number;
  directory: string | null;
  storages: readonly StorageRecord[];
  formatFilter: FormatFilter;
  selected: readonly string[];
  exportSelection: readonly string[];
  selectedCount: number;
  selectedSize: number | null;
  previews: ReadonlyMap<string, PreviewState>;
  previewsPaused: "budget" | null;
  paused: boolean;
  wakeTick: number;
  cacheEpoch: number;
  previewRetryEpoch: number;
  deleteTask: DeleteTask;
  isDeleting: boolean;
  listRefreshed: boolean;
  listingComplete: boolean;
  fullPreview: FullPreview | null;
  reveal: RevealState;
}

export interface RememberedFolder {
  read(): string | null;
  remember(folder: string | null): void;
}

export interface ContentManagerOptions {
  contents: ContentsPort;
  remembered?: RememberedFolder;
  onDirectoryChange?: (folder: string | null) => void;
  onRelisted?: (name: string) => void;
  onListingFailed?: (text: string) => void;
  onDeleteFinished?: (task: DeleteTask) => void;
  onFullPreviewUnavailable?: () => void;
  /** The preview database; the web view's own when not given. */
  database?: PreviewDatabase;
  /** The clock of the day labels and listing times. */
  now?: () => number;
}

interface LoadSwitches {
  userReload?: boolean;
  restoring?: boolean;
  paged?: boolean;
}

interface FolderMeta {
  folder: string;
  /** Settles once the stored metadata has arrived or failed. */
  ready: Promise<void>;
  done: boolean;
  byPath: Map<string, StoredMeta> | null;
  waiting: Set<string>;
}

/** Waits for the work, whatever its outcome, but not longer than `ms`. */
const within = (work: Promise<unknown>, ms: number) =>
  withinLimit(
    work.then(
      () => undefined,
      () => undefined,
    ),
    ms,
  );

function phaseOf(state: BrowseState): BrowsePhase {
  const { listing } = state;
  if (!state.hasSession) return { kind: "noSession" };
  if (listing.kind === "idle" || (listing.kind === "loading" && !listing.previous))
    return { kind: "entering" };
  if (listing.kind === "loading") return { kind: "reloading" };
  if (listing.kind === "failed")
    return { kind: "unavailable", reason: listing.reason, message: listing.message };
  if (state.directory === null && state.storages.length === 0)
    return { kind: "empty", reason: "noStorages" };
  if (listing.items.length === 0) return { kind: "empty", reason: "noContents" };
  if (!state.firstPreviewsSettled) return { kind: "preparing" };
  return { kind: "browsing", count: listing.items.length };
}

export class ContentManager {
  readonly pipeline: PreviewPipeline;
  private state: BrowseState;
  private readonly listeners = new Set<() => void>();
  private view: BrowseView | null = null;
  private readonly now: () => number;
  private readonly remembered: RememberedFolder;

  // Reveal bookkeeping, beside the state.
  private started = new Set<string>();
  private hintEnd = 0;
  private revealed = 0;
  private screenful = DEFAULT_SCREENFUL;
  private currentDate: number;
  private rootPaused = false;
  private held = false;
  private wakeTick = 0;
  private cacheEpoch = 0;
  private previewRetryEpoch = 0;

  private sessionUdn: string | null = null;
  private previousLoadFolder: string | null = null;
  private folderMeta: FolderMeta | null = null;
  private readonly infoAsking = new Set<string>();
  private selectionInfoToken = { cancelled: false };
  private ended = false;

  // Memo of the derived groups and days.
  private memoItems: readonly EntryRecord[] | null = null;
  private memoPhotos: PhotoGroup[] = [];
  private memoDatesFor: { photos: PhotoGroup[]; dates: ReadonlyMap<string, string | null> } | null =
    null;
  private memoSplit: DaySplit = { sections: [], asked: 0, total: 0 };

  constructor(private readonly options: ContentManagerOptions) {
    this.now = options.now ?? Date.now;
    this.currentDate = this.now();
    this.remembered = options.remembered ?? {
      read: readLastDirectory,
      remember: writeLastDirectory,
    };
    this.state = initialBrowseState(this.remembered.read());
    this.pipeline = new PreviewPipeline(
      options.contents,
      {
        apply: (change: PreviewChange) => this.dispatch(change),
        listingEpoch: () => this.state.listingEpoch,
        directory: () => this.state.directory,
        groups: () => this.photos(),
        thumbnailOf: (path) => {
          const preview = this.state.previews.get(path);
          return preview?.kind === "ready"
            ? { url: preview.url, rotation: preview.rotation }
            : null;
        },
        loadEntryInfo: (paths) => void this.loadEntryInfo(paths),
        fullPreviewUnavailable: () => this.options.onFullPreviewUnavailable?.(),
        changed: () => this.changed(),
      },
      options.database,
    );
  }

  // --- subscription -----------------------------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): BrowseView => (this.view ??= this.buildView());

  /** The raw state, for tests and the root's own reads. */
  get browseState(): BrowseState {
    return this.state;
  }

  private changed(): void {
    this.view = null;
    this.afterChange();
    for (const listener of [...this.listeners]) listener();
  }

  private dispatch(action: BrowseAction): void {
    const previous = this.state;
    const next = browseReducer(previous, action);
    if (next === previous) return;
    this.state = next;
    if (next.directory !== previous.directory) this.folderChanged();
    if (next.selection !== previous.selection) this.selectionChanged();
    this.changed();
  }

  private folderChanged(): void {
    this.started = new Set();
    this.hintEnd = 0;
    this.revealed = 0;
    this.pipeline.folderChanged();
  }

  // --- derived read-outs ------------------------------------------------------------------------

  private photos(): PhotoGroup[] {
    const items = currentItems(this.state) ?? [];
    if (items !== this.memoItems) {
      this.memoItems = items;
      this.memoPhotos = groupPhotos(items);
    }
    return this.memoPhotos;
  }

  private split(): DaySplit {
    const photos = this.photos();
    const memo = this.memoDatesFor;
    if (!memo || memo.photos !== photos || memo.dates !== this.state.dates) {
      this.memoDatesFor = { photos, dates: this.state.dates };
      this.memoSplit = splitDays(photos, this.state.dates);
    }
    return this.memoSplit;
  }

  /** Sections needed to cover the first `count` photos. */
  private sectionsCovering(sections: readonly DaySection[], count: number): number {
    let covered = 0;
    let needed = 0;
    for (const section of sections) {
      if (covered >= count) break;
      covered += section.photos.length;
      needed += 1;
    }
    return needed;
  }

  private screenfulStep(): number {
    return Math.ceil((Math.max(1, this.screenful) + 1) / 24) * 24;
  }

  /** Keeps the reveal bookkeeping in step with the state. */
  private afterChange(): void {
    if (this.state.listing.kind !== "ready") return;
    const split = this.split();
    const need = Math.min(this.started.size, split.asked);
    this.revealed = Math.max(this.revealed, this.sectionsCovering(split.sections, need));
    if (this.hintEnd === 0) this.hintEnd = this.screenfulStep();
    if ((this.revealed > 0 || split.total === 0) && !this.state.firstPreviewsSettled) {
      this.dispatch({ type: "firstPreviewsSettled" });
    }
  }

  private exportSelection(): string[] {
    const filter = this.state.formatFilter;
    return this.state.selection.selected.filter((path) => passesFilter(path, filter));
  }

  private buildView(): BrowseView {
    const state = this.state;
    const split = this.split();
    const sections = split.sections.slice(0, this.revealed);
    const exportSelection = this.exportSelection();
    let selectedSize: number | null = exportSelection.length === 0 ? null : 0;
    for (const path of exportSelection) {
      const size = state.sizes.get(path);
      if (size === undefined || selectedSize === null) {
        selectedSize = null;
        break;
      }
      selectedSize += size;
    }
    return {
      phase: phaseOf(state),
      items: currentItems(state) ?? [],
      photos: this.photos(),
      days: {
        sections,
        complete:
          state.listingComplete &&
          split.asked === split.total &&
          this.revealed >= split.sections.length,
      },
      currentDate: this.currentDate,
      directory: state.directory,
      storages: state.storages,
      formatFilter: state.formatFilter,
      selected: state.selection.selected,
      exportSelection,
      selectedCount: exportSelection.length,
      selectedSize,
      previews: state.previews,
      previewsPaused: this.pipeline.previewsPaused,
      paused: this.paused,
      wakeTick: this.wakeTick,
      cacheEpoch: this.cacheEpoch,
      previewRetryEpoch: this.previewRetryEpoch,
      deleteTask: state.delete,
      isDeleting: isDeleteInProgress(state.delete),
      listRefreshed: state.listed,
      listingComplete: state.listingComplete,
      fullPreview: this.pipeline.fullPreview,
      reveal: {
        revealed: this.revealed,
        started: this.started.size,
        hintEnd: this.hintEnd,
        cursor: split.asked,
      },
    };
  }

  previewOf(path: string): PreviewState | undefined {
    return this.state.previews.get(path);
  }

  get paused(): boolean {
    return this.rootPaused || this.held;
  }

  // --- sessions ---------------------------------------------------------------------------------

  sessionEstablished(udn: string): void {
    this.currentDate = this.now();
    this.pipeline.resetBudget();
    const folder = folderToRestore(this.state);
    if (udn !== this.sessionUdn) {
      this.pipeline.listings.clear();
      this.pipeline.clearMemory();
      this.pipeline.info.clear();
      this.pipeline.dropAllSettled();
      this.infoAsking.clear();
      this.sessionUdn = udn;
    }
    this.pipeline.setCurrentCamera(udn);
    this.dispatch({ type: "sessionEstablished" });
    if (folder === null) this.dispatch({ type: "rootRequested" });
    else void this.load(folder, { restoring: true });
  }

  sessionLost(): void {
    this.dispatch({ type: "sessionLost" });
  }

  syncStorages(storages: readonly StorageRecord[] | null): void {
    if (storages) this.dispatch({ type: "storagesUpdated", storages: [...storages] });
  }

  // --- folders ----------------------------------------------------------------------------------

  enter(folder: string | null): void {
    const cached = folder === null ? null : this.pipeline.listings.lookup(this.sessionUdn, folder);
    this.dispatch({
      type: "enteredDirectory",
      directory: folder,
      cached: cached ? [...cached] : null,
    });
    this.remembered.remember(folder);
    this.options.onDirectoryChange?.(folder);
    void this.load(folder);
  }

  reload(): void {
    this.currentDate = this.now();
    for (const group of this.photos()) {
      for (const file of group.files) {
        const preview = this.state.previews.get(file.path);
        if (preview?.kind === "unavailable" && preview.reason === "gaveUp")
          this.pipeline.unsettle(file.path);
      }
    }
    this.previewRetryEpoch += 1;
    this.dispatch({ type: "reloadRequested" });
    void this.load(this.state.directory, { userReload: true });
  }

  /**
   * Every load reads the folder's stored information afresh; paths still waiting carry over. A
   * later load replaces `folderMeta`, so a late answer for an earlier one is dropped.
   */
  private startFolderMeta(folder: string): void {
    const previous = this.folderMeta?.folder === folder ? this.folderMeta : null;
    const meta: FolderMeta = {
      folder,
      ready: Promise.resolve(),
      done: false,
      byPath: null,
      waiting: new Set(previous?.waiting),
    };
    this.folderMeta = meta;
    if (!this.pipeline.currentCamera) {
      meta.done = true;
      meta.byPath = new Map();
      return;
    }
    meta.ready = this.pipeline.storedMetaOf(folder).then((records) => {
      meta.done = true;
      meta.byPath = new Map(records.map((record) => [record.path, record]));
      if (this.folderMeta !== meta) return;
      const waiting = [...meta.waiting];
      meta.waiting.clear();
      this.applyStoredInfo(waiting);
    });
  }

  /** Stored dates and sizes for paths that just arrived; they wait when the store has not answered. */
  private applyStoredInfo(paths: readonly string[]): void {
    const meta = this.folderMeta;
    if (!meta) return;
    if (!meta.byPath) {
      for (const path of paths) meta.waiting.add(path);
      return;
    }
    const records = paths
      .map((path) => meta.byPath!.get(path))
      .filter((record) => record !== undefined);
    this.dispatch({
      type: "datesLoaded",
      entries: records
        .filter((record) => typeof record.lastModified === "string")
        .map((record) => ({ path: record.path, lastModified: record.lastModified })),
    });
    this.dispatch({
      type: "sizesLoaded",
      entries: records.map((record) => ({ path: record.path, size: record.size })),
    });
  }

  private async load(folder: string | null, switches: LoadSwitches = {}): Promise<void> {
    const { userReload = false, restoring = false, paged = true } = switches;
    if (folder === null) {
      this.dispatch({ type: "rootRequested" });
      return;
    }
    const hadSession = this.state.hasSession;
    const sessionGone = () => hadSession && !this.state.hasSession;
    const camera = this.sessionUdn;

    if (!userReload && this.pipeline.listings.holds(camera, folder)) {
      this.dispatch({ type: "revalidating", active: true });
    }
    if (this.previousLoadFolder !== folder) {
      this.folderMeta = null;
      this.previousLoadFolder = folder;
    }
    this.startFolderMeta(folder);
    if (this.pipeline.currentCamera) await within(this.pipeline.warmUp(folder), WARM_UP_WAIT_MS);

    const keepFirstPreviews = !userReload;
    let entries: EntryRecord[] | null = null;
    try {
      if (paged) {
        try {
          const count = await this.options.contents.number(folder);
          if (count.pages > MOST_PAGES) throw new RangeError(`${count.pages} pages`);
          const gathered: EntryRecord[] = [];
          for (let page = count.pages; page >= 1; page -= 1) {
            // Once the newest page is shown, the older ones wait their turn behind the previews
            // of what is on screen: a folder of thousands would otherwise show no picture until
            // its every page had come.
            const items = await this.options.contents.listPage(
              page,
              folder,
              page === count.pages ? {} : { priority: OLDER_PAGES_PRIORITY },
            );
            if (this.state.directory !== folder) return;
            if (gathered.length === 0 && page === count.pages) {
              this.dispatch({
                type: "listingSucceeded",
                items,
                observedAt: this.now(),
                complete: false,
                keepFirstPreviews,
              });
            } else {
              this.dispatch({ type: "listingAppended", items, observedAt: this.now() });
            }
            gathered.push(...items);
            this.applyStoredInfo(items.map((item) => item.path));
          }
          if (count.pages > 0) entries = gathered;
        } catch {
          entries = null;
        }
      }
      const unpaged = entries === null;
      const listed: EntryRecord[] = entries ?? (await this.options.contents.list(folder));
      if (sessionGone()) return;
      // The user went elsewhere while the camera answered: this folder's entries would land in
      // the other one.
      if (this.state.directory !== folder) return;
      const succeeded = () =>
        this.dispatch({
          type: "listingSucceeded",
          items: listed,
          observedAt: this.now(),
          complete: true,
          keepFirstPreviews,
        });
      if (unpaged) {
        succeeded();
        this.applyStoredInfo(listed.map((entry) => entry.path));
      }
      this.pipeline.listings.store(camera, folder, listed);
      const paths = listed.map((entry) => entry.path);
      const forgotten = this.pipeline.forgetUnlisted(folder, paths);
      for (const path of forgotten) this.pipeline.unsettle(path);
      this.pipeline.info.forget(forgotten);
      const meta = this.folderMeta;
      if (camera && meta?.folder === folder && meta.done && meta.byPath) {
        void this.pipeline.store.reconcile(camera, folder, new Set(paths), [
          ...meta.byPath.values(),
        ]);
      }
      // A paged listing is only marked complete now that every page is in.
      if (!unpaged) succeeded();
      if (userReload) this.options.onRelisted?.(baseName(folder));
    } catch (failure) {
      if (sessionGone()) return;
      if (this.state.directory !== folder) return;
      if (restoring) {
        this.dispatch({ type: "listingFailed", reason: "directoryGone", message: "" });
        this.remembered.remember(null);
        this.options.onDirectoryChange?.(null);
        await this.load(null);
        return;
      }
      const text = failureText(failure);
      this.dispatch({
        type: "listingFailed",
        reason:
          toCommandFailure(failure).kind === "UnknownStorage" ? "storageMissing" : "listFailed",
        message: text,
      });
      this.options.onListingFailed?.(text);
    }
  }

  // --- entry information ------------------------------------------------------------------------

  private isKnown(path: string): boolean {
    if (this.pipeline.info.has(path) || this.state.sizes.has(path)) return true;
    const stored = this.folderMeta?.byPath?.get(path);
    if (typeof stored?.size === "number") return true;
    const memory = this.pipeline.memory.infoOf(path);
    return typeof memory?.size === "number";
  }

  private applyInfo(answers: readonly EntryInfoRecord[]): void {
    this.pipeline.info.put(answers);
    this.pipeline.storeEntryInfo(answers);
    this.dispatch({ type: "sizesLoaded", entries: answers });
    this.dispatch({ type: "datesLoaded", entries: answers });
  }

  /** Dates and sizes for `paths`, 24 at a time; a failed chunk ends the request silently. */
  async loadEntryInfo(
    paths: readonly string[],
    cancelled: () => boolean = () => false,
  ): Promise<void> {
    await this.folderMeta?.ready;
    if (cancelled()) return;
    const files = new Set(this.photos().flatMap((group) => group.files.map((file) => file.path)));
    const wanted = [...new Set(paths)].filter(
      (path) => files.has(path) && !this.infoAsking.has(path) && !this.isKnown(path),
    );
    for (let start = 0; start < wanted.length; start += INFO_CHUNK) {
      if (cancelled()) break;
      const chunk = wanted.slice(start, start + INFO_CHUNK);
      for (const path of chunk) this.infoAsking.add(path);
      try {
        const answers = await this.options.contents.info(chunk);
        if (cancelled()) break;
        this.applyInfo(answers);
      } catch {
        break;
      } finally {
        for (const path of chunk) this.infoAsking.delete(path);
      }
    }
    const sizes: { path: string; size?: number | null }[] = [];
    for (const path of paths) {
      const known = this.pipeline.info.get(path) ?? this.pipeline.memory.infoOf(path);
      if (known && (known.size != null || known.lastModified != null))
        sizes.push({ path, size: known.size });
    }
    this.dispatch({ type: "sizesLoaded", entries: sizes });
  }

  private selectionChanged(): void {
    this.selectionInfoToken.cancelled = true;
    const token = { cancelled: false };
    this.selectionInfoToken = token;
    const selected = this.state.selection.selected;
    if (selected.length > 0) void this.loadEntryInfo(selected, () => token.cancelled);
  }

  // --- camera events ----------------------------------------------------------------------------

  applyEventChanges(
    added: readonly string[],
    deleted: readonly string[],
    updated: readonly string[],
  ): void {
    const affected = new Set<string>();
    const forget = new Set<string>();
    const deletedFolders: string[] = [];
    const touch = (raw: string, isDeleted: boolean) => {
      const path = raw.length > 1 && raw.endsWith("/") ? raw.slice(0, -1) : raw;
      if (looksLikeFile(path)) {
        forget.add(path);
      } else if (path) {
        affected.add(path);
        if (isDeleted) deletedFolders.push(path);
      }
      const parent = parentOf(path);
      if (parent) affected.add(parent);
    };
    for (const path of [...added, ...updated]) touch(path, false);
    for (const path of deleted) touch(path, true);
    for (const folder of affected) this.pipeline.listings.drop(this.sessionUdn, folder);
    for (const path of forget) this.pipeline.forgetPath(path);
    for (const folder of deletedFolders) this.pipeline.forgetUnder(folder);
    const shown = this.state.directory;
    if (shown !== null && affected.has(shown)) void this.load(shown, { paged: false });
  }

  // --- filter and selection ---------------------------------------------------------------------

  setFormatFilter(filter: FormatFilter): void {
    this.dispatch({ type: "setFormatFilter", filter });
  }

  clickPreview(path: string, modifiers: { meta?: boolean; shift?: boolean } = {}): void {
    this.dispatch({ type: "clickPreview", path, meta: !!modifiers.meta, shift: !!modifiers.shift });
  }

  selectMany(paths: readonly string[], on: boolean): void {
    this.dispatch({ type: "selectMany", paths, on });
  }

  clearSelection(): void {
    this.dispatch({ type: "clearSelection" });
  }

  // --- deleting ---------------------------------------------------------------------------------

  async deleteSelected(): Promise<void> {
    const paths = this.exportSelection();
    if (paths.length === 0) return;
    this.dispatch({ type: "deleteBegan", paths });
    let failed = false;
    try {
      await this.options.contents.deleteContents(paths, (event: DeleteEvent) =>
        this.dispatch({ type: "deleteEvent", event }),
      );
    } catch (failure) {
      failed = true;
      this.dispatch({ type: "deleteRejected", kind: toCommandFailure(failure).kind });
    }
    const gone = deletedPaths(this.state.delete);
    for (const path of gone) {
      this.pipeline.forgetPath(path);
      this.pipeline.unsettle(path);
    }
    this.pipeline.info.forget(gone);
    this.dispatch({ type: "deleteSettled", paths: gone });
    this.options.onDeleteFinished?.(this.state.delete);
    const shown = this.state.directory;
    if (!failed && shown !== null) void this.load(shown, { paged: false });
  }

  cancelDelete(): void {
    void this.options.contents.cancelDelete().catch(() => {});
  }

  // --- the reveal walk's steps --------------------------------------------------------------------

  revealMore(): void {
    const total = this.photos().length;
    const step = this.screenfulStep();
    this.hintEnd = Math.max(
      this.hintEnd,
      Math.min(total, Math.max(this.hintEnd, this.split().asked) + step),
    );
    this.wakeTick += 1;
    this.changed();
  }

  setScreenful(tiles: number): void {
    if (!Number.isFinite(tiles) || tiles < 1) return;
    this.screenful = Math.floor(tiles);
    this.pipeline.setScreenful(this.screenful);
  }

  setViewportRows(rows: ViewRows | null): void {
    this.pipeline.memory.setViewRows(rows);
  }

  setCurrentRow(row: number): void {
    this.pipeline.memory.setCurrentRow(row);
  }

  setPinnedPaths(paths: readonly string[]): void {
    this.pipeline.setPinned(paths);
  }

  setDayLoadsPaused(paused: boolean): void {
    this.setPause(paused, this.held);
  }

  holdDayLoads(hold: boolean): void {
    this.setPause(this.rootPaused, hold);
  }

  private setPause(rootPaused: boolean, held: boolean): void {
    const was = this.paused;
    this.rootPaused = rootPaused;
    this.held = held;
    if (was === this.paused) return;
    if (!this.paused) this.wakeTick += 1;
    this.changed();
  }

  private storedRecordKnows(path: string): boolean {
    const stored = this.folderMeta?.byPath?.get(path);
    return typeof stored?.lastModified === "string";
  }

  private nothingKnown(path: string): boolean {
    if (this.pipeline.info.has(path) || this.state.dates.has(path)) return false;
    const memory = this.pipeline.memory.infoOf(path);
    if (memory && (memory.size != null || memory.lastModified != null)) return false;
    return !this.storedRecordKnows(path);
  }

  /** One step of the reveal walk; answers whether it asked for anything. */
  async fetchPhoto(group: PhotoGroup): Promise<boolean> {
    if (this.paused) return false;
    const folder = this.state.directory;
    if (this.folderMeta) await within(this.folderMeta.ready, STORED_META_WAIT_MS);
    if (this.state.directory !== folder) return false;
    const path = group.previewSource.path;
    let asked = false;
    if (this.nothingKnown(path)) {
      if (this.infoAsking.has(path)) {
        const deadline = Date.now() + INFO_WAIT_MS;
        while (this.nothingKnown(path) && Date.now() < deadline) await sleep(POLL_MS);
      } else {
        this.markStarted(path);
        asked = true;
        this.infoAsking.add(path);
        try {
          this.applyInfo(await this.options.contents.info([path]));
        } catch {
          // Asked again the next time the photo is needed.
        } finally {
          this.infoAsking.delete(path);
        }
      }
    }
    if (!this.pipeline.isSettled(path) && this.state.directory === folder) {
      this.markStarted(path);
      asked = true;
      const options: EnsureOptions = { awaitSettle: true };
      await this.pipeline.ensurePreviews([path], options);
    }
    return asked;
  }

  private markStarted(path: string): void {
    if (this.started.has(path)) return;
    this.started.add(path);
    this.changed();
  }

  retryPreview(path: string): void {
    const preview = this.state.previews.get(path);
    if (preview?.kind !== "unavailable" || preview.reason !== "gaveUp") return;
    this.pipeline.unsettle(path);
    this.previewRetryEpoch += 1;
    this.changed();
  }

  previewRenderFailed(path: string, url: string): void {
    this.pipeline.renderFailed(path, url);
  }

  // --- full preview -----------------------------------------------------------------------------

  openFullPreview(photoKey: string): void {
    this.pipeline.openFullPreview(photoKey);
  }

  closeFullPreview(): void {
    this.pipeline.closeFullPreview();
  }

  fullPreviewDecodeFailed(): void {
    this.pipeline.fullPreviewDecodeFailed();
  }

  // --- caches -----------------------------------------------------------------------------------

  async clearCaches(): Promise<number> {
    this.infoAsking.clear();
    const freed = await this.pipeline.clearAll();
    this.dispatch({ type: "cachesCleared" });
    this.cacheEpoch += 1;
    this.changed();
    return freed;
  }

  cacheUsage(): Promise<{ entries: number; bytes: number }> {
    return this.pipeline.cacheUsage();
  }

  /** The `cache` argument of the diagnostic report. */
  cacheCounters() {
    return this.pipeline.counters.snapshot();
  }

  /** Revokes what is still shown; the manager lives as long as the page, so only tests call it. */
  end(): void {
    if (this.ended) return;
    this.ended = true;
    this.pipeline.closeFullPreview();
  }
}

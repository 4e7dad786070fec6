// The page's model of the place on the camera being browsed: the storage list at the root, or one
// folder of one storage, grouped into photos and the photos into days, with the selection and the
// format filter. It holds the one browse state and its reducer and hands the work to its parts:
// listing (folder_loader), dates and sizes (entry_info), how far the feed goes (reveal) and the
// walk that fetches it (reveal_walk), deleting (deleting) and camera events (camera_events). Pixels
// belong to the preview pipeline, its caches and the full-size preview: the page's core builds
// them through `options.previews`, with the manager as their host, and keeps them for the screen.
import type { ContentsPort } from "../content/contents_port";
import { groupPhotos } from "../content/photo_groups";
import type {
  BuildPreviews,
  FullPreviewPort,
  PreviewCachesPort,
  PreviewsPort,
  PreviewState,
} from "../content/previews_port";
import type { CardRecord, EntryRecord, PhotoGroup } from "../content/records";
import { isDeleteInProgress, type DeleteTask } from "../export/delete_task";
import { readLastDirectory, writeLastDirectory } from "../storage";
import type { BrowseContext } from "./browse_context";
import { phaseOf, sizeOf, type BrowseView } from "./browse_view";
import { applyEventChanges } from "./camera_events";
import { cardOf, sameCard, sameFill } from "./cards";
import { deleteOnCamera } from "./deleting";
import { EntryInformation } from "./entry_info";
import { FolderLoader, type RememberedFolder } from "./folder_loader";
import { passesFilter, splitDays, type DaySplit, type FormatFilter } from "./model";
import { Reveal } from "./reveal";
import { RevealWalk } from "./reveal_walk";
import {
  browseReducer,
  currentItems,
  folderToRestore,
  initialBrowseState,
  type BrowseAction,
  type BrowseState,
} from "./state";

export type { BrowsePhase, BrowseView, ShownDays } from "./browse_view";
export type { RememberedFolder } from "./folder_loader";
export type { RevealState } from "./reveal";

export interface ContentManagerOptions {
  contents: ContentsPort;
  remembered?: RememberedFolder;
  onDirectoryChange?: (folder: string | null) => void;
  onRelisted?: (name: string) => void;
  onListingFailed?: (text: string) => void;
  onDeleteFinished?: (task: DeleteTask) => void;
  /** Builds the preview pipeline, its caches and the full-size preview, with this manager as host. */
  previews: BuildPreviews;
  /** The clock of the day labels, the listing times and a tile's time in view. */
  now?: () => number;
}

export class ContentManager {
  private readonly previews: PreviewsPort;
  private readonly caches: PreviewCachesPort;
  private readonly fullPreview: FullPreviewPort;
  /** Fetches the feed while a view shows it. */
  readonly walk: RevealWalk;
  private state: BrowseState;
  private readonly listeners = new Set<() => void>();
  private view: BrowseView | null = null;
  private readonly now: () => number;
  private readonly remembered: RememberedFolder;
  private readonly context: BrowseContext;
  private readonly info: EntryInformation;
  private readonly loader: FolderLoader;
  private readonly reveal: Reveal;

  /** The day labels are judged against this: the last session or reload. */
  private currentDate: number;
  /** What the walk last went by: it is woken when the photos or the shown days change. */
  private walkedPhotos: readonly PhotoGroup[] | null = null;
  private walkedSections = 0;
  private sessionUdn: string | null = null;
  /** The card under the shown folder was reported changed or gone since the session began. */
  private cardChanged = false;
  /** The storages as last reported. */
  private reportedStorages: readonly CardRecord[] = [];
  /** The last report showed the card under the shown folder with the free space it had before. */
  private cardFillKept = false;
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
    const parts = options.previews({
      listingEpoch: () => this.state.listingEpoch,
      directory: () => this.state.directory,
      loadEntryInfo: (paths) => void this.info.load(paths),
      photos: () => this.photos(),
      changed: () => this.changed(),
    });
    this.previews = parts.previews;
    this.caches = parts.caches;
    this.fullPreview = parts.fullPreview;
    this.context = {
      contents: options.contents,
      previews: this.previews,
      caches: this.caches,
      state: () => this.state,
      dispatch: (action) => this.dispatch(action),
      changed: () => this.changed(),
      photos: () => this.photos(),
      split: () => this.split(),
      camera: () => this.sessionUdn,
      now: this.now,
    };
    this.info = new EntryInformation(this.context);
    this.loader = new FolderLoader(this.context, this.info, {
      remembered: this.remembered,
      onDirectoryChange: options.onDirectoryChange,
      onRelisted: options.onRelisted,
      onListingFailed: options.onListingFailed,
    });
    this.reveal = new Reveal(this.context, this.info, () => this.walk.wake());
    this.walk = new RevealWalk({
      photos: () => this.photos(),
      previewOf: (path) => this.previews.stateOf(path),
      reveal: () => this.reveal.state(),
      drawnCount: () =>
        this.getSnapshot().days.sections.reduce((sum, day) => sum + day.photos.length, 0),
      complete: () => this.getSnapshot().days.complete,
      paused: () => this.reveal.paused,
      inMemory: (path) => this.caches.memory.thumbnailOf(path) !== null,
      needsDate: (path) => this.info.nothingKnown(path),
      isStarted: (path) => this.reveal.isStarted(path),
      fetchDates: (groups) => this.reveal.fetchDates(groups),
      fetchPreview: (group) => this.reveal.fetchPreview(group),
      revealMore: () => this.reveal.revealMore(),
      now: this.now,
    });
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
    if (
      this.state.listing.kind === "ready" &&
      this.reveal.sync() &&
      !this.state.firstPreviewsSettled
    )
      this.dispatch({ type: "firstPreviewsSettled" });
    const photos = this.photos();
    const sections = this.reveal.revealedSections;
    if (photos !== this.walkedPhotos || sections !== this.walkedSections) {
      this.walkedPhotos = photos;
      this.walkedSections = sections;
      this.walk.wake();
    }
    for (const listener of [...this.listeners]) listener();
  }

  private dispatch(action: BrowseAction): void {
    const previous = this.state;
    const next = browseReducer(previous, action);
    if (next === previous) return;
    this.state = next;
    if (next.directory !== previous.directory) {
      this.reveal.folderChanged();
      this.walk.folderChanged();
      this.info.folderChanged(next.directory);
      this.previews.clear();
    }
    this.followPreviews(action, previous, next);
    if (next.selection !== previous.selection) this.info.selectionChanged(next.selection.selected);
    this.changed();
  }

  /**
   * The previews follow the listing: a new session or released caches ask for every photo again,
   * and a listing keeps the previews of the photos it holds.
   */
  private followPreviews(action: BrowseAction, previous: BrowseState, next: BrowseState): void {
    if (
      action.type === "sessionEstablished" ||
      action.type === "sessionResumed" ||
      action.type === "sessionLost" ||
      action.type === "cachesCleared"
    ) {
      this.previews.clear();
    } else if (next.listedPaths !== previous.listedPaths) {
      this.previews.keep(next.listedPaths);
    }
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

  private exportSelection(): string[] {
    const filter = this.state.formatFilter;
    return this.state.selection.selected.filter((path) => passesFilter(path, filter));
  }

  private buildView(): BrowseView {
    const state = this.state;
    const split = this.split();
    const revealed = this.reveal.revealedSections;
    const exportSelection = this.exportSelection();
    return {
      phase: phaseOf(state),
      items: currentItems(state) ?? [],
      photos: this.photos(),
      days: {
        sections: split.sections.slice(0, revealed),
        complete:
          state.listingComplete && split.asked === split.total && revealed >= split.sections.length,
      },
      currentDate: this.currentDate,
      directory: state.directory,
      storages: state.storages,
      formatFilter: state.formatFilter,
      selected: state.selection.selected,
      exportSelection,
      selectedCount: exportSelection.length,
      selectedSize: sizeOf(exportSelection, state.sizes),
      previews: this.previews.states(),
      previewsPaused: this.previews.previewsPaused,
      paused: this.reveal.paused,
      deleteTask: state.delete,
      isDeleting: isDeleteInProgress(state.delete),
      listRefreshed: state.listed,
      listingComplete: state.listingComplete,
      fullPreview: this.fullPreview.current,
      reveal: this.reveal.state(),
    };
  }

  previewOf(path: string): PreviewState | undefined {
    return this.previews.stateOf(path);
  }

  get paused(): boolean {
    return this.reveal.paused;
  }

  // --- sessions ---------------------------------------------------------------------------------

  sessionEstablished(udn: string): void {
    this.currentDate = this.now();
    this.previews.resetBudget();
    const folder = folderToRestore(this.state);
    // A short drop: the same camera and card come back while the folder is still shown. The user
    // keeps their place in it; another camera or card starts afresh. The selection stays only when
    // the card also reports the free space it had: another card of the same capacity, whose files
    // are named as this one's, would otherwise have the user's choice deleted or exported.
    const resumed =
      udn === this.sessionUdn &&
      !this.cardChanged &&
      folder !== null &&
      this.state.hasSession &&
      this.state.listing.kind === "ready";
    this.cardChanged = false;
    if (resumed) {
      this.caches.setCurrentCamera(udn);
      this.dispatch({ type: "sessionResumed", keepSelection: this.cardFillKept });
      // Listed whole, as after a camera event, so that the feed is not cut to its first page.
      void this.loader.load(folder, { restoring: true, paged: false });
      return;
    }
    if (udn !== this.sessionUdn) {
      this.caches.listings.clear();
      this.caches.clearMemory();
      this.caches.info.clear();
      this.info.forgetRequests();
      this.sessionUdn = udn;
    }
    this.caches.setCurrentCamera(udn);
    this.dispatch({ type: "sessionEstablished" });
    if (folder === null) this.dispatch({ type: "rootRequested" });
    else void this.loader.load(folder, { restoring: true });
  }

  sessionLost(): void {
    this.dispatch({ type: "sessionLost" });
  }

  syncStorages(storages: readonly CardRecord[] | null): void {
    if (!storages) return;
    const directory = folderToRestore(this.state);
    if (!sameCard(cardOf(this.state.storages, directory), cardOf(storages, directory)))
      this.cardChanged = true;
    this.cardFillKept = sameFill(
      cardOf(this.reportedStorages, directory),
      cardOf(storages, directory),
    );
    this.reportedStorages = storages;
    this.dispatch({ type: "storagesUpdated", storages: [...storages] });
  }

  // --- folders ----------------------------------------------------------------------------------

  enter(folder: string | null): void {
    const cached = folder === null ? null : this.caches.listings.lookup(this.sessionUdn, folder);
    this.dispatch({
      type: "enteredDirectory",
      directory: folder,
      cached: cached ? [...cached] : null,
    });
    this.remembered.remember(folder);
    this.options.onDirectoryChange?.(folder);
    void this.loader.load(folder);
  }

  reload(): void {
    this.currentDate = this.now();
    for (const group of this.photos()) {
      for (const file of group.files) {
        const preview = this.previews.stateOf(file.path);
        if (preview?.kind === "unavailable" && preview.reason === "gaveUp")
          this.previews.forget(file.path);
      }
    }
    this.dispatch({ type: "reloadRequested" });
    this.walk.wake();
    void this.loader.load(this.state.directory, { userReload: true });
  }

  applyEventChanges(
    added: readonly string[],
    deleted: readonly string[],
    updated: readonly string[],
  ): void {
    applyEventChanges(this.context, this.loader, { added, deleted, updated });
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

  deleteSelected(): Promise<void> {
    return deleteOnCamera(
      this.context,
      this.loader,
      this.exportSelection(),
      this.options.onDeleteFinished,
    );
  }

  cancelDelete(): void {
    void this.options.contents.cancelDelete().catch(() => {});
  }

  // --- the reveal ---------------------------------------------------------------------------------

  revealMore(): void {
    this.reveal.revealMore();
  }

  setScreenful(tiles: number): void {
    const kept = this.reveal.setScreenful(tiles);
    if (kept !== null) this.previews.setScreenful(kept);
  }

  /** The root's pause (a reconnect, an export): the walk rests, and the previews with it. */
  setDayLoadsPaused(paused: boolean): void {
    const changed = this.reveal.setRootPaused(paused);
    this.previews.rest(paused);
    if (changed) this.changed();
  }

  holdDayLoads(hold: boolean): void {
    if (this.reveal.hold(hold)) this.changed();
  }

  retryPreview(path: string): void {
    const preview = this.previews.stateOf(path);
    if (preview?.kind !== "unavailable" || preview.reason !== "gaveUp") return;
    this.previews.forget(path);
    this.walk.wake();
  }

  // --- caches -----------------------------------------------------------------------------------

  /** Empties every cache; answers the bytes freed in the preview store. */
  async clearCaches(): Promise<number> {
    this.info.forgetRequests();
    const freed = await this.caches.clearAll();
    this.dispatch({ type: "cachesCleared" });
    this.walk.wake();
    return freed;
  }

  /** Revokes what is still shown; the manager lives as long as the page, so only tests call it. */
  end(): void {
    if (this.ended) return;
    this.ended = true;
    this.fullPreview.close();
  }
}

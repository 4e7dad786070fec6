// Lists a folder for the content manager: newest page first, the first page shown at once and the
// older ones behind the previews of what is on screen, the whole folder in one request when paging
// fails; then the caches are brought in line with what the camera holds. A page that the camera
// refuses as busy is asked again by itself, for a camera answers one request at a time and may be
// answering an export's. A load stops when the user goes elsewhere and ends silently when its
// session is gone.
import { baseName } from "../content/paths";
import type { EntryRecord } from "../content/records";
import { failureText, isCameraBusy, toCommandFailure, type CommandFailure } from "../failure";
import { BUSY_PAGE_WAITS_MS, sleep, WARM_UP_WAIT_MS, withinLimit } from "../timing";
import type { BrowseContext } from "./browse_context";
import type { EntryInformation } from "./entry_info";

/** The back end lists no page past this. */
const MOST_PAGES = 200;
/** That of the thumbnails. */
const OLDER_PAGES_PRIORITY = 3;
/**
 * The back end's bounds of one folder's listing: a camera that keeps sending pages, of many
 * entries or of long paths, is listed whole past them, and fails there with the limit's text.
 * The text is counted in UTF-16 units, which for the ASCII of camera paths are its bytes.
 */
const MOST_ENTRIES = 500_000;
const MOST_PATH_TEXT = 32 * 1024 * 1024;
/** The back end's text for a folder over one of those bounds, or over its bound of pages. */
const BOUND_TEXT = /列举[^：]*超过上限.*/;
/**
 * A folder whose count says it has more pages than the bound fails at once, in the back end's
 * words: listing it whole would keep the camera busy for every page up to the bound, and fail.
 */
const PAGES_OVER_BOUND: CommandFailure = Object.freeze({
  kind: "ListFailed",
  message: `列举页数超过上限（${MOST_PAGES} 页）`,
});

/** What a failed listing shows: the back end's words for a folder over its bound, else our own. */
function listingFailureText(failure: unknown): string {
  const { message } = toCommandFailure(failure);
  const bound = BOUND_TEXT.exec(message);
  if (bound) return bound[0];
  return isCameraBusy(failure)
    ? failureText({ kind: "DeviceBusy", message })
    : failureText(failure);
}

export interface LoadSwitches {
  /** The user asked: the screen waits for the first section again unless nothing changed. */
  userReload?: boolean;
  /** The folder shown before a session came: when it is gone, the root shows, without a notice. */
  restoring?: boolean;
  paged?: boolean;
}

export interface RememberedFolder {
  read(): string | null;
  remember(folder: string | null): void;
}

export interface LoaderNotices {
  remembered: RememberedFolder;
  onDirectoryChange?: (folder: string | null) => void;
  onRelisted?: (name: string) => void;
  onListingFailed?: (text: string) => void;
}

export class FolderLoader {
  private previousFolder: string | null = null;

  constructor(
    private readonly context: BrowseContext,
    private readonly info: EntryInformation,
    private readonly notices: LoaderNotices,
  ) {}

  async load(folder: string | null, switches: LoadSwitches = {}): Promise<void> {
    const { userReload = false, restoring = false, paged = true } = switches;
    const { context } = this;
    if (folder === null) {
      context.dispatch({ type: "rootRequested" });
      return;
    }
    const hadSession = context.state().hasSession;
    const sessionGone = () => hadSession && !context.state().hasSession;
    const shownElsewhere = () => context.state().directory !== folder;
    const camera = context.camera();
    const { caches } = context;

    if (!userReload && caches.listings.holds(camera, folder)) {
      context.dispatch({ type: "revalidating", active: true });
    }
    this.info.folderLoadStarted(folder, this.previousFolder === folder);
    this.previousFolder = folder;
    if (caches.currentCamera) {
      await withinLimit(
        caches.warmUp(folder).catch(() => 0),
        WARM_UP_WAIT_MS,
      );
    }

    const keepFirstPreviews = !userReload;
    try {
      const pagedEntries = paged ? await this.listPages(folder, keepFirstPreviews) : null;
      if (pagedEntries === "gone") return;
      const unpaged = pagedEntries === null;
      const listed = pagedEntries ?? (await context.contents.list(folder));
      if (sessionGone()) return;
      // The user went elsewhere while the camera answered: this folder's entries would land in
      // the other one.
      if (shownElsewhere()) return;
      const succeeded = () =>
        context.dispatch({
          type: "listingSucceeded",
          items: listed,
          observedAt: context.now(),
          complete: true,
          keepFirstPreviews,
        });
      if (unpaged) {
        succeeded();
        this.info.applyStored(listed.map((entry) => entry.path));
      }
      this.reconcile(folder, listed);
      // A paged listing is only marked complete now that every page is in.
      if (!unpaged) succeeded();
      if (userReload) this.notices.onRelisted?.(baseName(folder));
    } catch (failure) {
      if (sessionGone() || shownElsewhere()) return;
      if (restoring) {
        context.dispatch({ type: "listingFailed", reason: "directoryGone", message: "" });
        this.notices.remembered.remember(null);
        this.notices.onDirectoryChange?.(null);
        await this.load(null);
        return;
      }
      const text = listingFailureText(failure);
      context.dispatch({
        type: "listingFailed",
        reason:
          toCommandFailure(failure).kind === "UnknownStorage" ? "storageMissing" : "listFailed",
        message: text,
      });
      this.notices.onListingFailed?.(text);
    }
  }

  /**
   * The folder page by page, newest first; null when it has no pages or paging failed, so that
   * it is listed whole, and "gone" once the user has left it. A page that stays busy fails the
   * load: listing the folder whole would ask the busy camera for every page again. So does a
   * count over the bound of pages.
   */
  private async listPages(
    folder: string,
    keepFirstPreviews: boolean,
  ): Promise<EntryRecord[] | null | "gone"> {
    const { context } = this;
    try {
      const count = await context.contents.number(folder);
      if (count.pages > MOST_PAGES) throw PAGES_OVER_BOUND;
      const gathered: EntryRecord[] = [];
      let pathText = 0;
      for (let page = count.pages; page >= 1; page -= 1) {
        // Once the newest page is shown, the older ones wait their turn behind the previews of
        // what is on screen: a folder of thousands would otherwise show no picture until its
        // every page had come.
        const items = await this.askPage(
          page,
          folder,
          page === count.pages ? {} : { priority: OLDER_PAGES_PRIORITY },
        );
        if (items === "gone" || context.state().directory !== folder) return "gone";
        for (const item of items) pathText += item.path.length;
        if (gathered.length + items.length > MOST_ENTRIES || pathText > MOST_PATH_TEXT) {
          throw new RangeError("the folder passes the listing's bounds");
        }
        if (gathered.length === 0 && page === count.pages) {
          context.dispatch({
            type: "listingSucceeded",
            items,
            observedAt: context.now(),
            complete: false,
            keepFirstPreviews,
          });
        } else {
          context.dispatch({ type: "listingAppended", items, observedAt: context.now() });
        }
        // One by one: a page may hold more entries than a call takes arguments.
        for (const item of items) gathered.push(item);
        this.info.applyStored(items.map((item) => item.path));
      }
      return count.pages > 0 ? gathered : null;
    } catch (failure) {
      if (isCameraBusy(failure) || failure === PAGES_OVER_BOUND) throw failure;
      return null;
    }
  }

  /** One page, asked again after a while each time the camera refuses it as busy. */
  private async askPage(
    page: number,
    folder: string,
    options: { priority?: number },
  ): Promise<EntryRecord[] | "gone"> {
    const { context } = this;
    for (const wait of BUSY_PAGE_WAITS_MS) {
      try {
        return await context.contents.listPage(page, folder, options);
      } catch (failure) {
        if (!isCameraBusy(failure)) throw failure;
      }
      await sleep(wait);
      if (context.state().directory !== folder) return "gone";
    }
    return context.contents.listPage(page, folder, options);
  }

  /** The caches learn what the folder holds: what it no longer lists is forgotten. */
  private reconcile(folder: string, listed: readonly EntryRecord[]): void {
    const { caches, previews } = this.context;
    const camera = this.context.camera();
    caches.listings.store(camera, folder, listed);
    const paths = listed.map((entry) => entry.path);
    const forgotten = caches.forgetUnlisted(folder, paths);
    for (const path of forgotten) previews.forget(path);
    caches.info.forget(forgotten);
    const stored = this.info.storedMetaOf(folder);
    if (camera && stored) void caches.store.reconcile(camera, folder, new Set(paths), stored);
  }
}

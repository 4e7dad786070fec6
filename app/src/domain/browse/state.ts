// The content manager's state: one value, replaced as a whole by named actions.
import { groupKeyOf } from "../content/paths";
import { groupPhotos } from "../content/photo_groups";
import type { CardRecord, DeleteEvent, EntryRecord } from "../content/records";
import {
  applyDeleteEvent,
  beginDelete,
  idleDeleteTask,
  rejectDelete,
  settleDelete,
  type DeleteTask,
} from "../export/delete_task";
import {
  clickSelection,
  mergeEntries,
  selectManyPaths,
  sortEntries,
  type FormatFilter,
  type Selection,
} from "./model";

export type Listing =
  | { kind: "idle" }
  | { kind: "loading"; previous: EntryRecord[] | null }
  | { kind: "failed"; reason: "storageMissing" | "listFailed"; message: string }
  | { kind: "ready"; items: EntryRecord[]; observedAt: number };

export interface BrowseState {
  hasSession: boolean;
  storages: CardRecord[];
  /** A device status has told the storages since the session began, even when there are none. */
  storagesKnown: boolean;
  directory: string | null;
  listing: Listing;
  sizes: ReadonlyMap<string, number>;
  /** Null: asked, and the camera knows no date. */
  dates: ReadonlyMap<string, string | null>;
  listedPaths: ReadonlySet<string>;
  formatFilter: FormatFilter;
  selection: Selection;
  firstPreviewsSettled: boolean;
  listed: boolean;
  revalidating: boolean;
  listingComplete: boolean;
  lastDirectory: string | null;
  listingEpoch: number;
  delete: DeleteTask;
}

export type BrowseAction =
  | { type: "sessionEstablished" }
  /**
   * The same camera and card came back after a drop: the folder stays as it was shown, and the
   * selection when the card is known to be the same.
   */
  | { type: "sessionResumed"; keepSelection: boolean }
  | { type: "sessionLost" }
  | { type: "rootRequested" }
  | { type: "storagesUpdated"; storages: CardRecord[] }
  | {
      type: "listingSucceeded";
      items: readonly EntryRecord[];
      observedAt: number;
      complete: boolean;
      keepFirstPreviews: boolean;
    }
  | { type: "listingAppended"; items: readonly EntryRecord[]; observedAt: number }
  | {
      type: "listingFailed";
      reason: "directoryGone" | "storageMissing" | "listFailed";
      message: string;
    }
  | { type: "enteredDirectory"; directory: string | null; cached: readonly EntryRecord[] | null }
  | { type: "cachesCleared" }
  | { type: "reloadRequested" }
  | { type: "revalidating"; active: boolean }
  | { type: "firstPreviewsSettled" }
  | { type: "sizesLoaded"; entries: readonly { path: string; size?: number | null }[] }
  | { type: "datesLoaded"; entries: readonly { path: string; lastModified?: string | null }[] }
  | { type: "clickPreview"; path: string; meta: boolean; shift: boolean }
  | { type: "selectMany"; paths: readonly string[]; on: boolean }
  | { type: "clearSelection" }
  | { type: "setFormatFilter"; filter: FormatFilter }
  | { type: "deleteBegan"; paths: readonly string[] }
  | { type: "deleteEvent"; event: DeleteEvent }
  | { type: "deleteRejected"; kind: string }
  | { type: "deleteSettled"; paths: readonly string[] };

const EMPTY_MAP = new Map<never, never>();
const EMPTY_SET = new Set<never>();
const NO_SELECTION: Selection = { selected: [], anchor: null };

export function initialBrowseState(remembered: string | null): BrowseState {
  return {
    hasSession: false,
    storages: [],
    storagesKnown: false,
    directory: remembered,
    listing: { kind: "idle" },
    sizes: EMPTY_MAP,
    dates: EMPTY_MAP,
    listedPaths: EMPTY_SET,
    formatFilter: "all",
    selection: NO_SELECTION,
    firstPreviewsSettled: false,
    listed: false,
    revalidating: false,
    listingComplete: true,
    lastDirectory: remembered,
    listingEpoch: 0,
    delete: idleDeleteTask,
  };
}

/**
 * The folder a new session opens on. A reconnect brings its new session while the old one is still
 * held (it is never reported lost), so the folder then shown is the one to return to, not the one
 * noted when a session last ended.
 */
export function folderToRestore(state: BrowseState): string | null {
  return state.hasSession ? state.directory : state.lastDirectory;
}

export function currentItems(state: BrowseState): EntryRecord[] | null {
  if (state.listing.kind === "ready") return state.listing.items;
  if (state.listing.kind === "loading") return state.listing.previous;
  return null;
}

function storageEntries(storages: readonly CardRecord[]): EntryRecord[] {
  return sortEntries(
    storages.map((storage) => ({
      path: storage.path,
      contentClass: "Other",
      isDirectory: true,
      size: null,
      lastModified: null,
    })),
  );
}

function showRoot(state: BrowseState, storages: CardRecord[]): BrowseState {
  // Without a word on the storages yet the root waits; a status that lists none shows that.
  if (storages.length === 0 && !state.storagesKnown) {
    return { ...state, storages, directory: null, listing: { kind: "loading", previous: null } };
  }
  return {
    ...state,
    storages,
    directory: null,
    listing: { kind: "ready", items: storageEntries(storages), observedAt: Date.now() },
    firstPreviewsSettled: true,
    listed: true,
    listingComplete: true,
    revalidating: false,
  };
}

function reset(state: BrowseState): BrowseState {
  return {
    ...state,
    listing: { kind: "idle" },
    sizes: EMPTY_MAP,
    dates: EMPTY_MAP,
    selection: NO_SELECTION,
    firstPreviewsSettled: false,
    listed: false,
    revalidating: false,
    listingComplete: true,
    delete: idleDeleteTask,
  };
}

function keepKeys<V>(map: ReadonlyMap<string, V>, keep: ReadonlySet<string>): Map<string, V> {
  const kept = new Map<string, V>();
  for (const [key, value] of map) if (keep.has(key)) kept.set(key, value);
  return kept;
}

function sameEntries(a: readonly EntryRecord[], b: readonly EntryRecord[]): boolean {
  return (
    a.length === b.length &&
    a.every((entry, index) => {
      const other = b[index]!;
      return (
        entry.path === other.path &&
        entry.contentClass === other.contentClass &&
        entry.isDirectory === other.isDirectory &&
        entry.size === other.size &&
        entry.lastModified === other.lastModified
      );
    })
  );
}

function listingSucceeded(
  state: BrowseState,
  action: Extract<BrowseAction, { type: "listingSucceeded" }>,
): BrowseState {
  const sorted = sortEntries(action.items);
  const partial = !action.complete;
  const prior = currentItems(state);
  const paths = new Set(sorted.map((item) => item.path));
  const flags = {
    listedPaths: partial ? new Set([...state.listedPaths, ...paths]) : paths,
    listed: true,
    revalidating: false,
    listingComplete: !partial,
  };
  if (prior && sameEntries(prior, sorted)) {
    return {
      ...state,
      listing: { kind: "ready", items: prior, observedAt: action.observedAt },
      ...flags,
    };
  }
  let next: BrowseState = {
    ...state,
    listing: { kind: "ready", items: sorted, observedAt: action.observedAt },
    firstPreviewsSettled: state.firstPreviewsSettled && action.keepFirstPreviews,
    ...flags,
  };
  if (!partial) {
    const dates = keepKeys(state.dates, paths);
    // A date of a file that left still dates its photo when a sibling file stays.
    const sources = new Map(
      groupPhotos(sorted).map((group) => [group.key, group.previewSource.path]),
    );
    for (const [path, date] of state.dates) {
      if (paths.has(path)) continue;
      const source = sources.get(groupKeyOf(path));
      if (source !== undefined && !dates.has(source)) dates.set(source, date);
    }
    const selected = state.selection.selected.filter((path) => paths.has(path));
    const anchor =
      state.selection.anchor !== null && paths.has(state.selection.anchor)
        ? state.selection.anchor
        : null;
    next = {
      ...next,
      sizes: keepKeys(state.sizes, paths),
      dates,
      selection:
        selected.length === state.selection.selected.length && anchor === state.selection.anchor
          ? state.selection
          : { selected, anchor },
    };
  }
  return next;
}

function setEntries<V>(
  state: BrowseState,
  map: ReadonlyMap<string, V>,
  entries: readonly [string, V][],
): Map<string, V> | null {
  const items = currentItems(state);
  if (!items) return null;
  const current = new Set(items.map((item) => item.path));
  let next: Map<string, V> | null = null;
  for (const [path, value] of entries) {
    if (!current.has(path) || (map.has(path) && map.get(path) === value)) continue;
    next ??= new Map(map);
    next.set(path, value);
  }
  return next;
}

function reduce(state: BrowseState, action: BrowseAction): BrowseState {
  switch (action.type) {
    case "sessionEstablished": {
      const folder = folderToRestore(state);
      return { ...reset(state), hasSession: true, directory: folder, lastDirectory: folder };
    }
    case "sessionResumed":
      // The listing, its dates and sizes stay, and the selection when kept; the new listing
      // prunes them.
      return {
        ...state,
        hasSession: true,
        lastDirectory: state.directory,
        listed: false,
        delete: idleDeleteTask,
        ...(action.keepSelection ? {} : { selection: NO_SELECTION }),
      };
    case "sessionLost":
      return {
        ...reset(state),
        hasSession: false,
        directory: null,
        storages: [],
        storagesKnown: false,
        lastDirectory: state.directory ?? state.lastDirectory,
      };
    case "rootRequested":
      return showRoot(state, state.storages);
    case "storagesUpdated": {
      const same =
        action.storages.length === state.storages.length &&
        action.storages.every(
          (storage, index) =>
            storage.name === state.storages[index]!.name &&
            storage.path === state.storages[index]!.path,
        );
      if (same && state.storagesKnown && state.directory !== null) return state;
      const known = { ...state, storagesKnown: true };
      if (state.directory === null && state.hasSession) return showRoot(known, action.storages);
      return { ...known, storages: action.storages };
    }
    case "listingSucceeded":
      return listingSucceeded(state, action);
    case "listingAppended": {
      const items = state.listing.kind === "ready" ? state.listing.items : [];
      const incoming = new Map(action.items.map((item) => [item.path, item]));
      const kept = items.filter((item) => !incoming.has(item.path));
      return {
        ...state,
        listing: {
          kind: "ready",
          items: mergeEntries(kept, [...incoming.values()]),
          observedAt: state.listing.kind === "ready" ? state.listing.observedAt : action.observedAt,
        },
        listedPaths: new Set([...state.listedPaths, ...action.items.map((item) => item.path)]),
        listingComplete: false,
      };
    }
    case "listingFailed": {
      const emptied = {
        sizes: EMPTY_MAP,
        dates: EMPTY_MAP,
        listedPaths: EMPTY_SET,
      };
      if (action.reason === "directoryGone") {
        return {
          ...state,
          ...emptied,
          directory: null,
          listing: { kind: "loading", previous: null },
        };
      }
      return {
        ...state,
        ...emptied,
        listing: { kind: "failed", reason: action.reason, message: action.message },
        listed: true,
        revalidating: false,
      };
    }
    case "enteredDirectory":
      return {
        ...state,
        directory: action.directory,
        listing: { kind: "loading", previous: action.cached ? [...action.cached] : null },
        selection: NO_SELECTION,
        sizes: EMPTY_MAP,
        dates: EMPTY_MAP,
        listedPaths: EMPTY_SET,
        firstPreviewsSettled: false,
        listingComplete: action.cached !== null,
      };
    case "cachesCleared":
      return { ...state, sizes: EMPTY_MAP };
    case "reloadRequested": {
      const ready = state.listing.kind === "ready" ? state.listing.items : null;
      const next: BrowseState = { ...state, listing: { kind: "loading", previous: ready } };
      return ready
        ? next
        : {
            ...next,
            sizes: EMPTY_MAP,
            dates: EMPTY_MAP,
            listedPaths: EMPTY_SET,
          };
    }
    case "revalidating":
      return state.revalidating === action.active
        ? state
        : { ...state, revalidating: action.active };
    case "firstPreviewsSettled":
      return state.firstPreviewsSettled ? state : { ...state, firstPreviewsSettled: true };
    case "sizesLoaded": {
      const sizes = setEntries(
        state,
        state.sizes,
        action.entries
          .filter((entry) => typeof entry.size === "number")
          .map((entry) => [entry.path, entry.size as number]),
      );
      return sizes ? { ...state, sizes } : state;
    }
    case "datesLoaded": {
      const dates = setEntries(
        state,
        state.dates,
        action.entries.map((entry) => [
          entry.path,
          typeof entry.lastModified === "string" ? entry.lastModified : null,
        ]),
      );
      return dates ? { ...state, dates } : state;
    }
    case "clickPreview": {
      const selection = clickSelection(
        state.selection,
        groupPhotos(currentItems(state) ?? []),
        action.path,
        action,
      );
      return selection === state.selection ? state : { ...state, selection };
    }
    case "selectMany": {
      const selection = selectManyPaths(
        state.selection,
        currentItems(state) ?? [],
        action.paths,
        action.on,
      );
      return selection === state.selection ? state : { ...state, selection };
    }
    case "clearSelection":
      return state.selection.selected.length === 0 && state.selection.anchor === null
        ? state
        : { ...state, selection: NO_SELECTION };
    case "setFormatFilter":
      return state.formatFilter === action.filter
        ? state
        : { ...state, formatFilter: action.filter };
    case "deleteBegan":
      return { ...state, delete: beginDelete(action.paths) };
    case "deleteEvent":
      return { ...state, delete: applyDeleteEvent(state.delete, action.event) };
    case "deleteRejected":
      return { ...state, delete: rejectDelete(state.delete, action.kind) };
    case "deleteSettled": {
      const next = { ...state, delete: settleDelete(state.delete) };
      if (state.listing.kind !== "ready") return next;
      const gone = new Set(action.paths);
      const items = state.listing.items;
      if (!items.some((item) => gone.has(item.path))) return next;
      return listingSucceeded(next, {
        type: "listingSucceeded",
        items: items.filter((item) => !gone.has(item.path)),
        observedAt: state.listing.observedAt,
        complete: state.listingComplete,
        keepFirstPreviews: true,
      });
    }
  }
}

/** Applies one action; `listingEpoch` grows when a listing or session change dropped a shown path. */
export function browseReducer(state: BrowseState, action: BrowseAction): BrowseState {
  const next = reduce(state, action);
  if (next === state) return state;
  if (next.listing !== state.listing || next.hasSession !== state.hasSession) {
    const before = currentItems(state) ?? [];
    const after = new Set((currentItems(next) ?? []).map((item) => item.path));
    if (before.some((item) => !after.has(item.path))) {
      return { ...next, listingEpoch: state.listingEpoch + 1 };
    }
  }
  return next;
}

// What browsing asks of the previews: the state a tile shows, the request path, the caches and the
// full-size preview, each as far as the content manager and its parts use it. The page's core
// builds the real ones (domain/preview) and hands them to the content manager through
// `BuildPreviews`, so that browsing and the previews never import each other; the type check of
// that hand-off is where a change on either side shows.
import type { EntryInfoRecord, EntryRecord, PhotoGroup } from "./records";

export type UnavailableReason = "cameraHasNone" | "gaveUp" | "unreadable";

/**
 * Why a photo's thumbnail is not being asked for now: the thumbnail budget of this session is
 * spent (until the next session), or the camera refused as busy (asked again once it may be free).
 */
export type HeldReason = "budget" | "busy";

/** What a photo's tile shows. */
export type PreviewState =
  /** Being asked for: from memory, the store or the camera (its request queued or running), or
   * about to be asked again after a failed answer. The one state a tile animates in. */
  | { kind: "loading" }
  /** Not being asked for now; a still placeholder. */
  | { kind: "held"; reason: HeldReason }
  | { kind: "ready"; url: string; rotation: number }
  | { kind: "unavailable"; reason: UnavailableReason };

/**
 * Whether a step of the reveal walk should ask for this photo: one being asked for already, or held
 * back, is asked again by the request path itself.
 */
export function needsFetch(state: PreviewState | undefined): boolean {
  return state === undefined || (state.kind === "unavailable" && state.reason === "gaveUp");
}

export type FullImageKind = "main" | "display";

/** The full-size preview shown, if any. */
export interface FullPreview {
  photoKey: string;
  url: string | null;
  source: { path: string; kind: FullImageKind } | null;
  thumbUrl: string | null;
  /** Quarter turns of that thumbnail, as its tile shows it. */
  thumbRotation: number;
}

/** A file's size and date as the page's database keeps them. */
export interface StoredMeta {
  path: string;
  size: number | null;
  lastModified: string | null;
}

/** A file's size and date as an in-memory cache holds them; a field not known is left out. */
export interface KnownInfo {
  size?: number | null;
  lastModified?: string | null;
}

/** The content manager as the previews see it. */
export interface PreviewsHost {
  listingEpoch(): number;
  directory(): string | null;
  loadEntryInfo(paths: readonly string[]): void;
  /** The photos of the shown folder, as the full-size preview steps through them. */
  photos(): readonly PhotoGroup[];
  /** Something the screen reads (a preview, the pause flag, the full preview) changed. */
  changed(): void;
}

/** The request path of the thumbnails. */
export interface PreviewsPort {
  readonly previewsPaused: "budget" | null;
  states(): ReadonlyMap<string, PreviewState>;
  stateOf(path: string): PreviewState | undefined;
  isSettled(path: string): boolean;
  resetBudget(): void;
  clear(): void;
  keep(paths: ReadonlySet<string>): void;
  forget(path: string): void;
  setScreenful(tiles: number): void;
  rest(resting: boolean): void;
  ensurePreviews(paths: readonly string[], options?: { awaitSettle?: boolean }): Promise<void>;
}

/** What the page remembers of the camera's pictures, files and listings. */
export interface PreviewCachesPort {
  readonly currentCamera: string | null;
  readonly memory: {
    thumbnailOf(path: string): { url: string; rotation: number } | null;
    infoOf(path: string): KnownInfo | null;
  };
  readonly listings: {
    lookup(camera: string | null, folder: string): EntryRecord[] | null;
    holds(camera: string | null, folder: string): boolean;
    store(camera: string | null, folder: string, entries: readonly EntryRecord[]): void;
    drop(camera: string | null, folder: string): void;
    clear(): void;
  };
  readonly info: {
    put(answers: readonly ({ path: string } & KnownInfo)[]): void;
    get(path: string): KnownInfo | undefined;
    has(path: string): boolean;
    forget(paths: Iterable<string>): void;
    clear(): void;
  };
  readonly store: {
    reconcile(
      udn: string,
      folder: string,
      listed: ReadonlySet<string>,
      storedMeta: readonly StoredMeta[],
    ): Promise<void>;
  };
  setCurrentCamera(udn: string): void;
  clearMemory(): void;
  /** Empties every cache; answers the bytes freed in the database. */
  clearAll(): Promise<number>;
  storeEntryInfo(answers: readonly EntryInfoRecord[]): void;
  forgetPath(path: string): void;
  forgetUnlisted(folder: string, listed: readonly string[]): string[];
  forgetUnder(folder: string): string[];
  warmUp(folder: string): Promise<number>;
  storedMetaOf(folder: string): Promise<StoredMeta[]>;
}

export interface FullPreviewPort {
  readonly current: FullPreview | null;
  close(): void;
}

export interface PreviewParts {
  previews: PreviewsPort;
  caches: PreviewCachesPort;
  fullPreview: FullPreviewPort;
}

/** Builds the previews of one content manager, which hosts them. */
export type BuildPreviews = (host: PreviewsHost) => PreviewParts;

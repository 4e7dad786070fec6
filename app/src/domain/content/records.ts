// The page's own records of a card's contents, as browsing and the previews both read them. The
// command adapter answers with records of the same shape; the contents port below is where the two
// meet, so a change on either side fails the type check there rather than deep in a screen.

export type ContentClass = "Photo" | "Video" | "Audio" | "Other";

/** One file or folder of a listing. */
export interface EntryRecord {
  path: string;
  contentClass: ContentClass;
  isDirectory: boolean;
  size: number | null;
  /** The camera's date text, as the camera writes it. */
  lastModified: string | null;
}

/** What a file's information request adds to its listing entry. */
export interface EntryInfoRecord {
  path: string;
  size: number | null;
  lastModified: string | null;
  /** Seconds, for a video. */
  playtime: number | null;
}

/** How many entries a folder holds and over how many listing pages. */
export interface EntryCount {
  contents: number;
  pages: number;
}

/** A decoded thumbnail or full-size image. Whoever drops one revokes its URL. */
export interface PreviewImage {
  url: string;
  /** Quarter turns, 0 to 3. */
  rotation: number;
  blob: Blob;
}

/** The files that share a folder and a name without extension: one photo. */
export interface PhotoGroup {
  key: string;
  files: EntryRecord[];
  /** The file whose thumbnail stands for the photo. */
  previewSource: EntryRecord;
}

export type DeleteOutcome =
  | "Deleted"
  | "AlreadyGone"
  | "Protected"
  | "StorageUnavailable"
  | "Busy"
  | "Interrupted"
  | "Cancelled"
  | "Failed";

/** The progress of deleting files on the camera, as the back end reports it. */
export type DeleteEvent =
  | { event: "started"; data: { total: number } }
  | {
      event: "fileDone";
      data: { done: number; total: number; path: string; outcome: DeleteOutcome };
    }
  | { event: "finished"; data: { summary: DeleteSummary } };

export interface DeleteSummary {
  total: number;
  deleted: number;
  alreadyGone: number;
  protected: number;
  storageUnavailable: number;
  busy: number;
  interrupted: number;
  cancelled: number;
  failed: number;
}

/** One of the camera's cards, as browsing lists it at the root and tells one card from another. */
export interface CardRecord {
  name: string;
  path: string;
  readWrite: boolean;
  maxSize: number | null;
  spaceSize: number | null;
  contentsNumber: number | null;
  isCameraCurrent: boolean;
  /** The card this page browses (the back end's selected storage). */
  isViewed: boolean;
}

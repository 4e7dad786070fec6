// The command adapter's records and queued service that browsing reads.
import type { QueuedContents } from "../request_queue";

export type {
  EntryCount,
  EntryInfoRecord,
  EntryRecord,
  PreviewImage,
  StorageRecord,
} from "../../adapters/commands";

/** What the content manager and the preview pipeline use of the queued contents service. */
export type ContentsPort = Pick<
  QueuedContents,
  | "list"
  | "number"
  | "listPage"
  | "info"
  | "thumbnailBatch"
  | "fullImage"
  | "deleteContents"
  | "cancelDelete"
>;

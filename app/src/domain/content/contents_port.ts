// What browsing and the previews ask of the camera's contents, in the domain's records. The queued
// contents service that the page's core makes is handed in as this port; the members are
// properties, not methods, so that their parameters are checked strictly at that hand-off.
import type { BatchOptions, BatchResult, RunOptions } from "../request_queue";
import type {
  DeleteEvent,
  EntryCount,
  EntryInfoRecord,
  EntryRecord,
  PreviewImage,
} from "./records";

export type ImageKind = "main" | "display";

export interface ContentsPort {
  list: (directory?: string) => Promise<EntryRecord[]>;
  number: (directory?: string) => Promise<EntryCount>;
  listPage: (page: number, directory?: string, options?: RunOptions) => Promise<EntryRecord[]>;
  info: (paths: readonly string[]) => Promise<EntryInfoRecord[]>;
  thumbnailBatch: (
    paths: readonly string[],
    options?: BatchOptions,
  ) => Promise<BatchResult<string, PreviewImage>>;
  fullImage: (path: string, kind: ImageKind) => Promise<PreviewImage | null>;
  deleteContents: (
    paths: readonly string[],
    onEvent: (event: DeleteEvent) => void,
  ) => Promise<void>;
  cancelDelete: () => Promise<void>;
}

// The page's own copies of what the back end's commands answer and send: plain data, made from a
// reply by mappers.ts and nothing else.

/** A reply's object before it is mapped. */
export type Json = Record<string, unknown>;

export interface CameraRecord {
  udn: string;
  friendlyName: string;
  modelName: string;
  serialNumber: string;
  nickname: string | null;
  accessUrl: string;
}

export interface StorageRecord {
  name: string;
  path: string;
  readWrite: boolean;
  maxSize: number | null;
  spaceSize: number | null;
  contentsNumber: number | null;
  isCameraCurrent: boolean;
  /** The storage this page browses (the back end's selected storage). */
  isViewed: boolean;
}

export type BatteryLevel =
  | "low"
  | "quarter"
  | "half"
  | "high"
  | "full"
  | "unknown"
  | "charge"
  | "chargestop"
  | "chargecomp"
  | "none";

export interface Battery {
  name: string | null;
  level: BatteryLevel | null;
  quality: string | null;
}

export interface DeviceStatusRecord {
  camera: CameraRecord;
  firmwareVersion: string;
  serialNumber: string;
  battery: Battery | null;
  storages: StorageRecord[];
  currentStorage: string | null;
  viewedStorage: string | null;
}

export interface CameraChanges {
  battery?: Battery;
  storages?: StorageRecord[];
  currentStorage?: string;
  added: string[];
  deleted: string[];
  updated: string[];
}

export type ContentClass = "Photo" | "Video" | "Audio" | "Other";

export interface EntryRecord {
  path: string;
  contentClass: ContentClass;
  isDirectory: boolean;
  size: number | null;
  lastModified: string | null;
}

export interface EntryInfoRecord {
  path: string;
  size: number | null;
  lastModified: string | null;
  playtime: number | null;
}

export interface EntryCount {
  contents: number;
  pages: number;
}

/** Whoever drops one revokes its URL. */
export interface PreviewImage {
  url: string;
  /** Quarter turns, 0 to 3. */
  rotation: number;
  blob: Blob;
}

export type FileOutcome = "Succeeded" | "Failed" | "Skipped" | "Cancelled";
export type FailureReason =
  | "ConnectionLost"
  | "DeviceBusy"
  | "NotFound"
  | "IntegrityMismatch"
  | "DiskFull"
  | "TargetUnwritable"
  | "PublishFailed"
  | "ConflictSkipped"
  | "Other";

export interface FileRecord {
  path: string;
  outcome: FileOutcome;
  failureReason: FailureReason | null;
  verified: boolean;
  bytesTransferred: number;
}

export interface JobSnapshot {
  jobId: string;
  attempts: number;
  phase: string;
  succeeded: number;
  total: number;
  unfinished: number;
  resumable: number;
  results: FileRecord[];
}

export interface ExportSummary {
  succeeded: number;
  failed: number;
  skipped: number;
  cancelled: number;
}

export type ExportEvent =
  | { event: "started"; data: { jobId: string; total: number } }
  | {
      event: "progress";
      data: {
        jobId: string;
        completed: number;
        total: number;
        currentFile: string;
        bytesTransferred: number;
        fileBytes: number;
      };
    }
  | { event: "conflict"; data: { jobId: string; cameraFileName: string; targetPath: string } }
  | { event: "fileDone"; data: { jobId: string; result: FileRecord } }
  | {
      event: "finished";
      data: { jobId: string; state: string; summary: ExportSummary; job: JobSnapshot };
    };

export type DeleteOutcome =
  | "Deleted"
  | "AlreadyGone"
  | "Protected"
  | "StorageUnavailable"
  | "Busy"
  | "Interrupted"
  | "Cancelled"
  | "Failed";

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

export type DeleteEvent =
  | { event: "started"; data: { total: number } }
  | {
      event: "fileDone";
      data: { done: number; total: number; path: string; outcome: DeleteOutcome };
    }
  | { event: "finished"; data: { summary: DeleteSummary } };

export interface CodecStatus {
  platform: string;
  canDecodeHeif: boolean;
  heifInstalled: boolean | null;
  hevcInstalled: boolean | null;
}

export interface DonateOptions {
  share: boolean;
  save: "photos" | "downloads" | null;
}

export interface SaveOutcome {
  cancelled: boolean;
  path: string | null;
}

export type ExportTargetArg =
  { kind: "path"; path: string } | { kind: "tree"; uri: string; name: string };

export interface ExportRequest {
  target: ExportTargetArg;
  paths: string[];
}

export interface QuitRequest {
  runningJobs: number;
  unfinishedFiles: number;
}

/** The cache counters that the diagnostic report carries (preview caches). */
export type CacheCounters = unknown;

// Replies and channel messages become the page's records here: each mapper copies the fields the
// page knows, in the form it expects, and fills what a reply leaves out.
import type {
  Json,
  Battery,
  CameraChanges,
  CameraRecord,
  CodecStatus,
  ContentClass,
  DeleteEvent,
  DeleteSummary,
  DeviceStatusRecord,
  DonateOptions,
  EntryInfoRecord,
  EntryRecord,
  ExportEvent,
  FileRecord,
  JobSnapshot,
  QuitRequest,
  SaveOutcome,
  StorageRecord,
} from "./records";

/** Copies exactly `keys` of `source`; a key absent from it stays absent. */
function copyFields<T>(source: unknown, keys: readonly string[]): T {
  const from = (source ?? {}) as Json;
  const copy: Json = {};
  for (const key of keys) if (key in from) copy[key] = from[key];
  return copy as T;
}

const cameraKeys = ["udn", "friendlyName", "modelName", "serialNumber", "nickname", "accessUrl"];

export function toCamera(dto: unknown): CameraRecord {
  const camera = copyFields<CameraRecord>(dto, cameraKeys);
  if (camera.nickname === undefined) camera.nickname = null;
  return camera;
}

export function toStorage(dto: unknown): StorageRecord {
  const storage = copyFields<StorageRecord>(dto, [
    "name",
    "path",
    "readWrite",
    "maxSize",
    "spaceSize",
    "contentsNumber",
    "isCameraCurrent",
  ]);
  const from = (dto ?? {}) as Json;
  if ("isSelected" in from) storage.isViewed = from.isSelected as boolean;
  return storage;
}

const toStorages = (list: unknown) => (Array.isArray(list) ? list.map(toStorage) : []);

export function toDeviceStatus(dto: unknown): DeviceStatusRecord {
  const from = (dto ?? {}) as Json;
  const status = copyFields<DeviceStatusRecord>(from, [
    "firmwareVersion",
    "serialNumber",
    "currentStorage",
  ]);
  status.camera = toCamera(from.camera);
  status.battery = (from.battery as Battery | null | undefined) ?? null;
  status.storages = toStorages(from.storages);
  if ("selectedStorage" in from) status.viewedStorage = from.selectedStorage as string | null;
  return status;
}

const paths = (list: unknown) => (Array.isArray(list) ? (list as string[]).slice() : []);

export function toCameraChanges(dto: unknown): CameraChanges | null {
  const from = (dto ?? {}) as Json;
  if (from.supported !== true) return null;
  const changes: CameraChanges = {
    added: paths(from.added),
    deleted: paths(from.deleted),
    updated: paths(from.updated),
  };
  if (from.battery != null) changes.battery = from.battery as Battery;
  if (from.storages != null) changes.storages = toStorages(from.storages);
  if (from.currentStorage != null) changes.currentStorage = from.currentStorage as string;
  return changes;
}

export function toEntry(dto: unknown): EntryRecord {
  const from = (dto ?? {}) as Json;
  const entry = copyFields<EntryRecord>(from, ["path", "isDirectory", "size", "lastModified"]);
  if ("mediaType" in from)
    entry.contentClass = (
      from.mediaType === "Directory" ? "Other" : from.mediaType
    ) as ContentClass;
  return entry;
}

export const toEntries = (list: unknown) => (Array.isArray(list) ? list.map(toEntry) : []);

export const toEntryInfo = (dto: unknown) =>
  copyFields<EntryInfoRecord>(dto, ["path", "size", "lastModified", "playtime"]);

const fileRecordKeys = ["path", "outcome", "failureReason", "verified", "bytesTransferred"];
export const toFileRecord = (dto: unknown) => copyFields<FileRecord>(dto, fileRecordKeys);

export function toJobSnapshot(dto: unknown): JobSnapshot {
  const job = copyFields<JobSnapshot>(dto, [
    "jobId",
    "attempts",
    "phase",
    "succeeded",
    "total",
    "unfinished",
    "resumable",
  ]);
  const results = ((dto ?? {}) as Json).results;
  job.results = Array.isArray(results) ? results.map(toFileRecord) : [];
  return job;
}

const deleteSummaryKeys = [
  "total",
  "deleted",
  "alreadyGone",
  "protected",
  "storageUnavailable",
  "busy",
  "interrupted",
  "cancelled",
  "failed",
];
export const toDeleteSummary = (dto: unknown) => copyFields<DeleteSummary>(dto, deleteSummaryKeys);

export function toCodecStatus(dto: unknown): CodecStatus {
  const from = (dto ?? {}) as Json;
  const flag = (value: unknown) => (typeof value === "boolean" ? value : null);
  return {
    platform: from.platform as string,
    canDecodeHeif: from.canDecodeHeif === true,
    heifInstalled: flag(from.heifInstalled),
    hevcInstalled: flag(from.hevcInstalled),
  };
}

export function toDonateOptions(dto: unknown): DonateOptions {
  const from = (dto ?? {}) as Json;
  const save = from.save === "photos" || from.save === "downloads" ? from.save : null;
  return { share: from.share === true, save };
}

export function toSaveOutcome(dto: unknown): SaveOutcome {
  const from = (dto ?? {}) as Json;
  return { cancelled: from.cancelled === true, path: (from.path as string | undefined) ?? null };
}

/** Channel messages may come as parsed values or as their JSON text. */
function message(raw: unknown): Json {
  if (typeof raw === "string") {
    try {
      return JSON.parse(raw) as Json;
    } catch {
      return {};
    }
  }
  return (raw ?? {}) as Json;
}

const exportData: Record<string, readonly string[]> = {
  started: ["jobId", "total"],
  progress: ["jobId", "completed", "total", "currentFile", "bytesTransferred", "fileBytes"],
  conflict: ["jobId", "cameraFileName", "targetPath"],
  fileDone: ["jobId"],
  finished: ["jobId", "state", "summary"],
};

/** Null for a message of no known kind. */
export function toExportEvent(raw: unknown): ExportEvent | null {
  const { event, data } = message(raw);
  if (typeof event !== "string" || !Object.hasOwn(exportData, event)) return null;
  const copy = copyFields<Json>(data, exportData[event]!);
  const from = (data ?? {}) as Json;
  if (event === "fileDone") copy.result = toFileRecord(from.result);
  if (event === "finished") copy.job = toJobSnapshot(from.job);
  return { event, data: copy } as ExportEvent;
}

const deleteData: Record<string, readonly string[]> = {
  started: ["total"],
  fileDone: ["done", "total", "path", "outcome"],
  finished: [],
};

export function toDeleteEvent(raw: unknown): DeleteEvent | null {
  const { event, data } = message(raw);
  if (typeof event !== "string" || !Object.hasOwn(deleteData, event)) return null;
  const copy = copyFields<Json>(data, deleteData[event]!);
  if (event === "finished") copy.summary = toDeleteSummary(((data ?? {}) as Json).summary);
  return { event, data: copy } as DeleteEvent;
}

/** Counts of a quit request; anything unreadable asks as if one round were running. */
export function toQuitRequest(payload: unknown): QuitRequest {
  const count = (value: unknown) =>
    typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
  if (typeof payload === "object" && payload !== null) {
    const from = payload as Json;
    return { runningJobs: count(from.runningJobs), unfinishedFiles: count(from.unfinishedFiles) };
  }
  if (typeof payload === "number") return { runningJobs: count(payload) || 1, unfinishedFiles: 0 };
  return { runningJobs: 1, unfinishedFiles: 0 };
}

// The page's only road to the back end's commands: five small services whose operations each call
// one command, turn its reply into the page's own records, decode image frames and translate the
// messages of a call's channel. Camera and contents operations are reached through the camera
// request queue (domain/request_queue.ts), never directly.
import * as shell from "./shell";

export {
  failureNotice,
  failureText,
  isCameraNotFound,
  isConnectionFailure,
  toCommandFailure,
  type CommandFailure,
} from "../domain/failure";

// ---- Records -----------------------------------------------------------------------------------

type Json = Record<string, unknown>;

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

export type PersistAnswer = "granted" | "denied" | "failed" | "unsupported";

/** The cache counters that the diagnostic report carries (preview caches). */
export type CacheCounters = unknown;

// ---- Mappers -----------------------------------------------------------------------------------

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

const toEntries = (list: unknown) => (Array.isArray(list) ? list.map(toEntry) : []);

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

// ---- Image frames ------------------------------------------------------------------------------

const MAX_HEADER = 512;

export type FrameSource = "thumbnail" | "full";

const frameTexts = {
  thumbnail: { short: "缩略图响应太短，读不出帧头", bad: "缩略图响应帧不合法" },
  full: { short: "大图响应太短，读不出帧头", bad: "大图响应帧不合法" },
};

/** Reads a 4-byte big-endian header length, a JSON header of `mime` and `rotation`, the image. */
export function decodeFrame(reply: unknown, source: FrameSource): PreviewImage {
  const bytes =
    reply instanceof Uint8Array
      ? reply
      : reply instanceof ArrayBuffer
        ? new Uint8Array(reply)
        : ArrayBuffer.isView(reply)
          ? new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength)
          : Uint8Array.from(reply as ArrayLike<number>);
  if (bytes.length < 4) throw new Error(frameTexts[source].short);
  const length = new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0, false);
  if (length === 0 || length > MAX_HEADER || 4 + length > bytes.length)
    throw new Error(frameTexts[source].bad);
  const header = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length))) as Json | null;
  const mime = typeof header?.mime === "string" ? header.mime : "image/jpeg";
  const rotation = typeof header?.rotation === "number" ? header.rotation & 3 : 0;
  const blob = new Blob([bytes.slice(4 + length)], { type: mime });
  return { url: URL.createObjectURL(blob), rotation, blob };
}

// ---- Services ----------------------------------------------------------------------------------

/** Leaves out arguments whose value is absent. */
function args(values: Json): Json {
  const present: Json = {};
  for (const [key, value] of Object.entries(values)) if (value !== undefined) present[key] = value;
  return present;
}

export interface DiscoverOptions {
  timeoutMs?: number;
  address?: string;
}

export const cameraService = {
  discover: async (options: DiscoverOptions = {}) =>
    (
      (await shell.invoke<unknown[]>(
        "discover_cameras",
        args({ timeoutMs: options.timeoutMs, address: options.address }),
      )) ?? []
    ).map(toCamera),
  connect: async (udn: string, address?: string) =>
    toDeviceStatus(await shell.invoke("connect_camera", args({ udn, address }))),
  disconnect: async () => {
    await shell.invoke("disconnect_camera");
  },
  status: async () => toDeviceStatus(await shell.invoke("get_device_status")),
  pollEvents: async () => toCameraChanges(await shell.invoke("poll_events")),
  watchEvents: async (holdMs?: number) =>
    toCameraChanges(await shell.invoke("watch_events", { holdMs: holdMs ?? null })),
  canAutoDiscover: async () =>
    ((await shell.invoke<Json>("discovery_capabilities")) ?? {}).auto as boolean,
  selectStorage: async (name: string) =>
    toDeviceStatus(await shell.invoke("select_storage", { name })),
};
export type CameraService = typeof cameraService;

export type ImageKind = "main" | "display";

/** A channel that hands on the messages `convert` understands and drops the others. */
function eventChannel<Message>(
  convert: (raw: unknown) => Message | null,
  onEvent: (event: Message) => void,
) {
  return shell.createChannel((raw) => {
    const event = convert(raw);
    if (event) onEvent(event);
  });
}

const thumbnail = async (path: string) =>
  decodeFrame(await shell.invokeBytes("get_thumbnail", { path }), "thumbnail");

export const contentsService = {
  list: async (directory?: string) =>
    toEntries(await shell.invoke("list_contents", args({ directory }))),
  number: async (directory?: string) => {
    const reply = ((await shell.invoke<Json>("contents_number", args({ directory }))) ??
      {}) as Json;
    return { contents: reply.contentsNumber, pages: reply.pageNumber } as EntryCount;
  },
  listPage: async (page: number, directory?: string) =>
    toEntries(await shell.invoke("list_contents_page", args({ directory, page }))),
  info: async (list: readonly string[]) =>
    ((await shell.invoke<unknown[]>("load_content_info", { paths: [...list] })) ?? []).map(
      toEntryInfo,
    ),
  thumbnail,
  fullImage: async (path: string, kind: ImageKind): Promise<PreviewImage | null> => {
    let reply: Uint8Array;
    try {
      reply = await shell.invokeBytes("get_full_image", { path, kind });
    } catch (failure) {
      const failureKind = (failure as { kind?: unknown } | null)?.kind;
      if (failureKind === "NoPreview" || failureKind === "NoThumbnail") return null;
      throw failure;
    }
    return decodeFrame(reply, "full");
  },
  deleteContents: async (list: readonly string[], onEvent: (event: DeleteEvent) => void) => {
    const channel = eventChannel(toDeleteEvent, onEvent);
    await shell.invoke("delete_contents", { paths: [...list], onEvent: channel });
  },
  cancelDelete: async () => {
    await shell.invoke("cancel_delete");
  },
};
export type ContentsService = typeof contentsService;

const exportChannel = (onEvent: (event: ExportEvent) => void) =>
  eventChannel(toExportEvent, onEvent);

const jobIdOf = (reply: unknown) => ((reply ?? {}) as Json).jobId as string;

export const exportService = {
  start: async (request: ExportRequest, onEvent: (event: ExportEvent) => void) =>
    jobIdOf(
      await shell.invoke("start_export", {
        request: { target: request.target, paths: [...request.paths] },
        onEvent: exportChannel(onEvent),
      }),
    ),
  retry: async (jobId: string, onEvent: (event: ExportEvent) => void) =>
    jobIdOf(await shell.invoke("retry_job", { jobId, onEvent: exportChannel(onEvent) })),
  resume: async (jobId: string, onEvent: (event: ExportEvent) => void) =>
    jobIdOf(await shell.invoke("resume_job", { jobId, onEvent: exportChannel(onEvent) })),
  cancel: async (jobId: string) => {
    await shell.invoke("cancel_export", { jobId });
  },
  discard: async (jobId: string) => {
    await shell.invoke("discard_job", { jobId });
  },
  resolveConflict: async (
    jobId: string,
    decision: "overwrite" | "skip" | "cancel",
    applyToAll: boolean,
  ) => {
    await shell.invoke("resolve_conflict", { jobId, decision, applyToAll });
  },
  results: async (jobId: string) =>
    ((await shell.invoke<unknown[]>("get_export_results", { jobId })) ?? []).map(toFileRecord),
};
export type ExportService = typeof exportService;

// The web view is asked once; everyone who asks meanwhile or later shares that answer.
let persistRequest: Promise<PersistAnswer> | null = null;
let persistAnswer: PersistAnswer | undefined;

export function requestPersistentStorage(): Promise<PersistAnswer> {
  persistRequest ??= (async (): Promise<PersistAnswer> => {
    const storage = globalThis.navigator?.storage;
    if (typeof storage?.persist !== "function") return "unsupported";
    try {
      return (await storage.persist()) ? "granted" : "denied";
    } catch {
      return "failed";
    }
  })().then((answer) => (persistAnswer = answer));
  return persistRequest;
}

/** The answer, or undefined while none has come. */
export const persistentStorageAnswer = () => persistAnswer;

/** For tests: forget the answer so that the next request asks again. */
export function resetPersistentStorageForTests() {
  persistRequest = null;
  persistAnswer = undefined;
}

export const appService = {
  onQuitRequested: (handler: (request: QuitRequest) => void): (() => void) => {
    let stop: (() => void) | null = null;
    let stopped = false;
    shell
      .listen("quit://requested", (payload) => handler(toQuitRequest(payload)))
      .then(
        (unlisten) => (stopped ? unlisten() : (stop = unlisten)),
        () => {},
      );
    return () => {
      stopped = true;
      stop?.();
    };
  },
  quit: async () => {
    await shell.invoke("quit_app");
  },
  previewCodecStatus: async () => toCodecStatus(await shell.invoke("preview_codec_status")),
  openCodecPage: async (component: "heif" | "hevc" | "hevc-oem", channel: "web" | "store") => {
    await shell.invoke("open_codec_page", { component, channel });
  },
  appVersion: async () => {
    try {
      const version = await shell.appVersion();
      return typeof version === "string" ? version : "";
    } catch {
      return "";
    }
  },
  saveDiagnosticReport: (cache: CacheCounters) =>
    shell.invoke<unknown>(
      "save_diagnostic_report",
      args({ cache, storagePersisted: persistentStorageAnswer() }),
    ),
  saveLogFile: () => shell.invoke<unknown>("save_log_file"),
  donateCapabilities: async () => toDonateOptions(await shell.invoke("donate_capabilities")),
  shareDonateCode: async (theme: "light" | "dark") =>
    toSaveOutcome(await shell.invoke("share_donate_code", { theme })),
  saveDonateCode: async (theme: "light" | "dark") =>
    toSaveOutcome(await shell.invoke("save_donate_code", { theme })),
};
export type AppService = typeof appService;

/** The export folder: a tree target where the platform offers one, else the native dialog. */
export async function pick(title: string): Promise<ExportTargetArg | null> {
  let reply: Json;
  try {
    reply = ((await shell.invoke<Json>("pick_export_directory")) ?? {}) as Json;
  } catch {
    reply = { available: false };
  }
  if (reply.available === true) {
    const picked = reply.picked as { uri?: unknown; name?: unknown } | null | undefined;
    if (picked && typeof picked.uri === "string" && picked.uri !== "")
      return { kind: "tree", uri: picked.uri, name: picked.name as string };
    return null;
  }
  const path = await shell.chooseFolder(title);
  return typeof path === "string" && path !== "" ? { kind: "path", path } : null;
}

// The page's only road to the back end's commands: five small services whose operations each call
// one command and turn its reply into the page's own records. Camera and contents operations are
// reached through the camera request queue (domain/request_queue.ts), never directly.
import * as shell from "../shell";
import type { PersistAnswer } from "../storage_persistence";
import { decodeFrame } from "./frames";
import {
  toCamera,
  toDeviceStatus,
  toCameraChanges,
  toEntries,
  toEntryInfo,
  toFileRecord,
  toCodecStatus,
  toDonateOptions,
  toSaveOutcome,
  toExportEvent,
  toDeleteEvent,
  toQuitRequest,
} from "./mappers";
import type {
  Json,
  EntryCount,
  PreviewImage,
  ExportEvent,
  DeleteEvent,
  ExportTargetArg,
  ExportRequest,
  QuitRequest,
  CacheCounters,
} from "./records";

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
  /** `storagePersisted` is the web view's answer on keeping the page's data, once it came. */
  saveDiagnosticReport: (cache: CacheCounters, storagePersisted?: PersistAnswer) =>
    shell.invoke<unknown>("save_diagnostic_report", args({ cache, storagePersisted })),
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

import { afterEach, describe, expect, test, vi } from "vitest";
import { appService, cameraService, contentsService, exportService, pick } from "./services";

afterEach(() => vi.unstubAllGlobals());

function fakeHost(replies: Record<string, (args: Record<string, unknown>) => unknown>) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const channels: ((message: unknown) => void)[] = [];
  const answer = async (name: string, args?: Record<string, unknown>) => {
    calls.push([name, args]);
    const reply = replies[name];
    if (!reply) throw new Error(`unexpected ${name}`);
    return reply(args ?? {});
  };
  vi.stubGlobal("__ORVI_HOST__", {
    invoke: answer,
    invokeBytes: answer,
    operate: answer,
    channel: (onMessage: (message: unknown) => void) => ({ $channel: channels.push(onMessage) }),
    listen: async () => () => {},
  });
  return { calls, channels };
}

const reject = (kind: string) => () => Promise.reject({ kind, message: `${kind} from back end` });

describe("services", () => {
  test("fullImage turns NoPreview and NoThumbnail into no image and passes other failures on", async () => {
    fakeHost({ get_full_image: ({ path }) => reject(path as string)() });
    await expect(contentsService.fullImage("NoPreview", "main")).resolves.toBeNull();
    await expect(contentsService.fullImage("NoThumbnail", "display")).resolves.toBeNull();
    await expect(contentsService.fullImage("PreviewFailed", "main")).rejects.toMatchObject({
      kind: "PreviewFailed",
    });
  });

  test("thumbnail passes NoThumbnail on", async () => {
    fakeHost({ get_thumbnail: reject("NoThumbnail") });
    await expect(contentsService.thumbnail("/a.cr3")).rejects.toMatchObject({
      kind: "NoThumbnail",
    });
  });

  test("arguments that are absent are left out; the root listing sends no directory", async () => {
    const { calls } = fakeHost({
      list_contents: () => [],
      discover_cameras: () => [],
      watch_events: () => ({ supported: false }),
    });
    await contentsService.list();
    await cameraService.discover({ timeoutMs: 1500 });
    await cameraService.watchEvents();
    expect(calls).toEqual([
      ["list_contents", {}],
      ["discover_cameras", { timeoutMs: 1500 }],
      ["watch_events", { holdMs: null }],
    ]);
  });

  test("status replies become records with the viewed storage and no extra fields", async () => {
    const storage = {
      name: "CF1",
      path: "/ccapi/ver110/contents/cfex",
      readWrite: true,
      maxSize: 100,
      spaceSize: 40,
      contentsNumber: null,
      isCameraCurrent: true,
      isSelected: false,
      extra: 1,
    };
    fakeHost({
      get_device_status: () => ({
        camera: {
          udn: "u",
          friendlyName: "F",
          modelName: "M",
          serialNumber: "S",
          accessUrl: "http://x",
        },
        firmwareVersion: "1.0",
        serialNumber: "S",
        battery: null,
        storages: [storage],
        currentStorage: "CF1",
        selectedStorage: "CF1",
      }),
    });
    const status = await cameraService.status();
    expect(status).toEqual({
      camera: {
        udn: "u",
        friendlyName: "F",
        modelName: "M",
        serialNumber: "S",
        nickname: null,
        accessUrl: "http://x",
      },
      firmwareVersion: "1.0",
      serialNumber: "S",
      battery: null,
      storages: [
        {
          name: "CF1",
          path: "/ccapi/ver110/contents/cfex",
          readWrite: true,
          maxSize: 100,
          spaceSize: 40,
          contentsNumber: null,
          isCameraCurrent: true,
          isViewed: false,
        },
      ],
      currentStorage: "CF1",
      viewedStorage: "CF1",
    });
  });

  test("a delete's channel messages reach the handler as the page's copies", async () => {
    const { channels } = fakeHost({ delete_contents: () => null });
    const seen: unknown[] = [];
    const paths = ["/a.jpg"];
    await contentsService.deleteContents(paths, (event) => seen.push(event));
    channels[0]!({ event: "started", data: { total: 1 } });
    channels[0]!(
      JSON.stringify({
        event: "fileDone",
        data: { done: 1, total: 1, path: "/a.jpg", outcome: "Deleted" },
      }),
    );
    channels[0]!({ event: "mystery", data: {} });
    expect(seen).toEqual([
      { event: "started", data: { total: 1 } },
      { event: "fileDone", data: { done: 1, total: 1, path: "/a.jpg", outcome: "Deleted" } },
    ]);
  });

  test("an export sends the request without a conflict policy and maps its events", async () => {
    const { calls, channels } = fakeHost({ start_export: () => ({ jobId: "j1" }) });
    const seen: unknown[] = [];
    const jobId = await exportService.start(
      { target: { kind: "path", path: "C:\\out" }, paths: ["/a", "/a"] },
      (event) => seen.push(event),
    );
    expect(jobId).toBe("j1");
    expect(calls[0]![1]).toEqual({
      request: { target: { kind: "path", path: "C:\\out" }, paths: ["/a", "/a"] },
      onEvent: { $channel: 1 },
    });
    const record = {
      path: "/a",
      outcome: "Failed",
      failureReason: "ConnectionLost",
      verified: false,
      bytesTransferred: 3,
    };
    const finished = {
      event: "finished",
      data: {
        jobId: "j1",
        state: "Completed",
        summary: { succeeded: 0, failed: 1, skipped: 0, cancelled: 0 },
        job: {
          jobId: "j1",
          attempts: 1,
          phase: "Stopped",
          succeeded: 0,
          total: 1,
          unfinished: 1,
          resumable: 1,
          results: [record],
        },
      },
    };
    channels[0]!({ event: "fileDone", data: { jobId: "j1", result: { ...record, extra: true } } });
    channels[0]!(structuredClone(finished));
    expect(seen).toEqual([{ event: "fileDone", data: { jobId: "j1", result: record } }, finished]);
  });

  test("the version query never fails", async () => {
    fakeHost({ "app.version": () => Promise.reject("no shell") });
    await expect(appService.appVersion()).resolves.toBe("");
  });
});

describe("folder picker", () => {
  test("a failing pick_export_directory falls back to the native dialog", async () => {
    const { calls } = fakeHost({
      pick_export_directory: reject("DirectoryPickFailed"),
      "dialog.open": () => "D:\\photos",
    });
    await expect(pick("选择导出目录")).resolves.toEqual({ kind: "path", path: "D:\\photos" });
    expect(calls[1]).toEqual(["dialog.open", { title: "选择导出目录" }]);
  });

  test.each([
    [{ available: false, picked: null }, "", null],
    [
      { available: true, picked: { uri: "content://t", name: "DCIM" } },
      "x",
      { kind: "tree", uri: "content://t", name: "DCIM" },
    ],
    [{ available: true, picked: { uri: "", name: "DCIM" } }, "x", null],
  ])("reply %j with dialog answer %j gives %j", async (reply, dialog, target) => {
    fakeHost({ pick_export_directory: () => reply, "dialog.open": () => dialog });
    await expect(pick("t")).resolves.toEqual(target);
  });
});

describe("diagnostic report", () => {
  test("carries the storage persistence answer only once there is one", async () => {
    const { calls } = fakeHost({ save_diagnostic_report: (args) => args });
    await expect(appService.saveDiagnosticReport([])).resolves.toEqual({ cache: [] });
    await appService.saveDiagnosticReport([], "granted");
    expect(calls.at(-1)).toEqual([
      "save_diagnostic_report",
      { cache: [], storagePersisted: "granted" },
    ]);
  });
});

import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import {
  appService,
  cameraService,
  contentsService,
  decodeFrame,
  exportService,
  pick,
  persistentStorageAnswer,
  requestPersistentStorage,
  resetPersistentStorageForTests,
  toCameraChanges,
  toDonateOptions,
  toEntry,
  toQuitRequest,
} from "./commands";
import { failureText, toCommandFailure } from "../domain/failure";

afterEach(() => vi.unstubAllGlobals());
// jsdom has no object URLs.
beforeAll(() => {
  let next = 0;
  URL.createObjectURL ??= () => `blob:test/${++next}`;
});

function frame(header: string | Uint8Array, body: number[] = [], length?: number) {
  const head = typeof header === "string" ? new TextEncoder().encode(header) : header;
  const bytes = new Uint8Array(4 + head.length + body.length);
  new DataView(bytes.buffer).setUint32(0, length ?? head.length, false);
  bytes.set(head, 4);
  bytes.set(body, 4 + head.length);
  return bytes;
}

// jsdom's Blob has no arrayBuffer().
const bytesOf = (blob: Blob) =>
  new Promise<ArrayBuffer>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.readAsArrayBuffer(blob);
  });

describe("image frames", () => {
  test.each([
    ["3 bytes", new Uint8Array(3), "缩略图响应太短，读不出帧头"],
    ["header length 0", frame("", [1, 2]), "缩略图响应帧不合法"],
    ["header length 513", frame("x".repeat(513)), "缩略图响应帧不合法"],
    ["header past the end", frame("{}", [], 40), "缩略图响应帧不合法"],
  ])("a thumbnail of %s fails", (_, bytes, text) => {
    expect(() => decodeFrame(bytes, "thumbnail")).toThrow(text);
  });

  test("the full image's texts name the full image", () => {
    expect(() => decodeFrame(new Uint8Array(2), "full")).toThrow("大图响应太短，读不出帧头");
  });

  test("a header of 512 bytes and nothing after it is an empty image", () => {
    const header = JSON.stringify({ mime: "image/png" }).padEnd(512, " ");
    const image = decodeFrame(frame(header), "thumbnail");
    expect(image.blob.size).toBe(0);
    expect(image.blob.type).toBe("image/png");
    expect(image.url).toMatch(/^blob:/);
  });

  test.each([
    [{ rotation: 7 }, 3, "image/jpeg"],
    [{ rotation: "1", mime: "image/heic" }, 0, "image/heic"],
    [{ rotation: 1 }, 1, "image/jpeg"],
  ])("header %j gives rotation %i and type %s", async (header, rotation, type) => {
    const image = decodeFrame(frame(JSON.stringify(header), [9, 8, 7]), "full");
    expect(image.rotation).toBe(rotation);
    expect(image.blob.type).toBe(type);
    expect([...new Uint8Array(await bytesOf(image.blob))]).toEqual([9, 8, 7]);
  });

  test("a header that is not JSON fails, and normalises to an unknown failure", () => {
    let thrown: unknown;
    try {
      decodeFrame(frame("{nope"), "thumbnail");
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(SyntaxError);
    expect(toCommandFailure(thrown).kind).toBe("Unknown");
  });
});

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

describe("records", () => {
  test("a directory entry becomes class Other with its directory flag", () => {
    expect(
      toEntry({
        path: "/100CANON",
        mediaType: "Directory",
        isDirectory: true,
        size: null,
        lastModified: null,
      }),
    ).toEqual({
      path: "/100CANON",
      contentClass: "Other",
      isDirectory: true,
      size: null,
      lastModified: null,
    });
  });

  test("camera changes: nothing when unsupported, no battery field when none came", () => {
    expect(toCameraChanges({ supported: false })).toBeNull();
    const changes = toCameraChanges({
      supported: true,
      battery: null,
      storages: null,
      currentStorage: null,
      added: ["/a"],
      deleted: [],
      updated: [],
    });
    expect(changes).toEqual({ added: ["/a"], deleted: [], updated: [] });
    expect(changes).not.toHaveProperty("battery");
  });

  test.each([
    [{ runningJobs: 2.7, unfinishedFiles: -1 }, 2, 0],
    [{ runningJobs: 0, unfinishedFiles: 5 }, 0, 5],
    [0, 1, 0],
    [3, 3, 0],
    ["2", 1, 0],
    [null, 1, 0],
  ])(
    "quit payload %j gives %i running and %i unfinished",
    (payload, runningJobs, unfinishedFiles) => {
      expect(toQuitRequest(payload)).toEqual({ runningJobs, unfinishedFiles });
    },
  );

  test("donate options take only the known words", () => {
    expect(toDonateOptions({ share: "yes", save: "cloud" })).toEqual({ share: false, save: null });
    expect(toDonateOptions({ share: true, save: "photos" })).toEqual({
      share: true,
      save: "photos",
    });
  });
});

describe("failure text", () => {
  test.each([
    ["boom", "Unknown", "boom", "操作失败"],
    [
      { kind: "InsufficientSpace", message: "需要 3 GB，只剩 1 GB" },
      "InsufficientSpace",
      "需要 3 GB，只剩 1 GB",
      "需要 3 GB，只剩 1 GB",
    ],
    [{ kind: "DeviceBusy", message: "busy" }, "DeviceBusy", "busy", "相机正忙"],
    [{ kind: "Martian", message: "m" }, "Martian", "m", "操作失败"],
    [{ kind: 3, message: "m" }, "Unknown", "[object Object]", "操作失败"],
  ])("%j is kind %s with message %s and shows %s", (reason, kind, message, text) => {
    expect(toCommandFailure(reason)).toEqual({ kind, message });
    expect(failureText(reason)).toBe(text);
  });
});

describe("persistent storage", () => {
  afterEach(() => resetPersistentStorageForTests());

  test.each([
    [{ persist: () => Promise.resolve(true) }, "granted"],
    [{ persist: () => Promise.resolve(false) }, "denied"],
    [{ persist: () => Promise.reject(new Error("no")) }, "failed"],
    [{}, "unsupported"],
  ])("storage %o answers %s", async (storage, answer) => {
    vi.stubGlobal("navigator", { storage });
    await expect(requestPersistentStorage()).resolves.toBe(answer);
  });

  test("callers share one request, and the report carries its answer once it came", async () => {
    let grant!: (value: boolean) => void;
    const persist = vi.fn(() => new Promise<boolean>((resolve) => (grant = resolve)));
    vi.stubGlobal("navigator", { storage: { persist } });
    const { calls } = fakeHost({ save_diagnostic_report: (args) => args });
    const first = requestPersistentStorage();
    const second = requestPersistentStorage();
    await expect(appService.saveDiagnosticReport([])).resolves.toEqual({ cache: [] });
    grant(true);
    expect(await Promise.all([first, second])).toEqual(["granted", "granted"]);
    expect(persist).toHaveBeenCalledTimes(1);
    expect(persistentStorageAnswer()).toBe("granted");
    await appService.saveDiagnosticReport([]);
    expect(calls.at(-1)).toEqual([
      "save_diagnostic_report",
      { cache: [], storagePersisted: "granted" },
    ]);
  });
});

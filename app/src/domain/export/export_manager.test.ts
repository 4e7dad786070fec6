import { describe, expect, test, vi } from "vitest";
import type { ExportEvent } from "../../adapters/commands";
import { ExportManager, type ExportCalls } from "./export_manager";
import { record, snapshot } from "./fixtures";

const target = { kind: "path", path: "/home/u/Pictures" } as const;

function setup() {
  let onEvent: (event: ExportEvent) => void = () => {};
  const keep = (handler: (event: ExportEvent) => void) => {
    onEvent = handler;
    return Promise.resolve("j1");
  };
  const calls = {
    start: vi.fn((_request, handler) => keep(handler)),
    retry: vi.fn((_jobId, handler) => keep(handler)),
    resume: vi.fn((_jobId, handler) => keep(handler)),
    cancel: vi.fn(() => Promise.resolve()),
    discard: vi.fn(() => Promise.resolve()),
    resolveConflict: vi.fn(() => Promise.resolve()),
  } satisfies ExportCalls;
  const notices = { notify: vi.fn(), reportFailure: vi.fn() };
  const heard: string[] = [];
  notices.notify.mockImplementation((text: string) => heard.push(`notice ${text}`));
  const manager = new ExportManager(calls, notices, () => heard.push("connection lost"));
  const send = (event: ExportEvent) => onEvent(event);
  return { manager, calls, notices, send, heard };
}

const finished = (
  jobId: string,
  results: ReturnType<typeof record>[],
  state = "Completed",
): ExportEvent => ({
  event: "finished",
  data: {
    jobId,
    state,
    summary: { succeeded: 0, failed: 0, skipped: 0, cancelled: 0 },
    job: snapshot(jobId, results),
  },
});

describe("export manager", () => {
  test("a start refused for want of space shows the back end's own message and leaves no export", async () => {
    const { manager, calls, notices } = setup();
    const refusal = {
      kind: "InsufficientSpace",
      message: "目标磁盘空间不足：需要 2.0 GB，可用 1.0 GB",
    };
    calls.start.mockRejectedValueOnce(refusal);
    await manager.start(["/DCIM/A.JPG", "/DCIM/B.JPG"], target);
    expect(notices.notify).toHaveBeenCalledWith("开始导出 2 个文件");
    expect(calls.start.mock.calls[0]![0]).toEqual({
      target,
      paths: ["/DCIM/A.JPG", "/DCIM/B.JPG"],
    });
    expect(notices.reportFailure).toHaveBeenCalledWith(refusal);
    expect(manager.view).toMatchObject({ phase: "noExport", hasJob: false });
  });

  test("every finished round tells its summary, or only that it was cancelled", async () => {
    const { manager, notices, send } = setup();
    await manager.start(["/a", "/b", "/c"], target);
    send({ event: "started", data: { jobId: "j1", total: 3 } });
    send(
      finished("j1", [
        record("/a", "Succeeded"),
        record("/b", "Failed", "DeviceBusy"),
        record("/c", "Skipped"),
      ]),
    );
    expect(notices.notify).toHaveBeenLastCalledWith("导出结束：成功 1 · 失败 1 · 跳过 1 · 取消 0");

    await manager.retry();
    send(
      finished(
        "j1",
        [record("/a", "Succeeded"), record("/b", "Cancelled"), record("/c", "Skipped")],
        "Cancelled",
      ),
    );
    expect(notices.notify).toHaveBeenLastCalledWith("已取消");
  });

  test("a retry counts every unfinished file and a resume tells on its first progress", async () => {
    const { manager, calls, notices, send } = setup();
    await manager.start(["/a", "/b", "/c"], target);
    send({ event: "started", data: { jobId: "j1", total: 3 } });
    send(
      finished("j1", [
        record("/a", "Failed", "ConnectionLost"),
        record("/b", "Failed", "ConnectionLost"),
        record("/c", "Failed", "DeviceBusy"),
      ]),
    );

    await manager.retry();
    expect(notices.notify).toHaveBeenLastCalledWith("重试 3 个文件");
    expect(calls.retry.mock.calls[0]![0]).toBe("j1");
    send(
      finished("j1", [
        record("/a", "Failed", "ConnectionLost"),
        record("/b", "Failed", "ConnectionLost"),
        record("/c", "Succeeded"),
      ]),
    );

    notices.notify.mockClear();
    await manager.resume();
    expect(manager.view.phase).toBe("starting");
    send({ event: "started", data: { jobId: "j1", total: 2 } });
    expect(notices.notify).not.toHaveBeenCalled();
    const progress: ExportEvent = {
      event: "progress",
      data: {
        jobId: "j1",
        completed: 0,
        total: 2,
        currentFile: "/a",
        bytesTransferred: 1,
        fileBytes: 2,
      },
    };
    send(progress);
    send(progress);
    expect(notices.notify.mock.calls).toEqual([["相机回来了，继续传 2 个文件"]]);
    expect(manager.view.phase).toBe("exporting");
  });

  test("a file lost with the connection tells the camera is gone at once, before the round's notice", async () => {
    const { manager, send, heard } = setup();
    await manager.start(["/a", "/b"], target);
    send({ event: "started", data: { jobId: "j1", total: 2 } });
    send({ event: "fileDone", data: { jobId: "j1", result: record("/a", "Succeeded") } });
    send({
      event: "fileDone",
      data: { jobId: "j1", result: record("/a", "Failed", "DeviceBusy") },
    });
    expect(heard).toEqual(["notice 开始导出 2 个文件"]);
    send({
      event: "fileDone",
      data: { jobId: "j1", result: record("/b", "Failed", "ConnectionLost") },
    });
    send(finished("j1", [record("/a", "Succeeded"), record("/b", "Failed", "ConnectionLost")]));
    expect(heard.slice(1)).toEqual([
      "connection lost",
      "connection lost",
      "notice 连接中断：等相机回来后继续传 1 个文件",
    ]);
  });

  test("answers to a conflict say what they do and reach the back end with the flag", async () => {
    const { manager, calls, notices, send } = setup();
    await manager.start(["/a"], target);
    send({ event: "started", data: { jobId: "j1", total: 1 } });
    send({
      event: "conflict",
      data: { jobId: "j1", cameraFileName: "IMG_1.JPG", targetPath: "/t/IMG_1.JPG" },
    });
    await manager.decide("skip", true);
    expect(notices.notify).toHaveBeenLastCalledWith("已跳过 IMG_1.JPG");
    expect(calls.resolveConflict).toHaveBeenCalledWith("j1", "skip", true);
    expect(manager.view.conflict).toBeNull();

    await manager.decide("overwrite", false);
    expect(notices.notify).toHaveBeenLastCalledWith("将覆盖本机同名文件");
    notices.notify.mockClear();
    calls.resolveConflict.mockRejectedValueOnce({ kind: "NoPendingConflict", message: "x" });
    await manager.decide("cancel", false);
    expect(notices.notify).not.toHaveBeenCalled();
    expect(notices.reportFailure).toHaveBeenCalledWith({ kind: "NoPendingConflict", message: "x" });
  });

  test("a failed discard is told as news and the job is forgotten all the same", async () => {
    const { manager, calls, notices, send } = setup();
    await manager.start(["/a"], target);
    send({ event: "started", data: { jobId: "j1", total: 1 } });
    calls.discard.mockRejectedValueOnce({ kind: "UnknownJob", message: "no such job" });
    await manager.discard();
    expect(calls.discard).toHaveBeenCalledWith("j1");
    expect(notices.notify).toHaveBeenLastCalledWith("出错了：操作失败");
    expect(notices.reportFailure).not.toHaveBeenCalled();
    expect(manager.view.phase).toBe("noExport");
  });

  test("without a job id nothing is sent", async () => {
    const { manager, calls } = setup();
    await Promise.all([
      manager.retry(),
      manager.resume(),
      manager.cancel(),
      manager.decide("skip", false),
    ]);
    expect(calls.retry).not.toHaveBeenCalled();
    expect(calls.resume).not.toHaveBeenCalled();
    expect(calls.cancel).not.toHaveBeenCalled();
    expect(calls.resolveConflict).not.toHaveBeenCalled();
  });
});

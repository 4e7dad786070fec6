import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { ExportTargetArg, QuitRequest } from "../../adapters/commands";
import { CameraManager } from "../../domain/camera/camera_manager";
import { cameraCalls, cameraRecord, memory } from "../../domain/camera/fixtures";
import { record } from "../../domain/export/fixtures";
import { exportSetup } from "./fixtures";
import { useExportFlows, useQuitFlow, type ExportFlowDeps, type QuitFlowDeps } from "./flows";

afterEach(cleanup);

const picked: ExportTargetArg = { kind: "path", path: "/home/u/New" };

function setup() {
  const exports = exportSetup();
  const calls = cameraCalls();
  const camera = new CameraManager(calls, memory());
  let askQuit: (request: QuitRequest) => void = () => {};
  const notices = {
    notify: vi.fn(),
    notifyError: vi.fn(),
    reportFailure: vi.fn(),
    reportPlainFailure: vi.fn(),
  };
  const deps: ExportFlowDeps & QuitFlowDeps = {
    exportManager: exports.manager,
    camera,
    notices,
    pickFolder: vi.fn(async () => picked),
    onQuitRequested: (handler) => {
      askQuit = handler;
      return () => {};
    },
    quit: vi.fn(async () => {}),
    showTasks: vi.fn(),
  };
  let flows!: ReturnType<typeof useExportFlows>;
  function Harness() {
    flows = useExportFlows(deps);
    const quitFlow = useQuitFlow(deps);
    return (
      <>
        <button type="button" onClick={flows.cancelReconnect}>
          cancel reconnect
        </button>
        {flows.dialogs}
        {quitFlow.dialog}
      </>
    );
  }
  render(<Harness />);
  return {
    ...exports,
    cameraCalls: calls,
    camera,
    notices,
    deps,
    flows: () => flows,
    ask: (request: QuitRequest) => act(() => askQuit(request)),
  };
}

const unfinishedThree = [
  record("/a", "Failed", "ConnectionLost"),
  record("/b", "Failed", "DeviceBusy"),
  record("/c", "Failed", "Other"),
];

describe("starting from the selection", () => {
  test("with no unfinished files the export starts at once and the tasks tab shows", async () => {
    const { flows, deps, manager } = setup();
    const start = vi.spyOn(manager, "start");
    await act(() => flows().exportSelection(["/DCIM/A.JPG"]));
    expect(deps.pickFolder).toHaveBeenCalledWith("选择导出目录");
    expect(start).toHaveBeenCalledWith(["/DCIM/A.JPG"], picked);
    expect(deps.showTasks).toHaveBeenCalled();
  });

  test("a failing picker reports and a cancelled one ends silently", async () => {
    const { flows, deps, notices, manager } = setup();
    const start = vi.spyOn(manager, "start");
    const failure = { kind: "DirectoryPickFailed", message: "x" };
    vi.mocked(deps.pickFolder).mockRejectedValueOnce(failure).mockResolvedValueOnce(null);
    await act(() => flows().exportSelection(["/a"]));
    expect(notices.reportFailure).toHaveBeenCalledWith(failure);
    await act(() => flows().exportSelection(["/a"]));
    expect(start).not.toHaveBeenCalled();
    expect(deps.showTasks).not.toHaveBeenCalled();
  });

  test("unfinished files ask first: replacing starts without a discard, keeping starts nothing", async () => {
    const { flows, deps, manager, finishWith } = setup();
    await finishWith(unfinishedThree);
    const start = vi.spyOn(manager, "start");
    const discard = vi.spyOn(manager, "discard");

    await act(() => flows().exportSelection(["/DCIM/N.JPG"]));
    expect(screen.getByRole("alertdialog").textContent).toContain(
      "还有 3 个文件没传完。开始新的导出会丢掉它——相机回来后也不会再自动续传。",
    );
    fireEvent.click(screen.getByRole("button", { name: "先去处理" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(deps.showTasks).toHaveBeenCalledTimes(1);
    expect(start).not.toHaveBeenCalled();

    await act(() => flows().exportSelection(["/DCIM/N.JPG"]));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "丢弃并开始新的" })));
    expect(start).toHaveBeenCalledWith(["/DCIM/N.JPG"], picked);
    expect(discard).not.toHaveBeenCalled();
    // The old results leave at once; the old job id stays until the new job's "started".
    expect(manager.view).toMatchObject({ jobId: "j1", results: [], phase: "starting" });
  });
});

describe("quitting", () => {
  test.each([
    [
      { runningJobs: 1, unfinishedFiles: 0 },
      "还有 1 个导出正在进行。",
      "退出会立即停止导出：已完成并校验的项目保留，未完成的清理。",
    ],
    [
      { runningJobs: 1, unfinishedFiles: 4 },
      "还有 1 个导出正在进行。 还有 4 个文件没传完。",
      "退出会丢掉这次导出。留在应用里：连接中断的那些会自动重连续传，其余可以在导出页点重试。",
    ],
  ])("a quit request %o asks with its counts", (request, subtitle, body) => {
    const { ask } = setup();
    ask(request);
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.querySelector(".dialog-title")!.textContent).toBe("导出尚未完成。确定要退出吗？");
    expect(dialog.querySelector(".dialog-subtitle")!.textContent).toBe(subtitle);
    expect(dialog.textContent).toContain(body);
  });

  test("no dialog for empty counts; keep exporting closes it with a toast, quit asks the back end", async () => {
    const { ask, notices, deps } = setup();
    ask({ runningJobs: 0, unfinishedFiles: 0 });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    ask({ runningJobs: 1, unfinishedFiles: 0 });
    const keep = screen.getByRole("button", { name: "继续导出" });
    expect(document.activeElement).toBe(keep);
    fireEvent.click(keep);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(notices.notify).toHaveBeenCalledWith("继续导出");
    // Escape keeps exporting too.
    notices.notify.mockClear();
    ask({ runningJobs: 1, unfinishedFiles: 0 });
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(notices.notify).toHaveBeenCalledWith("继续导出");
    expect(deps.quit).not.toHaveBeenCalled();
    ask({ runningJobs: 1, unfinishedFiles: 0 });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "退出" })));
    expect(deps.quit).toHaveBeenCalled();
    expect(screen.getByRole("alertdialog")).toBeTruthy();
  });
});

describe("cancelling a reconnect", () => {
  async function reconnecting(context: ReturnType<typeof setup>) {
    context.cameraCalls.discover.mockResolvedValueOnce([cameraRecord("a")]);
    await act(() => context.camera.discover(false));
    await act(() => context.camera.connectTo("a"));
    act(() => context.camera.noteUnreachable());
  }

  test("with nothing unfinished it disconnects at once", async () => {
    const context = setup();
    await reconnecting(context);
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: "cancel reconnect" })),
    );
    expect(context.cameraCalls.disconnect).toHaveBeenCalled();
    expect(context.notices.notify).toHaveBeenCalledWith("已断开 EOS a");
  });

  test("with unfinished files it asks, then discards the job before disconnecting", async () => {
    const context = setup();
    await context.finishWith(unfinishedThree);
    await reconnecting(context);
    fireEvent.click(screen.getByRole("button", { name: "cancel reconnect" }));
    expect(screen.getByRole("alertdialog").textContent).toContain("还有 3 个文件没传完");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "丢弃这次导出" })));
    expect(context.manager.view.phase).toBe("noExport");
    expect(context.cameraCalls.disconnect).toHaveBeenCalled();
    expect(context.camera.phase).not.toBe("reconnecting");
  });
});

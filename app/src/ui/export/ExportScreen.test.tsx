import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { record, snapshot } from "../../domain/export/fixtures";
import { ExportScreen } from "./ExportScreen";
import { exportSetup } from "./fixtures";

afterEach(cleanup);

const target = { kind: "path", path: "/home/u/Pictures" } as const;

const succeeded = (count: number) =>
  Array.from({ length: count }, (_, i) => record(`/DCIM/100CANON/IMG_${i}.JPG`, "Succeeded"));

describe("export screen", () => {
  test("a stopped round with one file to retry by hand offers the retry, which reruns all three", async () => {
    const { manager, calls, notices, finishWith } = exportSetup();
    render(<ExportScreen exportManager={manager} shown />);
    await finishWith([
      ...succeeded(7),
      record("/DCIM/100CANON/A.JPG", "Failed", "ConnectionLost"),
      record("/DCIM/100CANON/B.JPG", "Failed", "ConnectionLost"),
      record("/DCIM/100CANON/C.JPG", "Failed", "DeviceBusy"),
    ]);
    expect(screen.getByText("7/10")).toBeTruthy();
    expect(
      screen.getByRole("progressbar", { name: "导出进度" }).getAttribute("aria-valuenow"),
    ).toBe("70");
    // The two lost with the connection go on when the camera is back.
    expect(screen.getByText("等相机回来后继续传…")).toBeTruthy();
    expect(document.querySelector(".export-target")!.textContent).toBe("→ /home/u/Pictures");
    expect(screen.getByText("还有 1 个文件没传完（原因见右侧逐文件结果）。")).toBeTruthy();
    expect(screen.getByText("成功 7 · 失败 1 · 跳过 0 · 取消 0 · 待传 2")).toBeTruthy();
    expect(screen.getByText("A.JPG").nextElementSibling!.textContent).toBe("等相机回来再传");
    expect(screen.getByText("C.JPG").nextElementSibling!.textContent).toBe("未校验 · （相机正忙）");
    // Nothing is left to cancel.
    expect(screen.queryByRole("button", { name: "取消导出" })).toBeNull();

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "重试 1 个文件" })));
    expect(notices.notify).toHaveBeenLastCalledWith("重试 3 个文件");
    expect(calls.retry.mock.calls[0]![0]).toBe("j1");
  });

  test("a round cut off only by the connection waits to go on, offers no retry, and ends with the resumed round", async () => {
    const { manager, notices, send, finishWith } = exportSetup();
    render(<ExportScreen exportManager={manager} shown />);
    const lost = record("/DCIM/100CANON/A.JPG", "Failed", "ConnectionLost");
    await finishWith([...succeeded(1), lost]);
    expect(screen.getByText("等相机回来后继续传…")).toBeTruthy();
    expect(screen.queryByText("已结束")).toBeNull();
    expect(notices.notify).toHaveBeenLastCalledWith("连接中断：等相机回来后继续传 1 个文件");
    expect(
      screen.getByText("连接中断：还有 1 个文件没传完。相机会自动重连并继续传。"),
    ).toBeTruthy();
    expect(screen.queryByRole("button", { name: /重试/ })).toBeNull();

    await act(() => manager.resume());
    send({ event: "started", data: { jobId: "j1", total: 1 } });
    // The file sent again is no longer shown as failed: it waits, then is sent.
    const row = () => document.querySelector(".result-list li:last-child")!;
    expect(row().querySelector(".result-tag")!.textContent).toBe("等待");
    expect(screen.getByText("成功 1 · 失败 0 · 跳过 0 · 取消 0 · 待传 1")).toBeTruthy();
    send({
      event: "progress",
      data: {
        jobId: "j1",
        completed: 0,
        total: 1,
        currentFile: lost.path,
        bytesTransferred: 5,
        fileBytes: 10,
      },
    });
    expect(row().querySelector(".result-tag")!.textContent).toBe("传输中");
    send({
      event: "fileDone",
      data: { jobId: "j1", result: { ...lost, outcome: "Succeeded", failureReason: null } },
    });
    expect(row().querySelector(".result-tag")!.textContent).toBe("成功");
    expect(screen.getByText("2/2")).toBeTruthy();
    send({
      event: "finished",
      data: {
        jobId: "j1",
        state: "Completed",
        summary: { succeeded: 1, failed: 0, skipped: 0, cancelled: 0 },
        job: snapshot("j1", [
          ...succeeded(1),
          { ...lost, outcome: "Succeeded", failureReason: null },
        ]),
      },
    });
    expect(notices.notify).toHaveBeenLastCalledWith("导出结束：成功 2 · 失败 0 · 跳过 0 · 取消 0");
    expect(screen.getByText("已结束")).toBeTruthy();
  });

  test("skipped files fill the figure and the bar and are told apart", async () => {
    const { manager, finishWith } = exportSetup();
    render(<ExportScreen exportManager={manager} shown />);
    await finishWith([
      ...succeeded(2),
      record("/DCIM/100CANON/C.JPG", "Skipped", "ConflictSkipped"),
    ]);
    expect(screen.getByText("3/3")).toBeTruthy();
    expect(
      screen.getByRole("progressbar", { name: "导出进度" }).getAttribute("aria-valuenow"),
    ).toBe("100");
    expect(screen.getByText("其中 1 个已跳过：目标文件夹里已有同名文件。")).toBeTruthy();
  });

  test("a job whose files were cancelled reads as cancelled", async () => {
    const { manager, finishWith } = exportSetup();
    render(<ExportScreen exportManager={manager} shown />);
    await finishWith([...succeeded(2), record("/DCIM/100CANON/C.JPG", "Cancelled")]);
    expect(manager.view).toMatchObject({ phase: "settled", cancelled: true });
    expect(screen.getByText("已取消")).toBeTruthy();
  });

  test("the current file shows by name with its bytes, and a cancel stays busy until the round ends", async () => {
    const { manager, calls, send } = exportSetup();
    render(<ExportScreen exportManager={manager} shown />);
    await act(() => manager.start(["/DCIM/100CANON/IMG_1.CR3"], target));
    expect(screen.getByText("等待开始…")).toBeTruthy();
    send({ event: "started", data: { jobId: "j1", total: 1 } });
    send({
      event: "progress",
      data: {
        jobId: "j1",
        completed: 0,
        total: 1,
        currentFile: "/DCIM/100CANON/IMG_1.CR3",
        bytesTransferred: 1_572_864,
        fileBytes: 3_145_728,
      },
    });
    expect(screen.getByText("IMG_1.CR3")).toBeTruthy();
    expect(screen.getByText("已传 1.5 MB / 本文件 3.0 MB")).toBeTruthy();

    const cancel = screen.getByRole("button", { name: "取消导出" }) as HTMLButtonElement;
    await act(async () => fireEvent.click(cancel));
    expect(calls.cancel).toHaveBeenCalledWith("j1");
    expect(cancel.disabled).toBe(true);
    expect(cancel.getAttribute("aria-busy")).toBe("true");
  });

  test("a conflict waits for the tab; skipping for all sends the flag and the next question starts unchecked", async () => {
    const { manager, calls, notices, send } = exportSetup();
    const view = render(<ExportScreen exportManager={manager} shown={false} />);
    await act(() =>
      manager.start(["/DCIM/100CANON/IMG_1.JPG", "/DCIM/100CANON/IMG_2.JPG"], target),
    );
    send({ event: "started", data: { jobId: "j1", total: 2 } });
    send({
      event: "conflict",
      data: { jobId: "j1", cameraFileName: "IMG_1.JPG", targetPath: "/home/u/Pictures/IMG_1.JPG" },
    });
    expect(manager.view.phase).toBe("awaitingDecision");
    expect(screen.queryByRole("alertdialog")).toBeNull();

    view.rerender(<ExportScreen exportManager={manager} shown />);
    const dialog = screen.getByRole("alertdialog");
    // The answer that loses nothing has the focus.
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "跳过" }));
    expect(dialog.textContent).toContain("“IMG_1.JPG”已存在于此位置。");
    expect(dialog.textContent).toContain("/home/u/Pictures/IMG_1.JPG");
    fireEvent.click(
      screen.getByRole("checkbox", { name: "把这次的选择应用到本次导出中剩余的冲突" }),
    );
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "跳过" })));
    expect(calls.resolveConflict).toHaveBeenCalledWith("j1", "skip", true);
    expect(notices.notify).toHaveBeenLastCalledWith("已跳过 IMG_1.JPG");
    expect(screen.queryByRole("alertdialog")).toBeNull();

    send({
      event: "conflict",
      data: { jobId: "j1", cameraFileName: "IMG_2.JPG", targetPath: "/home/u/Pictures/IMG_2.JPG" },
    });
    expect((screen.getByRole("checkbox") as HTMLInputElement).checked).toBe(false);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "停止导出" })));
    expect(calls.resolveConflict).toHaveBeenLastCalledWith("j1", "cancel", false);
  });
});

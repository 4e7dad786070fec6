import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { handleBack, installBackKey, registerBackHandler } from "./back_key";
import { Dialog } from "./Dialog";
import { ABOVE_MODALS } from "./modal_layers";
import { clauses, figurePieces } from "./phrases";
import { ToastArea, useToasts, type Notices } from "./toasts";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Toasts({ expose }: { expose: (notices: Notices) => void }) {
  const { toast, dismiss, notices } = useToasts();
  expose(notices);
  return <ToastArea toast={toast} onDismiss={dismiss} />;
}

describe("toasts", () => {
  test("the same text twice is one toast that leaves 2,400 ms after the first push", () => {
    vi.useFakeTimers();
    let notices!: Notices;
    render(<Toasts expose={(given) => (notices = given)} />);
    act(() => notices.notify("已分享"));
    act(() => vi.advanceTimersByTime(1000));
    act(() => notices.notify("已分享"));
    expect(screen.getAllByText("已分享")).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1400));
    expect(screen.queryByText("已分享")).toBeNull();
  });

  test("another text replaces the toast and gets its own full time; a click removes it", () => {
    vi.useFakeTimers();
    let notices!: Notices;
    const { container } = render(<Toasts expose={(given) => (notices = given)} />);
    act(() => notices.notify("一"));
    act(() => vi.advanceTimersByTime(2000));
    act(() => notices.reportFailure({ kind: "DeviceBusy", message: "x" }));
    expect(screen.queryByText("一")).toBeNull();
    expect(container.querySelector("[aria-live]")!.getAttribute("aria-live")).toBe("assertive");
    act(() => vi.advanceTimersByTime(2000));
    const toast = container.querySelector<HTMLElement>(".toast")!;
    expect(toast.textContent).toBe("出错了：相机正忙");
    expect(within(screen.getByRole("status")).queryByRole("button")).toBeNull();
    fireEvent.click(toast);
    expect(container.querySelector(".toast")).toBeNull();
    act(() => notices.reportPlainFailure("whatever"));
    screen.getByText("操作失败");
  });
});

describe("dialog frame", () => {
  test.each([true, false])(
    "Escape and a backdrop click dismiss it only when dismissable (%s)",
    (dismissable) => {
      const onDismiss = vi.fn();
      render(
        <Dialog
          open
          title="标题"
          dismissable={dismissable}
          onDismiss={onDismiss}
          footer={<button>好</button>}
        >
          内容
        </Dialog>,
      );
      const dialog = screen.getByRole("alertdialog", { name: "标题" });
      fireEvent.click(dialog);
      expect(onDismiss).not.toHaveBeenCalled();
      fireEvent.keyDown(document, { key: "Escape" });
      fireEvent.click(dialog.parentElement!);
      expect(onDismiss).toHaveBeenCalledTimes(dismissable ? 2 : 0);
    },
  );

  test("the default button keeps the focus; without one the dialog takes it", () => {
    const { rerender } = render(<Dialog open title="t" footer={<button autoFocus>好</button>} />);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "好" }));
    rerender(<Dialog open={false} title="t" />);
    rerender(<Dialog open title="u" />);
    expect(document.activeElement).toBe(screen.getByRole("alertdialog"));
  });

  /** A page with an opener button and a dialog that it opens; the dialog closes itself. */
  function Page({
    dismissable = false,
    hidden = false,
    late = false,
  }: {
    dismissable?: boolean;
    hidden?: boolean;
    /** Something the page adds later, beside the dialog's view. */
    late?: boolean;
  }) {
    const [open, setOpen] = useState(false);
    return (
      <>
        <main>
          <button onClick={() => setOpen(true)}>打开</button>
        </main>
        <div className="window-buttons" {...{ [ABOVE_MODALS]: "" }} />
        {late && <aside>新来的</aside>}
        <div hidden={hidden} className="view">
          <Dialog
            open={open}
            title="问题"
            dismissable={dismissable}
            onDismiss={() => setOpen(false)}
            footer={
              <>
                <button onClick={() => setOpen(false)}>甲</button>
                <button autoFocus>乙</button>
              </>
            }
          />
        </div>
      </>
    );
  }

  test("an open dialog holds the focus and Tab, leaves the page inert and gives the focus back", () => {
    const { container } = render(<Page />);
    const opener = screen.getByRole("button", { name: "打开" });
    opener.focus();
    fireEvent.click(opener);
    const [first, second] = within(screen.getByRole("alertdialog")).getAllByRole("button");
    expect(document.activeElement).toBe(second);
    expect(container.querySelector("main")!.hasAttribute("inert")).toBe(true);
    expect(container.querySelector(".window-buttons")!.hasAttribute("inert")).toBe(false);

    fireEvent.keyDown(second!, { key: "Tab" });
    expect(document.activeElement).toBe(first);
    fireEvent.keyDown(first!, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(second);

    fireEvent.click(first!);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(container.querySelector("main")!.hasAttribute("inert")).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  test("Escape reaches only the topmost dialog, and dismisses it only when it may be dismissed", () => {
    const lower = vi.fn();
    const upper = vi.fn();
    const menu = vi.fn();
    document.addEventListener("keydown", menu);
    const { rerender } = render(
      <>
        <Dialog open title="下" dismissable onDismiss={lower} />
        <Dialog open title="上" onDismiss={upper} />
      </>,
    );
    expect(screen.getByRole("alertdialog", { name: "上" }).closest("[inert]")).toBeNull();
    expect(screen.getByRole("alertdialog", { name: "下" }).closest("[inert]")).not.toBeNull();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect([lower, upper, menu].map((handler) => handler.mock.calls.length)).toEqual([0, 0, 0]);

    rerender(
      <>
        <Dialog open title="下" dismissable onDismiss={lower} />
        <Dialog open={false} title="上" onDismiss={upper} />
      </>,
    );
    expect(document.activeElement).toBe(screen.getByRole("alertdialog", { name: "下" }));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(lower).toHaveBeenCalledTimes(1);
    expect(menu).not.toHaveBeenCalled();
    document.removeEventListener("keydown", menu);
  });

  test("a dialog in a hidden view waits there, and takes the keyboard once its view is shown", async () => {
    const { container, rerender } = render(<Page hidden />);
    fireEvent.click(screen.getByRole("button", { name: "打开" }));
    expect(container.querySelector("main")!.hasAttribute("inert")).toBe(false);
    rerender(<Page />);
    await waitFor(() => expect(container.querySelector("main")!.hasAttribute("inert")).toBe(true));
    expect(within(container.querySelector(".dialog")!).getAllByRole("button")).toContain(
      document.activeElement,
    );
    rerender(<Page late />);
    await waitFor(() => expect(container.querySelector("aside")!.hasAttribute("inert")).toBe(true));
  });

  test("a closed dialog draws nothing", () => {
    const { container } = render(<Dialog open={false} title="t" />);
    expect(container.innerHTML).toBe("");
  });
});

test("the back key asks the last handler first and stops at the first that consumes it", () => {
  const asked: string[] = [];
  const uninstall = installBackKey();
  const removeFirst = registerBackHandler(() => (asked.push("first"), true));
  const removeSecond = registerBackHandler(() => (asked.push("second"), false));
  expect(window.__orviHandleBack!()).toBe(true);
  expect(asked).toEqual(["second", "first"]);
  removeFirst();
  removeSecond();
  expect(handleBack()).toBe(false);
  uninstall();
  expect(window.__orviHandleBack).toBeUndefined();
});

describe("figures kept beside their words", () => {
  const together = (text: string) =>
    figurePieces(text)
      .filter((piece) => piece.together)
      .map((piece) => piece.text);
  test.each([
    ["导出结束：成功 11 · 失败 0 · 跳过 0 · 取消 0", ["功 11 ·", "败 0 ·", "过 0 ·", "消 0"]],
    ["开始导出 1000 个文件", ["出 1000 个"]],
    ["已传 108.1 KB / 本文件 4.8 MB", ["传 108.1 KB /", "件 4.8 M"]],
    ["删除结束：3 / 5 个已删除 — IMG_0001.JPG 相机上已经没有这个文件", ["3 / 5 个", "除 —"]],
    ["已分享", []],
    ["名字  两个空格 12", ["格 12"]],
  ])("%s", (text, expected) => {
    expect(together(text)).toEqual(expected);
    expect(
      figurePieces(text)
        .map((piece) => piece.text)
        .join(""),
    ).toBe(text);
  });

  test("a text is set in clauses that end at its punctuation", () => {
    expect(clauses("退出会立即停止导出：已完成并校验的项目保留，未完成的清理。")).toEqual([
      "退出会立即停止导出：",
      "已完成并校验的项目保留，",
      "未完成的清理。",
    ]);
    expect(clauses("“IMG_0003.JPG”已存在于此位置。")).toEqual([
      "“IMG_0003.JPG”",
      "已存在于此位置。",
    ]);
    expect(clauses("会丢掉导出（还有 3 个文件没传完）。")).toEqual([
      "会丢掉导出",
      "（还有 3 个文件没传完）。",
    ]);
  });

  test("a toast and a dialog read as their texts", () => {
    const { container } = render(
      <>
        <ToastArea toast={{ id: 1, text: "已删除 3 个文件", error: false }} onDismiss={() => {}} />
        <Dialog open title="确定要删除这 3 个文件吗？" subtitle="还有 3 个文件没传完。" />
      </>,
    );
    expect(container.querySelector(".toast")!.textContent).toBe("已删除 3 个文件");
    expect(container.querySelectorAll(".toast .together")).toHaveLength(1);
    const dialog = screen.getByRole("alertdialog", { name: "确定要删除这 3 个文件吗？" });
    expect(dialog.querySelector(".dialog-subtitle")!.textContent).toBe("还有 3 个文件没传完。");
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { handleBack, installBackKey, registerBackHandler } from "./back_key";
import { Dialog } from "./Dialog";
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
    const toast = screen.getByText("出错了：相机正忙");
    fireEvent.click(toast);
    expect(screen.queryByText("出错了：相机正忙")).toBeNull();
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

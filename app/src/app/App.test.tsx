import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { storageKeys } from "../domain/storage";
import { App } from "./App";
import { createCore } from "./core";
import { ErrorBoundary } from "./ErrorBoundary";
import { computeInsets } from "./safe_area";

type Reply = (args: Record<string, unknown>) => unknown;

const camera = {
  udn: "uuid:1",
  friendlyName: "EOS R6",
  modelName: "EOS R6",
  serialNumber: "0815",
  nickname: null,
  accessUrl: "http://127.0.0.1:9/ccapi",
};
const status = {
  camera,
  firmwareVersion: "1.0",
  serialNumber: "0815",
  battery: null,
  storages: [],
  currentStorage: null,
  selectedStorage: null,
};

/** A host whose commands answer from `replies`; what is not listed answers like a quiet Windows. */
function fakeHost(replies: Record<string, Reply> = {}) {
  const defaults: Record<string, Reply> = {
    discovery_capabilities: () => ({ auto: true }),
    discover_cameras: () => [],
    preview_codec_status: () => ({
      platform: "windows",
      canDecodeHeif: true,
      heifInstalled: true,
      hevcInstalled: true,
    }),
    donate_capabilities: () => ({ share: false, save: "downloads" }),
    "app.version": () => "0.1.0",
    "window.isDecorated": () => false,
    "window.isMaximized": () => false,
    "window.scaleFactor": () => 1,
    "window.innerPosition": () => ({ x: 0, y: 0 }),
    "window.outerPosition": () => ({ x: 0, y: 0 }),
    "window.innerSize": () => ({ width: 600, height: 720 }),
    "window.outerSize": () => ({ width: 600, height: 720 }),
    "event.listen": () => null,
  };
  const calls: string[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  const answer = async (name: string, args?: Record<string, unknown>) => {
    calls.push(name);
    const reply = replies[name] ?? defaults[name];
    if (!reply) throw { kind: "BadRequest", message: `no ${name} here` };
    return reply(args ?? {});
  };
  vi.stubGlobal("__ORVI_HOST__", {
    invoke: answer,
    invokeBytes: answer,
    operate: answer,
    channel: () => ({ $channel: 1 }),
    listen: async (event: string, handler: (payload: unknown) => void) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
  });
  return { calls, listeners };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
  document.documentElement.removeAttribute("data-theme");
});

const tab = (name: string) =>
  within(document.querySelector<HTMLElement>(".rail")!).getByRole("button", { name });
/** The host calls it outside React's own events. */
const pressBack = () => {
  let consumed = false;
  act(() => void (consumed = window.__orviHandleBack!()));
  return consumed;
};
const heading = () => screen.getByRole("heading", { level: 1 }).textContent;

describe("shell", () => {
  test("starts on the device tab with both pills idle, the other tabs locked and the window buttons shown", async () => {
    const { calls } = fakeHost();
    render(<App />);
    expect(heading()).toBe("相机");
    expect(screen.getByText("未连接")).toBeTruthy();
    expect(screen.getByText("无导出")).toBeTruthy();
    expect(tab("浏览")).toHaveProperty("disabled", true);
    expect(tab("浏览").title).toBe("未连接相机");
    const rail = within(document.querySelector<HTMLElement>(".rail")!);
    rail.getByRole("button", { name: "浏览", description: "未连接相机" });
    rail.getByRole("button", { name: "导出", description: "还没有导出" });
    await screen.findByRole("button", { name: "最小化" });
    expect(calls).toEqual(
      expect.arrayContaining(["preview_codec_status", "discover_cameras", "app.version"]),
    );
  });

  test("window buttons run their operation; a failure shows the failure text alone", async () => {
    const { calls } = fakeHost({
      "window.close": () => null,
      "window.minimize": () => Promise.reject({ kind: "Martian", message: "refused" }),
    });
    render(<App />);
    fireEvent.click(await screen.findByRole("button", { name: "关闭" }));
    fireEvent.click(screen.getByRole("button", { name: "最小化" }));
    await screen.findByText("操作失败");
    expect(calls).toContain("window.close");
  });

  test("a maximised window offers 还原 in the place of 最大化", async () => {
    fakeHost({ "window.isMaximized": () => true });
    render(<App />);
    await screen.findByRole("button", { name: "还原" });
    expect(screen.queryByRole("button", { name: "最大化" })).toBeNull();
  });

  test("a decorated window, or one that cannot be asked, gets no buttons of ours", async () => {
    const { calls } = fakeHost({ "window.isDecorated": () => Promise.reject("no window") });
    render(<App />);
    await waitFor(() => expect(calls).toContain("window.isDecorated"));
    await act(() => Promise.resolve());
    expect(screen.queryByRole("button", { name: "最小化" })).toBeNull();
  });

  test("settings covers the tabs until a tab is pressed, and the back key closes it", async () => {
    fakeHost();
    render(<App />);
    fireEvent.click(tab("设置"));
    expect(heading()).toBe("设置");
    expect(tab("设置").getAttribute("aria-current")).toBe("page");
    expect(tab("相机").getAttribute("aria-current")).toBeNull();
    fireEvent.click(tab("相机"));
    expect(heading()).toBe("相机");
    fireEvent.click(tab("设置"));
    expect(pressBack()).toBe(true);
    expect(heading()).toBe("相机");
    expect(pressBack()).toBe(false);
  });

  test("connecting selects browse; disconnecting there falls back to the device tab", async () => {
    fakeHost({
      discover_cameras: () => [camera],
      connect_camera: () => status,
      disconnect_camera: () => null,
      list_contents: () => [],
      get_device_status: () => status,
    });
    render(<App />);
    fireEvent.click(await screen.findByRole("button", { name: /连接/ }));
    await waitFor(() => expect(heading()).toBe("浏览"));
    screen.getByText("已连接 EOS R6");
    expect(tab("浏览")).toHaveProperty("disabled", false);
    await screen.findByText("已连接");
    fireEvent.click(tab("设置"));
    fireEvent.click(tab("浏览"));
    expect(heading()).toBe("浏览");
    fireEvent.click(tab("相机"));
    fireEvent.click(await screen.findByRole("button", { name: "断开" }));
    await screen.findByText("已断开 EOS R6");
    fireEvent.click(tab("浏览"));
    expect(heading()).toBe("相机");
  });

  test("a folder opened and left at once asks the camera for no thumbnail until browse shows again", async () => {
    const folder = "/ccapi/ver110/contents/sd/100CANON";
    localStorage.setItem(storageKeys.lastDirectory, folder);
    let answerListing: (entries: unknown) => void = () => {};
    const { calls } = fakeHost({
      discover_cameras: () => [camera],
      connect_camera: () => status,
      get_device_status: () => status,
      contents_number: () => Promise.reject({ kind: "ListFailed", message: "" }),
      list_contents: () => new Promise((resolve) => (answerListing = resolve)),
      load_content_info: ({ paths }) =>
        (paths as string[]).map((path) => ({ path, size: 1, lastModified: null })),
      get_thumbnail: () => Promise.reject({ kind: "NoThumbnail", message: "" }),
    });
    render(<App />);
    fireEvent.click(await screen.findByRole("button", { name: /连接/ }));
    await waitFor(() => expect(heading()).toBe("浏览"));
    fireEvent.click(tab("相机"));
    await waitFor(() => expect(calls).toContain("list_contents"));
    await act(async () => {
      answerListing(
        Array.from({ length: 40 }, (_, index) => ({
          path: `${folder}/IMG_${1000 + index}.JPG`,
          mediaType: "Photo",
          isDirectory: false,
          size: 1,
          lastModified: null,
        })),
      );
      await new Promise((resolve) => setTimeout(resolve, 300));
    });
    const asked = () => calls.filter((name) => name === "get_thumbnail").length;
    expect(asked()).toBe(0);
    fireEvent.click(tab("浏览"));
    await waitFor(() => expect(asked()).toBeGreaterThan(0));
  });

  test("an export enables the tasks tab and its pill; discarding the job there falls back to the device tab", async () => {
    fakeHost({ start_export: () => ({ jobId: "j1" }), discard_job: () => null });
    const quiet = { notify() {}, notifyError() {}, reportFailure() {}, reportPlainFailure() {} };
    const core = createCore(quiet);
    render(<App core={core} />);
    await act(() => core.exports.start(["/a.jpg"], { kind: "path", path: "/tmp/out" }));
    screen.getByText("导出中");
    fireEvent.click(tab("导出"));
    expect(heading()).toBe("导出");
    await act(() => core.exports.discard());
    expect(heading()).toBe("相机");
    screen.getByText("无导出");
    expect(tab("导出")).toHaveProperty("disabled", true);
  });
});

test("a web view without oklch colours gets the old-web-view notice until it is acknowledged", async () => {
  fakeHost();
  vi.stubGlobal("CSS", {
    supports: (property: string, value: string) =>
      !(property === "color" && value.startsWith("oklch")),
  });
  render(<App />);
  const notice = screen.getByRole("alertdialog", { name: "系统 WebView 版本过旧" });
  fireEvent.click(within(notice).getByRole("button", { name: "知道了" }));
  expect(screen.queryByRole("alertdialog")).toBeNull();
});

describe("theme", () => {
  test("a choice applies at once and is stored; with storage failing it still applies", async () => {
    fakeHost();
    render(<App />);
    fireEvent.click(tab("设置"));
    fireEvent.click(screen.getByRole("button", { name: "暗黑" }));
    expect(document.documentElement.dataset.theme).toBe("dark");
    expect(localStorage.getItem(storageKeys.theme)).toBe("dark");
    expect(screen.getByRole("button", { name: "暗黑" }).getAttribute("aria-pressed")).toBe("true");

    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    fireEvent.click(screen.getByRole("button", { name: "跟随系统" }));
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
  });
});

describe("settings page", () => {
  test("the About line reads 不可用 when the version query fails", async () => {
    fakeHost({ "app.version": () => Promise.reject("no version") });
    render(<App />);
    fireEvent.click(tab("设置"));
    await screen.findByText("版本 不可用 · CCAPI v1.4.0");
  });

  test("releasing empty caches shows 已释放 0 字节 and the usage line", async () => {
    fakeHost();
    render(<App />);
    fireEvent.click(tab("设置"));
    await screen.findByText("当前占用 0 字节");
    fireEvent.click(screen.getByRole("button", { name: "释放缓存" }));
    await waitFor(() =>
      expect(document.querySelector(".toast")?.textContent).toBe("已释放 0 字节"),
    );
  });

  test("a failed report shows the general error toast and a line that stays until one succeeds", async () => {
    let fail = true;
    fakeHost({
      save_diagnostic_report: () =>
        fail ? Promise.reject({ kind: "ReportFailed", message: "disk" }) : { path: "x" },
    });
    render(<App />);
    fireEvent.click(tab("设置"));
    fireEvent.click(screen.getByRole("button", { name: "保存诊断报告" }));
    await screen.findByText("出错了：保存诊断报告失败", { selector: ".failure-line" });
    expect(document.querySelector(".toast")?.textContent).toBe("出错了：保存诊断报告失败");
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "保存诊断报告" }));
    await screen.findByText("诊断报告已保存");
    expect(screen.queryByText("出错了：保存诊断报告失败")).toBeNull();
  });

  test("tip options that arrive after the page closed are dropped, and a failed read keeps what was", async () => {
    let answer: (value: unknown) => void = () => {};
    let reads = 0;
    fakeHost({
      donate_capabilities: () =>
        ++reads === 1
          ? new Promise((resolve) => (answer = resolve))
          : Promise.reject({ kind: "Unknown", message: "x" }),
    });
    render(<App />);
    fireEvent.click(tab("设置"));
    fireEvent.click(tab("相机"));
    await act(async () => answer({ share: true, save: "photos" }));
    fireEvent.click(tab("设置"));
    await waitFor(() => expect(reads).toBe(2));
    await act(() => Promise.resolve());
    expect(screen.queryByRole("button", { name: "赞赏码操作" })).toBeNull();
    expect(screen.getAllByAltText("赞赏码")).toHaveLength(2);
  });

  test("on Windows the tip menu has one item, and saving says where it went", async () => {
    const { calls } = fakeHost({
      save_donate_code: () => ({ cancelled: false, path: "C:\\x.jpg" }),
    });
    render(<App />);
    fireEvent.click(tab("设置"));
    fireEvent.click(await screen.findByRole("button", { name: "赞赏码操作" }));
    const items = screen.getAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual(["保存到本地"]);
    fireEvent.click(items[0]!);
    await screen.findByText("已保存到下载目录");
    expect(calls).toContain("save_donate_code");
  });
});

describe("codec status", () => {
  const missing = {
    platform: "windows",
    canDecodeHeif: false,
    heifInstalled: null,
    hevcInstalled: null,
  };

  test("without a decoder the notice opens with both links; 不再提示 closes it for good", async () => {
    const { calls } = fakeHost({
      preview_codec_status: () => missing,
      open_codec_page: () => null,
    });
    const { unmount } = render(<App />);
    const notice = await screen.findByRole("dialog", { name: "HDR PQ照片预览需要安装扩展" });
    fireEvent.click(within(notice).getByText("HEVC 视频扩展（OEM版，免费）"));
    within(notice).getByText("HEIF 图像扩展（免费）");
    within(notice).getByText("通用版（收费）");
    await waitFor(() => expect(calls).toContain("open_codec_page"));
    expect(screen.queryByRole("dialog")).not.toBeNull();
    fireEvent.click(within(notice).getByRole("checkbox", { name: "不再提示" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(localStorage.getItem(storageKeys.codecNoticeDismissed)).toBe("1");
    unmount();
    render(<App />);
    await waitFor(() =>
      expect(calls.filter((call) => call === "preview_codec_status")).toHaveLength(2),
    );
    await act(() => Promise.resolve());
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test("with both packages but no decoder the block says both are installed and the notice still opens", async () => {
    fakeHost({
      preview_codec_status: () => ({ ...missing, heifInstalled: true, hevcInstalled: true }),
    });
    render(<App />);
    const notice = await screen.findByRole("dialog");
    within(notice).getByText("HEIF 图像扩展（已安装）");
    within(notice).getByText("HEVC 视频扩展（已安装）");
    fireEvent.click(within(notice).getByRole("button", { name: "以后再说" }));
    fireEvent.click(tab("设置"));
    screen.getByText("「HEIF 图像扩展」和「HEVC 视频扩展」均已安装。");
    screen.getByText("若仍然无法预览HIF照片，可尝试重启应用。");
  });

  test("the back key closes the notice first, then settings, then is not consumed", async () => {
    fakeHost({ preview_codec_status: () => missing });
    render(<App />);
    await screen.findByRole("dialog");
    fireEvent.click(tab("设置"));
    expect(pressBack()).toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(heading()).toBe("设置");
    expect(pressBack()).toBe(true);
    expect(heading()).toBe("相机");
    expect(pressBack()).toBe(false);
  });

  test("重新检查 shows 正在检查… until the answer and then 已重新检查; a failed probe shows its text", async () => {
    let answer: (value: unknown) => void = () => {};
    let probes = 0;
    fakeHost({
      preview_codec_status: () =>
        ++probes === 1
          ? { platform: "windows", canDecodeHeif: true, heifInstalled: true, hevcInstalled: true }
          : new Promise((resolve) => (answer = resolve)),
    });
    render(<App />);
    fireEvent.click(tab("设置"));
    fireEvent.click(await screen.findByRole("button", { name: "重新检查" }));
    screen.getByText("正在检查…");
    await act(async () => answer(Promise.reject({ kind: "Unknown", message: "x" })));
    await screen.findByText("操作失败");
    expect(screen.queryByText("正在检查…")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "重新检查" }));
    await act(async () =>
      answer({
        platform: "windows",
        canDecodeHeif: true,
        heifInstalled: null,
        hevcInstalled: null,
      }),
    );
    await screen.findByText("已重新检查");
  });
});

test("the error boundary replaces the page with the reload card, which shows what failed", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const reload = vi.fn();
  const Broken = () => {
    throw new Error("drawn wrong");
  };
  render(
    <ErrorBoundary reload={reload}>
      <Broken />
    </ErrorBoundary>,
  );
  screen.getByText("出错了");
  const failed = screen.getByText("Error: drawn wrong");
  const hint = screen.getByText(/请把上面的内容发给开发者/);
  expect(failed.compareDocumentPosition(hint) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "重新加载" }));
  expect(reload).toHaveBeenCalled();
  expect(console.error).toHaveBeenCalledWith(
    "[orvi] root error boundary caught:",
    expect.any(Error),
    expect.any(String),
  );
});

test("a screen that throws leaves the window buttons and the quit question alive above the error card", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const { calls, listeners } = fakeHost({
    discover_cameras: () => [camera],
    // A reply the device screen cannot draw.
    connect_camera: () => ({ ...status, firmwareVersion: { major: 1 } }),
    list_contents: () => [],
    get_device_status: () => status,
    "window.close": () => null,
    quit_app: () => null,
  });
  render(<App />);
  fireEvent.click(await screen.findByRole("button", { name: /连接/ }));
  await screen.findByText("出错了");
  expect(screen.queryByRole("navigation")).toBeNull();

  fireEvent.click(screen.getByRole("button", { name: "关闭" }));
  await waitFor(() => expect(calls).toContain("window.close"));
  act(() => listeners.get("quit://requested")!({ runningJobs: 1, unfinishedFiles: 2 }));
  const question = screen.getByRole("alertdialog", { name: "导出尚未完成。确定要退出吗？" });
  expect(document.querySelector(".error-page")!.hasAttribute("inert")).toBe(true);
  fireEvent.click(within(question).getByRole("button", { name: "退出" }));
  await waitFor(() => expect(calls).toContain("quit_app"));
});

describe("safe-area insets", () => {
  const window = (inner: { x: number; y: number; width: number; height: number }, scale = 1) => ({
    scale,
    outerPosition: { x: 100, y: 100 },
    outerSize: { width: 600, height: 720 },
    innerPosition: { x: inner.x, y: inner.y },
    innerSize: { width: inner.width, height: inner.height },
  });

  test.each([
    [
      "the same rectangles",
      window({ x: 100, y: 100, width: 600, height: 720 }),
      { top: 0, right: 0, bottom: 0, left: 0 },
    ],
    [
      "a notch on top",
      window({ x: 100, y: 130, width: 600, height: 680 }),
      { top: 30, right: 0, bottom: 10, left: 0 },
    ],
    [
      "scaled",
      window({ x: 100, y: 130, width: 600, height: 690 }, 1.5),
      { top: 20, right: 0, bottom: 0, left: 0 },
    ],
    ["inner 2 px left of outer", window({ x: 98, y: 100, width: 600, height: 720 }), null],
    ["an inset over half the height", window({ x: 100, y: 500, width: 600, height: 100 }), null],
    ["a scale of 0", window({ x: 100, y: 100, width: 600, height: 720 }, 0), null],
  ])("%s", (_, geometry, insets) => expect(computeInsets(geometry)).toEqual(insets));
});

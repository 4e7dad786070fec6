import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { buildPreviews, type Previews } from "../../app/previews";
import { ContentManager } from "../../domain/browse/content_manager";
import type { StorageRecord } from "../../adapters/commands";
import type { ContentsPort } from "../../domain/content/contents_port";
import type { EntryRecord } from "../../domain/content/records";
import { MemoryPreviewDatabase } from "../../domain/preview/database";
import { BrowseScreen, type BrowseScreenProps } from "./BrowseScreen";

const SD = "/ccapi/ver120/contents/sd";
const FOLDER = `${SD}/100CANON`;
const DATE = "Wed, 06 Mar 2024 10:00:00";

const file = (name: string, lastModified = DATE): EntryRecord => ({
  path: `${FOLDER}/${name}`,
  contentClass: "Photo",
  isDirectory: false,
  size: 1000,
  lastModified,
});

function camera(entries: EntryRecord[], info: (path: string) => string | null = () => DATE) {
  const contents = {
    list: vi.fn(async (directory?: string) =>
      directory === SD
        ? [
            {
              path: FOLDER,
              contentClass: "Other",
              isDirectory: true,
              size: null,
              lastModified: null,
            },
          ]
        : [...entries],
    ),
    number: vi.fn(async () => Promise.reject({ kind: "ListFailed", message: "" })),
    listPage: vi.fn(),
    info: vi.fn(async (paths: readonly string[]) =>
      paths.map((path) => ({ path, size: 1000, lastModified: info(path), playtime: null })),
    ),
    thumbnailBatch: vi.fn(async (paths: readonly string[]) => ({
      results: paths.map((path) => ({
        status: "fulfilled" as const,
        value: { url: `blob:${path}`, rotation: 0, blob: new Blob(["x"]) },
      })),
      skipped: [],
    })),
    fullImage: vi.fn(async (_path: string, _kind: string): Promise<unknown> => null),
    deleteContents: vi.fn(async (_paths: readonly string[], _onEvent: unknown) => {}),
    cancelDelete: vi.fn(async () => {}),
  };
  let built: Previews | null = null;
  const manager = new ContentManager({
    contents: contents as unknown as ContentsPort,
    remembered: { read: () => null, remember: () => {} },
    previews: (host) =>
      (built = buildPreviews(contents as unknown as ContentsPort, host, {
        database: new MemoryPreviewDatabase(),
      })),
    now: () => new Date(2024, 2, 6, 12).getTime(),
  });
  manager.syncStorages([{ name: "SD1", path: SD } as StorageRecord]);
  previewsOf.set(manager, built!);
  return { contents, manager };
}

/** The previews each test's manager hosts, as the page's core keeps them for the screen. */
const previewsOf = new WeakMap<ContentManager, Previews>();

/** A scrolling content area that is far from its end, unlike jsdom's empty layout. */
function Scroller({ children }: { children: React.ReactNode }) {
  return (
    <div
      style={{ overflowY: "auto" }}
      ref={(element) => {
        if (!element) return;
        Object.defineProperty(element, "scrollHeight", { configurable: true, value: 10_000 });
        Object.defineProperty(element, "clientHeight", { configurable: true, value: 500 });
      }}
    >
      {children}
    </div>
  );
}

function show(manager: ContentManager, props: Partial<BrowseScreenProps> = {}) {
  const handlers = { onExport: vi.fn(), onNeedsCamera: vi.fn() };
  render(
    <Scroller>
      <BrowseScreen
        manager={manager}
        previews={previewsOf.get(manager)!.previews}
        memory={previewsOf.get(manager)!.caches.memory}
        fullPreview={previewsOf.get(manager)!.fullPreview}
        shown
        lost={false}
        exportDisabled={false}
        exportDisabledReason="正在导出：等这次传完，或先在导出页取消它"
        {...handlers}
        {...props}
      />
    </Scroller>,
  );
  return handlers;
}

async function enterFolder(manager: ContentManager) {
  manager.sessionEstablished("uuid:1");
  await act(async () => manager.enter(FOLDER));
  await screen.findAllByRole("button", { name: /^看大图/ });
}

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => "blob:stored");
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the browse screen", () => {
  test("the walk fetches a screenful of photos ahead and stops there", async () => {
    const entries = Array.from({ length: 200 }, (_, index) =>
      file(`IMG_${String(index).padStart(4, "0")}.JPG`),
    );
    const { contents, manager } = camera(entries);
    manager.setScreenful(20);
    show(manager);
    await enterFolder(manager);
    const asked = () => contents.thumbnailBatch.mock.calls.flatMap(([paths]) => paths);
    await vi.waitFor(() => expect(asked()).toHaveLength(24), { timeout: 3000 });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(manager.getSnapshot().reveal.started).toBe(24);
    expect(asked()).toHaveLength(24);
    expect(asked()[0]).toBe(`${FOLDER}/IMG_0199.JPG`);
    expect(screen.getByRole("heading", { name: /今天/ })).toBeTruthy();
  });

  test("another folder opens at its top, not where the last one was left", async () => {
    const { manager } = camera([file("IMG_0001.JPG")]);
    show(manager);
    await enterFolder(manager);
    const feed = document.querySelector<HTMLElement>('[style*="overflow"]')!;
    feed.scrollTop = 1500;
    await act(async () => manager.enter(SD));
    await screen.findByRole("button", { name: /100CANON/ });
    expect(feed.scrollTop).toBe(0);
  });

  test("a hidden screen asks the camera nothing and tells nothing; shown again it goes on", async () => {
    const entries = Array.from({ length: 60 }, (_, index) =>
      file(`IMG_${String(index).padStart(4, "0")}.JPG`),
    );
    const { contents, manager } = camera(entries);
    manager.setScreenful(20);
    const props = {
      manager,
      previews: previewsOf.get(manager)!.previews,
      memory: previewsOf.get(manager)!.caches.memory,
      fullPreview: previewsOf.get(manager)!.fullPreview,
      lost: true,
      exportDisabled: false,
      exportDisabledReason: "",
      onExport: vi.fn(),
      onNeedsCamera: vi.fn(),
    };
    const { rerender } = render(
      <Scroller>
        <BrowseScreen {...props} shown={false} />
      </Scroller>,
    );
    manager.sessionEstablished("uuid:1");
    await act(async () => manager.enter(FOLDER));
    await vi.waitFor(() => expect(manager.getSnapshot().listingComplete).toBe(true));
    // The scroller is at its end and the feed changes: a shown screen would ask for more here.
    const scroller = document.querySelector<HTMLElement>(".browse-screen")!.parentElement!;
    Object.defineProperty(scroller, "scrollHeight", { configurable: true, value: 500 });
    await act(async () => {
      fireEvent.scroll(scroller);
      await new Promise((resolve) => setTimeout(resolve, 300));
    });
    rerender(
      <Scroller>
        <BrowseScreen {...props} lost={false} shown={false} />
      </Scroller>,
    );
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(contents.thumbnailBatch).not.toHaveBeenCalled();
    expect(contents.info).not.toHaveBeenCalled();
    expect(props.onNeedsCamera).not.toHaveBeenCalled();
    expect(manager.paused).toBe(false);
    expect(manager.getSnapshot().reveal).toMatchObject({ started: 0, hintEnd: 24 });

    rerender(
      <Scroller>
        <BrowseScreen {...props} lost={false} shown />
      </Scroller>,
    );
    await screen.findAllByRole("button", { name: /^看大图/ });
    await vi.waitFor(() => expect(manager.getSnapshot().reveal.started).toBeGreaterThan(0));
  });

  test("the walk goes at most 24 photos past the last dated photo when dates fail", async () => {
    const entries = Array.from({ length: 200 }, (_, index) =>
      file(`IMG_${String(index).padStart(4, "0")}.JPG`),
    );
    const { contents, manager } = camera(entries);
    contents.info.mockRejectedValue({ kind: "ListFailed", message: "" });
    manager.setScreenful(100);
    show(manager);
    manager.sessionEstablished("uuid:1");
    await act(async () => manager.enter(FOLDER));
    await vi.waitFor(() => expect(manager.getSnapshot().reveal.started).toBe(24), {
      timeout: 3000,
    });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(manager.getSnapshot().reveal.started).toBe(24);
  });

  test("scrolling holds the day loads until 200 ms after the last scroll", async () => {
    const { manager } = camera([file("IMG_0001.JPG")]);
    show(manager);
    await enterFolder(manager);
    vi.useFakeTimers();
    const scroller = document.querySelector<HTMLElement>(".browse-screen")!.parentElement!;
    fireEvent.scroll(scroller);
    expect(manager.paused).toBe(true);
    act(() => vi.advanceTimersByTime(150));
    fireEvent.scroll(scroller);
    act(() => vi.advanceTimersByTime(150));
    expect(manager.paused).toBe(true);
    act(() => vi.advanceTimersByTime(60));
    expect(manager.paused).toBe(false);
  });

  test("picking a day with the RAW filter selects every file and counts only the RAW ones", async () => {
    const { manager } = camera([file("IMG_0001.JPG"), file("IMG_0001.CR3"), file("IMG_0002.JPG")]);
    show(manager);
    await enterFolder(manager);
    manager.setFormatFilter("raw");
    const dayBox = await screen.findByRole("checkbox", { name: "勾选「今天」这一天的全部文件" });
    fireEvent.click(dayBox);
    expect(manager.getSnapshot().selected).toEqual([
      `${FOLDER}/IMG_0001.JPG`,
      `${FOLDER}/IMG_0001.CR3`,
    ]);
    await screen.findByText("已选择 1 个文件，共 1000 字节");
    expect(dayBox.getAttribute("aria-checked")).toBe("true");
    // The JPG-only photo is hidden by the filter, and the tags show the RAW file only, by a name
    // that is read out.
    expect(screen.queryByRole("button", { name: "看大图：IMG_0002" })).toBeNull();
    expect([...document.querySelectorAll(".tile-tag")].map((tag) => tag.textContent)).toEqual([
      "CR3CR3（照片）",
    ]);
    expect(screen.getByText("CR3（照片）").className).toBe("visually-hidden");
  });

  test("while reconnecting, actions only say so", async () => {
    const { manager } = camera([file("IMG_0001.JPG")]);
    manager.sessionEstablished("uuid:1");
    await act(async () => manager.enter(SD));
    const { onNeedsCamera } = show(manager, { lost: true });
    const folderTile = await screen.findByText("100CANON");
    onNeedsCamera.mockClear();
    fireEvent.click(folderTile);
    fireEvent.click(screen.getByRole("button", { name: "格式范围" }));
    expect(onNeedsCamera).toHaveBeenCalledTimes(2);
    expect(manager.getSnapshot().directory).toBe(SD);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  test("the delete confirmation names the count and deletes on its danger button", async () => {
    const { contents, manager } = camera([file("IMG_0001.JPG"), file("IMG_0002.JPG")]);
    show(manager);
    await enterFolder(manager);
    fireEvent.click(screen.getByRole("checkbox", { name: "勾选「IMG_0001」的全部 1 个格式" }));
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    const dialog = screen.getByRole("alertdialog", { name: "确定要删除这 1 个文件吗？" });
    fireEvent.click(within(dialog).getByRole("button", { name: "删除" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await vi.waitFor(() => expect(contents.deleteContents).toHaveBeenCalled());
    expect(contents.deleteContents.mock.calls[0]![0]).toEqual([`${FOLDER}/IMG_0001.JPG`]);
  });

  test("export is held back while an export runs and hands over the export selection", async () => {
    const { manager } = camera([file("IMG_0001.JPG")]);
    const { onExport } = show(manager, { exportDisabled: true });
    await enterFolder(manager);
    fireEvent.click(screen.getByRole("checkbox", { name: "勾选「IMG_0001」的全部 1 个格式" }));
    const reason = "正在导出：等这次传完，或先在导出页取消它";
    const button = screen.getByRole("button", { name: "导出", description: reason });
    expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(button.title).toBe(reason);
    screen.getByRole("button", {
      name: "删除",
      description: "正在导出：相机会拒绝与下载并发的删除，等它跑完再删",
    });
    cleanup();
    const again = show(manager);
    fireEvent.click(await screen.findByRole("button", { name: "导出" }));
    expect(again.onExport).toHaveBeenCalledWith([`${FOLDER}/IMG_0001.JPG`]);
    expect(onExport).not.toHaveBeenCalled();
  });

  test("the rail shows two days, or a day and the earlier photos, never one entry", async () => {
    const { manager } = camera(
      [file("IMG_0002.JPG"), file("IMG_0001.JPG", "Tue, 05 Mar 2024 10:00:00")],
      (path) => (path.endsWith("IMG_0001.JPG") ? "Tue, 05 Mar 2024 10:00:00" : DATE),
    );
    show(manager);
    await enterFolder(manager);
    const rail = await screen.findByRole("navigation", { name: "日期导航" });
    await vi.waitFor(() => expect(within(rail).getAllByRole("button")).toHaveLength(2));
    expect(
      within(rail)
        .getAllByRole("button")
        .map((entry) => entry.textContent),
    ).toEqual([expect.stringMatching(/\(1\)$/), expect.stringMatching(/\(1\)$/)]);
  });

  test("under a format filter the rail lists only the days that show a photo, with what they show", async () => {
    const dates: Record<string, string> = {
      "IMG_0003.JPG": DATE,
      "IMG_0002.JPG": "Tue, 05 Mar 2024 10:00:00",
      "IMG_0002.CR3": "Tue, 05 Mar 2024 10:00:00",
      "IMG_0001.CR3": "Mon, 04 Mar 2024 10:00:00",
      "IMG_0000.CR3": "Mon, 04 Mar 2024 09:00:00",
    };
    const { manager } = camera(
      Object.entries(dates).map(([name, date]) => file(name, date)),
      (path) => dates[path.slice(FOLDER.length + 1)]!,
    );
    show(manager);
    await enterFolder(manager);
    const entries = async () =>
      within(await screen.findByRole("navigation", { name: "日期导航" }))
        .getAllByRole("button")
        .map((entry) => entry.textContent);
    await vi.waitFor(async () =>
      expect(await entries()).toEqual(["今天(1)", "昨天(1)", "3月4日(2)"]),
    );
    act(() => manager.setFormatFilter("raw"));
    expect(await entries()).toEqual(["昨天(1)", "3月4日(2)"]);
    const rail = screen.getByRole("navigation", { name: "日期导航" });
    expect(within(rail).getByRole("button", { name: "昨天(1)" }).getAttribute("aria-current")).toBe(
      "true",
    );
  });

  test("the lightbox says the camera is slow after 1.5 s without an image, over the tile's thumbnail turned as on the tile", async () => {
    const { contents, manager } = camera([file("IMG_0001.JPG")]);
    contents.thumbnailBatch.mockImplementation(async (paths: readonly string[]) => ({
      results: paths.map((path) => ({
        status: "fulfilled" as const,
        value: { url: `blob:${path}`, rotation: 1, blob: new Blob(["x"]) },
      })),
      skipped: [],
    }));
    let deliver!: (image: unknown) => void;
    contents.fullImage.mockImplementation(() => new Promise((resolve) => (deliver = resolve)));
    show(manager);
    await enterFolder(manager);
    const tile = screen.getByRole("button", { name: "看大图：IMG_0001" });
    await vi.waitFor(() =>
      expect(tile.querySelector("img")?.style.transform).toBe("rotate(-90deg)"),
    );
    vi.useFakeTimers();
    fireEvent.click(tile);
    const dialog = screen.getByRole("dialog", { name: "大图预览" });
    const standIn = dialog.querySelector<HTMLImageElement>(".lightbox-thumb");
    expect(standIn?.getAttribute("src")).toBe(`blob:${FOLDER}/IMG_0001.JPG`);
    expect(standIn?.style.transform).toBe("rotate(-90deg)");
    await act(async () => vi.advanceTimersByTime(1400));
    expect(within(dialog).queryByText("正在取完整图（相机慢时可能要等一会儿）")).toBeNull();
    await act(async () => vi.advanceTimersByTime(200));
    expect(within(dialog).getByText("正在取完整图（相机慢时可能要等一会儿）")).toBeTruthy();
    await act(async () => deliver({ url: "blob:full", rotation: 0, blob: new Blob(["x"]) }));
    expect(within(dialog).getByRole("button", { name: "关闭大图" })).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { buildPreviews } from "../../app/previews";
import { MemoryPreviewDatabase, type PreviewDatabase } from "../preview/database";
import { VIEW_DWELL_MS } from "../timing";
import { ContentManager, type ContentManagerOptions } from "./content_manager";
import type { StorageRecord } from "../../adapters/commands";
import type { ContentsPort } from "../content/contents_port";
import type { DeleteEvent, EntryRecord, PreviewImage } from "../content/records";

const file = (path: string, lastModified: string | null = null): EntryRecord => ({
  path,
  contentClass: "Photo",
  isDirectory: false,
  size: 1000,
  lastModified,
});
const storage = (name: string, path: string): StorageRecord =>
  ({ name, path, isViewed: false }) as unknown as StorageRecord;
const failure = (kind: string) => ({ kind, message: kind });

const SD = "/ccapi/ver120/contents/sd";
const FOLDER = `${SD}/100CANON`;

/** A camera whose folders are listed from `tree`; `pages` splits a folder into pages of that size. */
function fakeCamera(tree: Record<string, EntryRecord[]>, pageSize?: number) {
  const calls: string[] = [];
  const contents = {
    list: vi.fn(async (directory?: string) => {
      calls.push(`list ${directory}`);
      const entries = tree[directory ?? ""];
      if (!entries) throw failure("ListFailed");
      return [...entries];
    }),
    number: vi.fn(async (directory?: string) => {
      calls.push(`number ${directory}`);
      if (!pageSize) throw failure("ListFailed");
      const entries = tree[directory ?? ""] ?? [];
      return { contents: entries.length, pages: Math.ceil(entries.length / pageSize) };
    }),
    listPage: vi.fn(async (page: number, directory?: string, _options?: object) => {
      calls.push(`page ${page}`);
      const entries = tree[directory ?? ""] ?? [];
      return entries.slice((page - 1) * pageSize!, page * pageSize!);
    }),
    info: vi.fn(async (paths: readonly string[]) =>
      paths.map((path) => ({
        path,
        size: 1000,
        lastModified: "Wed, 06 Mar 2024 10:00:00",
        playtime: null,
      })),
    ),
    thumbnailBatch: vi.fn(async (paths: readonly string[]) => ({
      results: paths.map((path): PromiseSettledResult<PreviewImage> => ({
        status: "fulfilled",
        value: { url: `blob:${path}`, rotation: 0, blob: new Blob(["x"]) },
      })),
      skipped: [] as string[],
    })),
    fullImage: vi.fn(async () => null),
    deleteContents: vi.fn(async () => {}),
    cancelDelete: vi.fn(async () => {}),
  };
  return { contents, calls };
}

function makeManager(
  contents: object,
  {
    database = new MemoryPreviewDatabase(),
    ...extra
  }: Partial<ContentManagerOptions> & { database?: PreviewDatabase } = {},
) {
  const remembered = { value: null as string | null };
  const notices = {
    relisted: vi.fn(),
    listingFailed: vi.fn(),
    deleteFinished: vi.fn(),
    directoryChange: vi.fn(),
  };
  const manager = new ContentManager({
    contents: contents as ContentsPort,
    remembered: { read: () => remembered.value, remember: (folder) => (remembered.value = folder) },
    onRelisted: notices.relisted,
    onListingFailed: notices.listingFailed,
    onDeleteFinished: notices.deleteFinished,
    onDirectoryChange: notices.directoryChange,
    previews: (host) => buildPreviews(contents as ContentsPort, host, { database }),
    ...extra,
  });
  return { manager, remembered, notices };
}

const itemPaths = (manager: ContentManager) => manager.getSnapshot().items.map((item) => item.path);

const lookingView = (atEnd = () => false) => ({ lost: false, onNeedsCamera: vi.fn(), atEnd });

/** Shows the feed to the walk, every tile in view, until the walk has nothing left to do. */
async function walkFeed(manager: ContentManager) {
  await vi.waitFor(() => expect(manager.getSnapshot().listingComplete).toBe(true));
  const detach = manager.walk.attach(lookingView());
  await vi.waitFor(() => expect(manager.walk.phase.kind).toBe("waiting"));
  detach();
}

const askedThumbnails = (contents: { thumbnailBatch: { mock: { calls: unknown[][] } } }) =>
  contents.thumbnailBatch.mock.calls.flatMap(([paths]) => paths as string[]);

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => "blob:stored");
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => vi.useRealTimers());

describe("listing a folder", () => {
  test("pages are asked newest first; the first is shown at once and the rest appended", async () => {
    const entries = ["A", "B", "C", "D", "E"].map((name) => file(`${FOLDER}/IMG_${name}.JPG`));
    const { contents, calls } = fakeCamera({ [FOLDER]: entries }, 2);
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    const seen: string[][] = [];
    manager.subscribe(() => seen.push(itemPaths(manager)));
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.browseState.listingComplete).toBe(true));
    expect(calls).toEqual([`number ${FOLDER}`, "page 3", "page 2", "page 1"]);
    // The older pages give way to the previews of what the first one shows.
    expect(contents.listPage.mock.calls.map((call) => call.at(2))).toEqual([
      {},
      { priority: 3 },
      { priority: 3 },
    ]);
    expect(seen.find((paths) => paths.length > 0)).toEqual([`${FOLDER}/IMG_E.JPG`]);
    expect(itemPaths(manager)).toEqual(
      ["E", "D", "C", "B", "A"].map((name) => `${FOLDER}/IMG_${name}.JPG`),
    );
  });

  test.each([
    ["contents_number fails", undefined],
    ["a page fails", 2],
  ])("when %s the folder is listed whole, without a notice", async (_, pageSize) => {
    const entries = ["A", "B", "C"].map((name) => file(`${FOLDER}/IMG_${name}.JPG`));
    const { contents, calls } = fakeCamera({ [FOLDER]: entries }, pageSize);
    if (pageSize) contents.listPage.mockRejectedValueOnce(failure("ListFailed"));
    const { manager, notices } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(3));
    expect(calls.filter((call) => call.startsWith("list"))).toEqual([`list ${FOLDER}`]);
    expect(notices.listingFailed).not.toHaveBeenCalled();
  });

  test.each([
    ["answers in the end", 3, ["page 3", "page 2", "page 2", "page 2", "page 2", "page 1"], 5],
    ["stays busy", Infinity, ["page 3", "page 2", "page 2", "page 2", "page 2"], 0],
  ])("a page that the camera refuses as busy is asked again by itself, and %s", async (...row) => {
    const [, refusals, pageCalls, shown] = row;
    vi.useFakeTimers();
    const entries = ["A", "B", "C", "D", "E"].map((name) => file(`${FOLDER}/IMG_${name}.JPG`));
    const { contents, calls } = fakeCamera({ [FOLDER]: entries }, 2);
    const busy = { kind: "ListFailed", message: "相机暂时不可用：Device busy" };
    const listPage = contents.listPage.getMockImplementation()!;
    let refused = 0;
    contents.listPage.mockImplementation(async (page, directory) => {
      if (page === 2 && refused < refusals) {
        refused += 1;
        calls.push("page 2");
        throw busy;
      }
      return listPage(page, directory);
    });
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    for (let waited = 0; waited < 10_000; waited += 500) await vi.advanceTimersByTimeAsync(500);
    expect(calls.filter((call) => !call.startsWith("number"))).toEqual(pageCalls);
    expect(manager.getSnapshot().items).toHaveLength(shown);
    if (!shown) {
      expect(manager.getSnapshot().phase).toMatchObject({
        kind: "unavailable",
        message: "相机正忙",
      });
    }
  });

  test("a folder of 100 pages is listed page by page; one said to have more than 200 fails at once", async () => {
    const entries = Array.from({ length: 9_999 }, (_, i) => file(`${FOLDER}/IMG_${i}.JPG`));
    const { contents, calls } = fakeCamera({ [FOLDER]: entries }, 100);
    const { manager, notices } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.browseState.listingComplete).toBe(true));
    expect(calls.filter((call) => call.startsWith("page"))).toHaveLength(100);
    expect(manager.getSnapshot().items).toHaveLength(9_999);

    contents.number.mockImplementationOnce(async (directory?: string) => {
      calls.push(`number ${directory}`);
      return { contents: 20_001, pages: 201 };
    });
    calls.length = 0;
    manager.reload();
    await vi.waitFor(() => expect(manager.getSnapshot().phase.kind).toBe("unavailable"));
    // Neither a page nor the whole folder is asked: the camera would answer 200 pages for nothing.
    expect(calls).toEqual([`number ${FOLDER}`]);
    const bound = "列举页数超过上限（200 页）";
    expect(manager.getSnapshot().phase).toMatchObject({ message: bound });
    expect(notices.listingFailed).toHaveBeenCalledWith(bound);
  });

  test("a folder whose pages pass the listing's bound in text is listed whole, and fails", async () => {
    // Twelve pages of 1 MiB each to a page: the third passes 32 MiB.
    const long = "x".repeat(1024 * 1024);
    const entries = Array.from({ length: 36 }, (_, i) => file(`${FOLDER}/${i}${long}.JPG`));
    const { contents, calls } = fakeCamera({ [FOLDER]: entries }, 12);
    contents.list.mockRejectedValue({ kind: "ListFailed", message: "列举内容超过上限（32 MiB）" });
    const { manager, notices } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(notices.listingFailed).toHaveBeenCalled());
    expect(calls).toEqual([`number ${FOLDER}`, "page 3", "page 2", "page 1"]);
    expect(contents.list).toHaveBeenCalledWith(FOLDER);
    expect(manager.getSnapshot().items.length).toBeLessThanOrEqual(24);
  });

  test("a failed listing shows why, and names a missing storage", async () => {
    const { contents } = fakeCamera({});
    contents.list.mockRejectedValue(failure("UnknownStorage"));
    const { manager, notices } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().phase.kind).toBe("unavailable"));
    expect(manager.getSnapshot().phase).toEqual({
      kind: "unavailable",
      reason: "storageMissing",
      message: "相机上没有这块存储卡",
    });
    expect(notices.listingFailed).toHaveBeenCalledWith("相机上没有这块存储卡");
    expect(manager.getSnapshot().listRefreshed).toBe(true);
  });

  test("a remembered folder that is gone after reconnecting shows the root quietly and is forgotten", async () => {
    const { contents } = fakeCamera({});
    const { manager, remembered, notices } = makeManager(contents, {
      remembered: { read: () => FOLDER, remember: (folder) => (remembered.value = folder) },
    });
    remembered.value = FOLDER;
    manager.syncStorages([storage("SD1", "/ccapi/ver120/contents/sd")]);
    manager.sessionEstablished("uuid:1");
    expect(manager.getSnapshot().directory).toBe(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().phase.kind).toBe("browsing"));
    expect(manager.getSnapshot().directory).toBeNull();
    expect(remembered.value).toBeNull();
    expect(notices.listingFailed).not.toHaveBeenCalled();
  });

  test("a user reload lists again and names the folder", async () => {
    const { contents } = fakeCamera({ [FOLDER]: [file(`${FOLDER}/IMG_1.JPG`)] });
    const { manager, notices } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(1));
    manager.reload();
    expect(manager.getSnapshot().phase.kind).toBe("reloading");
    await vi.waitFor(() => expect(notices.relisted).toHaveBeenCalledWith("100CANON"));
  });

  test("entering a folder listed before shows the cached entries while the camera is asked", async () => {
    const other = "/ccapi/ver120/contents/sd/101CANON";
    const { contents } = fakeCamera({ [FOLDER]: [file(`${FOLDER}/IMG_1.JPG`)], [other]: [] });
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.browseState.listing.kind).toBe("ready"));
    manager.enter(other);
    await vi.waitFor(() => expect(manager.getSnapshot().phase.kind).toBe("empty"));
    manager.enter(FOLDER);
    expect(manager.getSnapshot().phase.kind).toBe("reloading");
    expect(itemPaths(manager)).toEqual([`${FOLDER}/IMG_1.JPG`]);
  });
});

describe("going up and back", () => {
  const folderEntry = (path: string): EntryRecord => ({ ...file(path), isDirectory: true });

  test("listing the card's top folder keeps what its subfolders fetched, in memory and stored", async () => {
    const photos = ["1", "2"].map((name) => file(`${FOLDER}/IMG_000${name}.JPG`));
    const readme = file(`${SD}/README.TXT`);
    const tree = { [SD]: [folderEntry(FOLDER), readme], [FOLDER]: photos };
    const { contents } = fakeCamera(tree);
    const database = new MemoryPreviewDatabase();
    const { manager } = makeManager(contents, { database });
    const fetchShown = walkFeed;
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await fetchShown(manager);
    manager.enter(SD);
    await fetchShown(manager);
    expect(contents.thumbnailBatch).toHaveBeenCalledTimes(3);

    // A file of the top folder that went away is still forgotten there.
    tree[SD] = [folderEntry(FOLDER)];
    manager.reload();
    await vi.waitFor(() => expect(itemPaths(manager)).toEqual([FOLDER]));
    manager.enter(FOLDER);
    await fetchShown(manager);
    expect(contents.thumbnailBatch).toHaveBeenCalledTimes(3);
    const storedUnder = async (folder: string) =>
      (await database.prefix(`uuid:1|m|${folder}/`)).map((record) => record.path).sort();
    await vi.waitFor(async () =>
      expect(await storedUnder(SD)).toEqual(photos.map((photo) => photo.path)),
    );

    // A fresh page finds the pictures in the store.
    const fresh = fakeCamera(tree);
    const again = makeManager(fresh.contents, { database }).manager;
    again.sessionEstablished("uuid:1");
    again.enter(FOLDER);
    await fetchShown(again);
    expect(fresh.contents.thumbnailBatch).not.toHaveBeenCalled();
  });
});

describe("storages", () => {
  test("an equal storage list changes nothing in a folder and refreshes the root tiles", async () => {
    const sd = "/ccapi/ver120/contents/sd";
    const { contents } = fakeCamera({ [FOLDER]: [] });
    const { manager } = makeManager(contents);
    const two = [storage("SD1", sd), storage("SD2", `${sd}2`)];
    manager.syncStorages(two);
    manager.sessionEstablished("uuid:1");
    expect(itemPaths(manager)).toEqual([sd, `${sd}2`]);
    const atRoot = manager.browseState;
    manager.syncStorages([storage("SD1", sd), storage("SD2", `${sd}2`)]);
    expect(manager.browseState).not.toBe(atRoot);
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.browseState.listing.kind).toBe("ready"));
    const inFolder = manager.browseState;
    manager.syncStorages([storage("SD1", sd), storage("SD2", `${sd}2`)]);
    expect(manager.browseState).toBe(inFolder);
  });
  test("the root waits for the storages, and a status that lists none says so", () => {
    const { contents } = fakeCamera({});
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    expect(manager.getSnapshot().phase.kind).toBe("entering");
    manager.syncStorages([]);
    expect(manager.getSnapshot().phase).toEqual({ kind: "empty", reason: "noStorages" });
  });
});

describe("selection and the format filter", () => {
  test("the export selection follows the filter; the selection itself stays", async () => {
    const { contents } = fakeCamera({
      [FOLDER]: [file(`${FOLDER}/IMG_0001.JPG`), file(`${FOLDER}/IMG_0001.CR3`)],
    });
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(2));
    manager.clickPreview(`${FOLDER}/IMG_0001.JPG`);
    manager.setFormatFilter("raw");
    const view = manager.getSnapshot();
    expect(view.selected).toHaveLength(2);
    expect(view.exportSelection).toEqual([`${FOLDER}/IMG_0001.CR3`]);
    expect(view.selectedCount).toBe(1);
    await vi.waitFor(() => expect(manager.getSnapshot().selectedSize).toBe(1000));
  });
});

describe("camera events and deletes", () => {
  test("an event deleting a file forgets it and lists the folder again; one adding it back, asks for it again", async () => {
    const entries = [file(`${FOLDER}/IMG_0001.JPG`), file(`${FOLDER}/IMG_0002.JPG`)];
    const tree = { [FOLDER]: entries };
    const { contents, calls } = fakeCamera(tree);
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await walkFeed(manager);
    tree[FOLDER] = [entries[1]!];
    calls.length = 0;
    manager.applyEventChanges([], [entries[0]!.path], []);
    await vi.waitFor(() => expect(itemPaths(manager)).toEqual([entries[1]!.path]));
    expect(calls).toEqual([`list ${FOLDER}`]);

    tree[FOLDER] = entries;
    contents.thumbnailBatch.mockClear();
    manager.applyEventChanges([entries[0]!.path], [], []);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(2));
    await walkFeed(manager);
    expect(askedThumbnails(contents)).toEqual([entries[0]!.path]);
  });

  test("an event in a folder not shown drops its cached listing", async () => {
    const other = `${SD}/101CANON`;
    const { contents } = fakeCamera({ [FOLDER]: [file(`${FOLDER}/IMG_0001.JPG`)], [other]: [] });
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().listingComplete).toBe(true));
    manager.enter(other);
    await vi.waitFor(() => expect(manager.getSnapshot().phase.kind).toBe("empty"));
    manager.applyEventChanges([`${FOLDER}/IMG_0002.JPG`], [], []);
    manager.enter(FOLDER);
    expect(manager.getSnapshot().phase.kind).toBe("entering");
  });

  test("deleted files leave the listing at once, then the folder is listed again", async () => {
    const entries = ["1", "2", "3"].map((name) => file(`${FOLDER}/IMG_000${name}.JPG`));
    const tree = { [FOLDER]: entries };
    const { contents, calls } = fakeCamera(tree);
    const gone = [entries[1]!.path, entries[2]!.path];
    let listedAfterDelete: string[] | null = null;
    contents.deleteContents.mockImplementation(async (...args: unknown[]) => {
      const onEvent = args[1] as (event: DeleteEvent) => void;
      onEvent({ event: "started", data: { total: 2 } });
      gone.forEach((path, index) =>
        onEvent({
          event: "fileDone",
          data: { done: index + 1, total: 2, path, outcome: "Deleted" },
        }),
      );
      tree[FOLDER] = [entries[0]!];
    });
    const { manager, notices } = makeManager(contents);
    notices.deleteFinished.mockImplementation(() => (listedAfterDelete = itemPaths(manager)));
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(3));
    manager.selectMany(gone, true);
    calls.length = 0;
    await manager.deleteSelected();
    expect(listedAfterDelete).toEqual([entries[0]!.path]);
    expect(notices.deleteFinished.mock.calls[0]![0]).toMatchObject({
      phase: "running",
      done: 2,
      settled: true,
    });
    expect(manager.getSnapshot().selected).toEqual([]);
    await vi.waitFor(() => expect(calls).toEqual([`list ${FOLDER}`]));
  });

  test("a refused delete keeps the listing and does not list again", async () => {
    const entries = [file(`${FOLDER}/IMG_0001.JPG`)];
    const { contents, calls } = fakeCamera({ [FOLDER]: entries });
    contents.deleteContents.mockRejectedValue(failure("ExportRunning"));
    const { manager, notices } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(1));
    manager.selectMany([entries[0]!.path], true);
    calls.length = 0;
    await manager.deleteSelected();
    expect(notices.deleteFinished.mock.calls[0]![0]).toMatchObject({
      errorKind: "ExportRunning",
      phase: "done",
    });
    expect(manager.getSnapshot().isDeleting).toBe(false);
    expect(itemPaths(manager)).toEqual([entries[0]!.path]);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(calls).toEqual([]);
  });
});

describe("sessions", () => {
  test("losing the session remembers the folder and shows it again when the session returns", async () => {
    const { contents } = fakeCamera({ [FOLDER]: [file(`${FOLDER}/IMG_1.JPG`)] });
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(1));
    manager.sessionLost();
    expect(manager.getSnapshot().phase.kind).toBe("noSession");
    expect(manager.getSnapshot().directory).toBeNull();
    manager.sessionEstablished("uuid:1");
    expect(manager.getSnapshot().directory).toBe(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(1));
  });

  test("a reconnect, which brings a new session without losing the old one, shows the folder shown", async () => {
    const { contents } = fakeCamera({ [FOLDER]: [file(`${FOLDER}/IMG_1.JPG`)] });
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(1));
    manager.sessionEstablished("uuid:1");
    expect(manager.getSnapshot().directory).toBe(FOLDER);
    await vi.waitFor(() => expect(itemPaths(manager)).toEqual([`${FOLDER}/IMG_1.JPG`]));

    manager.enter(null);
    manager.sessionLost();
    manager.sessionEstablished("uuid:1");
    expect(manager.getSnapshot().directory).toBe(FOLDER);
    manager.enter(null);
    manager.sessionEstablished("uuid:1");
    expect(manager.getSnapshot().directory).toBeNull();
  });

  test("a reconnect to the same camera shows every picture again, from memory", async () => {
    const photos = ["1", "2"].map((name) => file(`${FOLDER}/IMG_000${name}.JPG`));
    const { contents } = fakeCamera({ [FOLDER]: photos });
    const { manager } = makeManager(contents);
    const shown = () => photos.map((photo) => manager.previewOf(photo.path)?.kind);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await walkFeed(manager);
    expect(shown()).toEqual(["ready", "ready"]);

    manager.sessionEstablished("uuid:1");
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(2));
    expect(shown()).toEqual([undefined, undefined]);
    await walkFeed(manager);
    expect(shown()).toEqual(["ready", "ready"]);
    expect(contents.thumbnailBatch).toHaveBeenCalledTimes(2);
  });

  test("a short drop keeps the feed and the selection, less what the camera no longer lists; another card or camera starts afresh", async () => {
    const photos = ["1", "2", "3"].map((name) => file(`${FOLDER}/IMG_000${name}.JPG`));
    const paths = photos.map((photo) => photo.path);
    const tree = { [FOLDER]: photos };
    const { contents } = fakeCamera(tree);
    const { manager } = makeManager(contents);
    const card = { ...storage("sd", SD), maxSize: 64_000_000_000, spaceSize: 20_000_000_000 };
    manager.syncStorages([card]);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(3));
    manager.selectMany(paths, true);
    const shown = manager.getSnapshot().phase.kind;

    // The camera comes back with the same card, on which IMG_0003 was deleted meanwhile.
    tree[FOLDER] = photos.slice(0, 2);
    manager.syncStorages([{ ...card }]);
    manager.sessionEstablished("uuid:1");
    expect(manager.getSnapshot()).toMatchObject({ phase: { kind: shown }, selected: paths });
    expect(manager.getSnapshot().items).toHaveLength(3);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(2));
    expect(manager.getSnapshot().selected).toEqual(paths.slice(0, 2));

    // Another card of another size in the slot.
    manager.syncStorages([{ ...card, maxSize: 128_000_000_000 }]);
    manager.sessionEstablished("uuid:1");
    expect(manager.getSnapshot().selected).toEqual([]);
    await vi.waitFor(() => expect(manager.getSnapshot().items).toHaveLength(2));

    // Another camera.
    manager.selectMany(paths.slice(0, 2), true);
    manager.sessionEstablished("uuid:2");
    expect(manager.getSnapshot().selected).toEqual([]);
  });

  test.each([
    ["the same free space keeps it", 20_000_000_000, true],
    [
      "other free space, as a swapped card of the same capacity has, drops it",
      30_000_000_000,
      false,
    ],
    ["free space not known drops it", null, false],
  ])("after a short drop the folder stays where it was; of the selection, %s", async (...row) => {
    const [, spaceSize, kept] = row;
    const photos = ["1", "2"].map((name) => file(`${FOLDER}/IMG_000${name}.JPG`));
    const paths = photos.map((photo) => photo.path);
    const { contents } = fakeCamera({ [FOLDER]: photos });
    const { manager } = makeManager(contents);
    const card = { ...storage("sd", SD), maxSize: 64_000_000_000, spaceSize: 20_000_000_000 };
    manager.syncStorages([card]);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.browseState.listing.kind).toBe("ready"));
    manager.selectMany(paths, true);
    const listing = manager.browseState.listing;

    manager.syncStorages([{ ...card, spaceSize }]);
    manager.sessionEstablished("uuid:1");
    expect(manager.browseState.listing).toBe(listing);
    expect(manager.getSnapshot().selected).toEqual(kept ? paths : []);
    await vi.waitFor(() => expect(manager.getSnapshot().listRefreshed).toBe(true));
    expect(manager.getSnapshot().selected).toEqual(kept ? paths : []);
  });

  test("a listing that ends after the user went to another folder is dropped", async () => {
    const other = "/ccapi/ver120/contents/sd/101CANON";
    let answer!: (entries: EntryRecord[]) => void;
    const { contents } = fakeCamera({ [other]: [file(`${other}/IMG_9.JPG`)] });
    contents.list.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(contents.list).toHaveBeenCalled());
    manager.enter(other);
    await vi.waitFor(() => expect(itemPaths(manager)).toEqual([`${other}/IMG_9.JPG`]));
    answer([file(`${FOLDER}/IMG_1.JPG`)]);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(itemPaths(manager)).toEqual([`${other}/IMG_9.JPG`]);
  });

  test("a listing that ends after the session was lost is dropped", async () => {
    let answer!: (entries: EntryRecord[]) => void;
    const { contents } = fakeCamera({});
    contents.list.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(contents.list).toHaveBeenCalled());
    manager.sessionLost();
    answer([file(`${FOLDER}/IMG_1.JPG`)]);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(manager.getSnapshot().phase.kind).toBe("noSession");
    expect(manager.getSnapshot().items).toEqual([]);
  });
});

describe("the reveal walk", () => {
  const photos = (count: number) =>
    Array.from({ length: count }, (_, index) =>
      file(`${FOLDER}/IMG_${String(count - 1 - index).padStart(4, "0")}.JPG`),
    );

  test("the first day shows once its photos are dated; a screenful is fetched, and more on request", async () => {
    const entries = photos(60);
    const { contents } = fakeCamera({ [FOLDER]: entries });
    const { manager } = makeManager(contents);
    manager.setScreenful(20);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().phase.kind).toBe("preparing"));
    expect(manager.getSnapshot().reveal.hintEnd).toBe(24);
    await walkFeed(manager);
    const view = manager.getSnapshot();
    expect(view.phase.kind).toBe("browsing");
    expect(view.days.sections).toHaveLength(1);
    expect(view.reveal).toMatchObject({ started: 24, cursor: 24 });
    // The dates come in one request; the pictures one at a time, in feed order.
    expect(contents.info.mock.calls.map(([paths]) => paths.length)).toEqual([24]);
    expect(askedThumbnails(contents)).toEqual(entries.slice(0, 24).map((entry) => entry.path));
    expect(view.previews.get(entries[0]!.path)).toEqual({
      kind: "ready",
      url: `blob:${entries[0]!.path}`,
      rotation: 0,
    });
    manager.revealMore();
    expect(manager.getSnapshot().reveal.hintEnd).toBe(48);
    await walkFeed(manager);
    expect(askedThumbnails(contents)).toHaveLength(48);
  });

  test.each([
    ["a date", "Wed, 06 Mar 2024 10:00:00"],
    ["no date", null],
  ])(
    "a folder entered again shows its first day from what is known, when the camera told %s",
    async (...row) => {
      const [, lastModified] = row;
      const entries = photos(30);
      const { contents } = fakeCamera({ [FOLDER]: entries, [SD]: [] });
      contents.info.mockImplementation(async (paths: readonly string[]) =>
        paths.map((path) => ({ path, size: 1000, lastModified: lastModified!, playtime: null })),
      );
      const { manager } = makeManager(contents);
      manager.sessionEstablished("uuid:1");
      manager.enter(FOLDER);
      await walkFeed(manager);
      expect(manager.getSnapshot().phase.kind).toBe("browsing");
      const asked = contents.info.mock.calls.length;
      manager.enter(SD);
      await vi.waitFor(() => expect(manager.getSnapshot().phase.kind).toBe("empty"));
      manager.enter(FOLDER);
      await walkFeed(manager);
      expect(manager.getSnapshot().phase.kind).toBe("browsing");
      expect(manager.getSnapshot().days.sections[0]).toMatchObject({ date: lastModified });
      expect(contents.info).toHaveBeenCalledTimes(asked);
    },
  );

  test("a drawn tile is asked for once it has stayed in view, not while it passes, by a clock that lags its timers", async () => {
    // Timers may fire a little before the clock says their time has passed; this clock lags
    // them by a millisecond whenever the dwell timer is due.
    let clock = 0;
    const entries = photos(60);
    const { contents } = fakeCamera({ [FOLDER]: entries });
    const { manager } = makeManager(contents, { now: () => clock });
    manager.setScreenful(20);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().listingComplete).toBe(true));
    manager.walk.setInView([]);
    manager.walk.attach(lookingView());
    await vi.waitFor(() => expect(manager.getSnapshot().phase.kind).toBe("browsing"));
    await vi.waitFor(() => expect(manager.walk.phase.kind).toBe("waiting"));
    expect(manager.getSnapshot().reveal.started).toBe(24);
    expect(contents.thumbnailBatch).not.toHaveBeenCalled();

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const paths = entries.map((entry) => entry.path);
    manager.walk.setInView(paths.slice(0, 12));
    clock = 100;
    manager.walk.setInView(paths.slice(12, 16));
    clock = 100 + VIEW_DWELL_MS - 1;
    await vi.advanceTimersByTimeAsync(VIEW_DWELL_MS);
    expect(manager.walk.phase.kind).toBe("waiting");
    expect(contents.thumbnailBatch).not.toHaveBeenCalled();
    clock += 1;
    await vi.advanceTimersByTimeAsync(VIEW_DWELL_MS);
    expect(askedThumbnails(contents)).toEqual(paths.slice(12, 16));
    clock += 10 * VIEW_DWELL_MS;
    await vi.advanceTimersByTimeAsync(10 * VIEW_DWELL_MS);
    expect(askedThumbnails(contents)).toEqual(paths.slice(12, 16));
  });

  test("the walk rests while paused, while no view shows the feed and while the camera is away", async () => {
    const { contents } = fakeCamera({ [FOLDER]: photos(3) });
    const { manager } = makeManager(contents);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().listingComplete).toBe(true));
    const away = { ...lookingView(), lost: true };
    const detach = manager.walk.attach(away);
    manager.applyEventChanges([], [], [`${FOLDER}/IMG_0000.JPG`]);
    await vi.waitFor(() => expect(manager.getSnapshot().listingComplete).toBe(true));
    expect(away.onNeedsCamera).toHaveBeenCalledTimes(1);
    detach();

    manager.holdDayLoads(true);
    manager.walk.attach(lookingView());
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(contents.info).not.toHaveBeenCalled();
    manager.holdDayLoads(false);
    await vi.waitFor(() => expect(contents.thumbnailBatch).toHaveBeenCalledTimes(3));
  });

  test("a thumbnail refused as busy waits while the day loads rest, and is asked when they resume", async () => {
    const entries = photos(2);
    const { contents } = fakeCamera({ [FOLDER]: entries });
    const busy = { kind: "DeviceBusy", message: "busy" };
    contents.thumbnailBatch.mockImplementation(async (paths: readonly string[]) => ({
      results: paths.map(() => ({ status: "rejected" as const, reason: busy })),
      skipped: [],
    }));
    const { manager } = makeManager(contents);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await walkFeed(manager);
    const held = entries.map(() => ({ kind: "held", reason: "busy" }));
    expect(entries.map((entry) => manager.previewOf(entry.path))).toEqual(held);

    manager.setDayLoadsPaused(true);
    const asked = contents.thumbnailBatch.mock.calls.length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(contents.thumbnailBatch).toHaveBeenCalledTimes(asked);
    contents.thumbnailBatch.mockClear();
    manager.setDayLoadsPaused(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(askedThumbnails(contents)).toEqual(entries.map((entry) => entry.path));
  });

  test("the end of the feed asks for more once per start, and waits for a walk under way", async () => {
    const { contents } = fakeCamera({ [FOLDER]: photos(100) });
    const { manager } = makeManager(contents);
    manager.setScreenful(20);
    manager.sessionEstablished("uuid:1");
    manager.enter(FOLDER);
    await vi.waitFor(() => expect(manager.getSnapshot().listingComplete).toBe(true));
    manager.walk.attach(lookingView(() => true));
    expect(manager.walk.phase.kind).toBe("walking");
    manager.walk.endReached();
    expect(manager.getSnapshot().reveal.hintEnd).toBe(24);
    await vi.waitFor(() => expect(manager.getSnapshot().reveal.hintEnd).toBe(48));
    await vi.waitFor(() => expect(manager.walk.phase.kind).toBe("waiting"));
    manager.walk.endReached();
    await vi.waitFor(() => expect(manager.getSnapshot().reveal.hintEnd).toBe(72));
    await vi.waitFor(() => expect(manager.walk.phase.kind).toBe("waiting"));
    const hint = manager.getSnapshot().reveal.hintEnd;
    manager.walk.endReached();
    manager.walk.endReached();
    expect(manager.getSnapshot().reveal.hintEnd).toBeLessThanOrEqual(hint + 24);
    expect(askedThumbnails(contents).length).toBeGreaterThanOrEqual(48);
  });
});

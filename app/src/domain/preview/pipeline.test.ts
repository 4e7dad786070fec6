import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { groupPhotos } from "../content/photo_groups";
import type { EntryRecord, PhotoGroup, PreviewImage } from "../content/records";
import { PreviewCaches } from "./caches";
import { CacheCounters } from "./counters";
import { MemoryPreviewDatabase } from "./database";
import { FullPreviewer, type FullPreviewHost } from "./full_preview";
import { PreviewMemoryCache } from "./memory_cache";
import { PreviewPipeline, THUMBNAIL_BUDGET, type PipelineHost } from "./pipeline";

const image = (path: string): PreviewImage => ({
  url: `blob:${path}`,
  rotation: 0,
  blob: new Blob(["x"]),
});
const entry = (path: string): EntryRecord => ({
  path,
  contentClass: path.endsWith(".MP4") ? "Video" : "Photo",
  isDirectory: false,
  size: null,
  lastModified: null,
});

type Slot = PromiseSettledResult<PreviewImage> | undefined;

function setup(
  answer: (path: string, index: number) => Slot = (path) => ({
    status: "fulfilled",
    value: image(path),
  }),
) {
  const host: PipelineHost = {
    listingEpoch: () => 0,
    directory: () => "/sd/A",
    loadEntryInfo: vi.fn(),
    changed: vi.fn(),
  };
  const batches: string[][] = [];
  const contents = {
    // As the request queue runs a batch: an item that fails as `stopAfter` says ends it.
    thumbnailBatch: vi.fn(
      async (
        paths: readonly string[],
        options?: { preemptible?: boolean; stopAfter?: (failure: unknown) => boolean },
      ) => {
        batches.push([...paths]);
        const results: Slot[] = [];
        for (const [index, path] of paths.entries()) {
          const slot = answer(path, index);
          results.push(slot);
          if (slot?.status === "rejected" && options?.stopAfter?.(slot.reason)) break;
        }
        while (results.length < paths.length) results.push(undefined);
        return { results, skipped: paths.filter((_, index) => results[index] === undefined) };
      },
    ),
    fullImage: vi.fn(async (_path: string, _kind: string): Promise<PreviewImage | null> => null),
  };
  const caches = new PreviewCaches(new MemoryPreviewDatabase());
  caches.setCurrentCamera("uuid:1");
  const pipeline = new PreviewPipeline(contents as never, caches, host);
  const last = (path: string) => pipeline.stateOf(path);
  return { pipeline, caches, host, contents, batches, last };
}

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => "blob:stored");
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => vi.useRealTimers());

describe("thumbnails", () => {
  test("a fetched thumbnail is served from memory and from the store afterwards", async () => {
    const { pipeline, caches, contents, last } = setup();
    await pipeline.ensurePreviews(["/sd/A/IMG_1.JPG"]);
    expect(last("/sd/A/IMG_1.JPG")).toEqual({
      kind: "ready",
      url: "blob:/sd/A/IMG_1.JPG",
      rotation: 0,
    });
    pipeline.clear();
    await pipeline.ensurePreviews(["/sd/A/IMG_1.JPG"]);
    caches.clearMemory();
    pipeline.clear();
    await pipeline.ensurePreviews(["/sd/A/IMG_1.JPG"]);
    expect(last("/sd/A/IMG_1.JPG")).toMatchObject({ kind: "ready", url: "blob:stored" });
    expect(contents.thumbnailBatch).toHaveBeenCalledTimes(1);
    await caches.store.drain();
    const [memory, disk] = caches.counters.snapshot();
    expect(memory).toMatchObject({ hit: 1, miss: 2 });
    expect(disk).toMatchObject({ hit: 1, write: 2 });
  });

  test("a store lookup that found nothing is not repeated; one that timed out is", async () => {
    vi.useFakeTimers();
    const { pipeline, caches } = setup(() => ({
      status: "rejected",
      reason: { kind: "NoThumbnail", message: "" },
    }));
    const disk = () => caches.counters.snapshot()[1]!;
    await pipeline.ensurePreviews(["/sd/A/IMG_1.JPG"]);
    pipeline.clear();
    await pipeline.ensurePreviews(["/sd/A/IMG_1.JPG"]);
    expect(disk()).toMatchObject({ miss: 1, skip: 1 });

    const stalled = caches.store as unknown as { load: () => Promise<never> };
    stalled.load = () => new Promise<never>(() => {});
    pipeline.clear();
    const pending = pipeline.ensurePreviews(["/sd/A/IMG_2.JPG"]);
    await vi.advanceTimersByTimeAsync(1000);
    await pending;
    pipeline.clear();
    const again = pipeline.ensurePreviews(["/sd/A/IMG_2.JPG"]);
    await vi.advanceTimersByTimeAsync(1000);
    await again;
    expect(disk()).toMatchObject({ miss: 3, skip: 1 });
  });

  test("ThumbnailFailed is retried twice 400 ms apart, then given up; NoThumbnail ends at once", async () => {
    vi.useFakeTimers();
    const { pipeline, batches, last } = setup((path) =>
      path.endsWith("MVI_2.MP4")
        ? { status: "rejected", reason: { kind: "NoThumbnail", message: "" } }
        : { status: "rejected", reason: { kind: "ThumbnailFailed", message: "" } },
    );
    await pipeline.ensurePreviews(["/sd/A/IMG_1.JPG", "/sd/A/MVI_2.MP4"]);
    expect(last("/sd/A/MVI_2.MP4")).toEqual({ kind: "unavailable", reason: "cameraHasNone" });
    expect(last("/sd/A/IMG_1.JPG")).toEqual({ kind: "loading" });
    await vi.advanceTimersByTimeAsync(400);
    await vi.advanceTimersByTimeAsync(400);
    expect(batches).toEqual([
      ["/sd/A/IMG_1.JPG", "/sd/A/MVI_2.MP4"],
      ["/sd/A/IMG_1.JPG"],
      ["/sd/A/IMG_1.JPG"],
    ]);
    expect(last("/sd/A/IMG_1.JPG")).toEqual({ kind: "unavailable", reason: "gaveUp" });
    await vi.advanceTimersByTimeAsync(1000);
    expect(batches).toHaveLength(3);
  });

  test("the budget lets the crossing batch finish, then holds the rest still until the next session", async () => {
    const { pipeline, contents, host, last } = setup();
    const paths = (from: number, count: number) =>
      Array.from({ length: count }, (_, i) => `/sd/A/IMG_${from + i}.JPG`);
    await pipeline.ensurePreviews(paths(0, THUMBNAIL_BUDGET - 1));
    expect(pipeline.previewsPaused).toBeNull();
    await pipeline.ensurePreviews(paths(1000, 3));
    expect(contents.thumbnailBatch.mock.calls[1]![0]).toHaveLength(3);
    expect(pipeline.previewsPaused).toBe("budget");
    expect(host.changed).toHaveBeenCalled();
    await pipeline.ensurePreviews(paths(2000, 1));
    expect(contents.thumbnailBatch).toHaveBeenCalledTimes(2);
    expect(last("/sd/A/IMG_2000.JPG")).toEqual({ kind: "held", reason: "budget" });
    pipeline.resetBudget();
    pipeline.clear();
    await pipeline.ensurePreviews(paths(2000, 1));
    expect(contents.thumbnailBatch).toHaveBeenCalledTimes(3);
  });

  test("items the queue skipped are asked again at once; twice skipped makes the batch hold its place", async () => {
    let round = 0;
    const { pipeline, contents } = setup((path, index) => {
      if (index === 0) round += 1;
      return index >= 2 && round <= 3 ? undefined : { status: "fulfilled", value: image(path) };
    });
    const paths = [
      "/sd/A/IMG_1.JPG",
      "/sd/A/IMG_2.JPG",
      "/sd/A/IMG_3.JPG",
      "/sd/A/IMG_4.JPG",
      "/sd/A/IMG_5.JPG",
    ];
    await pipeline.ensurePreviews(paths);
    await vi.waitFor(() => expect(paths.every((path) => pipeline.isSettled(path))).toBe(true));
    const calls = contents.thumbnailBatch.mock.calls.map(([asked, options]) => [
      asked.length,
      options?.preemptible,
    ]);
    expect(calls).toEqual([
      [5, true],
      [3, true],
      [1, false],
    ]);
  });

  test("a camera busy with another request holds the rest of the batch and asks again once free", async () => {
    vi.useFakeTimers();
    let busy = true;
    const { pipeline, batches, last } = setup((path) =>
      busy
        ? { status: "rejected", reason: { kind: "DeviceBusy", message: "" } }
        : { status: "fulfilled", value: image(path) },
    );
    const paths = ["/sd/A/IMG_1.JPG", "/sd/A/IMG_2.JPG", "/sd/A/IMG_3.JPG"];
    pipeline.setPinned(["/sd/A/IMG_3.JPG"]);
    await pipeline.ensurePreviews(paths);
    expect(paths.map(last)).toEqual(paths.map(() => ({ kind: "held", reason: "busy" })));
    // Refused again: the next try waits twice as long.
    await vi.advanceTimersByTimeAsync(1000);
    await vi.advanceTimersByTimeAsync(1999);
    expect(batches).toHaveLength(2);
    // The end of the export that held the camera does not wait for the timer.
    busy = false;
    pipeline.cameraMayBeFree();
    await vi.advanceTimersByTimeAsync(0);
    expect(batches[2]).toEqual(["/sd/A/IMG_3.JPG", "/sd/A/IMG_1.JPG", "/sd/A/IMG_2.JPG"]);
    expect(paths.map(last).every((state) => state?.kind === "ready")).toBe(true);
    // A refusal is no failed answer: three of them give up nothing.
    await vi.advanceTimersByTimeAsync(20_000);
    expect(batches).toHaveLength(3);
  });

  test("busy refusals spend none of the budget, and are not asked again while the walk rests", async () => {
    vi.useFakeTimers();
    let busy = true;
    const { pipeline, batches, last } = setup((path) =>
      busy
        ? { status: "rejected", reason: { kind: "DeviceBusy", message: "" } }
        : { status: "fulfilled", value: image(path) },
    );
    const paths = ["/sd/A/IMG_1.JPG", "/sd/A/IMG_2.JPG"];
    await pipeline.ensurePreviews(paths);
    // Refused for 40 minutes, 8 s apart at most: more refusals than the budget has answers.
    await vi.advanceTimersByTimeAsync(40 * 60_000);
    expect(batches.length).toBeGreaterThan(THUMBNAIL_BUDGET);
    expect(pipeline.previewsPaused).toBeNull();

    // An export holds the camera for an hour, the walk resting: the camera is not asked.
    pipeline.rest(true);
    const asked = batches.length;
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(batches).toHaveLength(asked);
    expect(paths.map(last)).toEqual(paths.map(() => ({ kind: "held", reason: "busy" })));
    busy = false;
    pipeline.rest(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(batches.slice(asked)).toEqual([paths]);
    expect(paths.map(last).map((state) => state?.kind)).toEqual(["ready", "ready"]);
  });

  test("a stale pass revokes what came back and shows nothing", async () => {
    let epoch = 0;
    const { pipeline, host, last } = setup((path) => {
      epoch = 1;
      return { status: "fulfilled", value: image(path) };
    });
    host.listingEpoch = () => epoch;
    await pipeline.ensurePreviews(["/sd/A/IMG_1.JPG"]);
    expect(last("/sd/A/IMG_1.JPG")).toBeUndefined();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:/sd/A/IMG_1.JPG");
  });

  test("a photo dropped while its thumbnail was asked for is asked for afresh", async () => {
    let answer!: () => void;
    const { pipeline, contents, last } = setup();
    const asked = contents.thumbnailBatch.getMockImplementation()!;
    contents.thumbnailBatch.mockImplementationOnce(async (paths, options) => {
      await new Promise<void>((resolve) => (answer = resolve));
      return asked(paths, options);
    });
    const path = "/sd/A/IMG_1.JPG";
    const first = pipeline.ensurePreviews([path]);
    await vi.waitFor(() => expect(answer).toBeDefined());
    // A session comes back while the old one's request is still out.
    pipeline.clear();
    await pipeline.ensurePreviews([path]);
    expect(last(path)).toMatchObject({ kind: "ready" });
    answer();
    await first;
    expect(last(path)).toMatchObject({ kind: "ready" });
    expect(contents.thumbnailBatch).toHaveBeenCalledTimes(2);
  });

  test("a store lookup overtaken by memory answers memory's thumbnail with its rotation", async () => {
    const { pipeline, caches, contents, last } = setup();
    const path = "/sd/A/IMG_1.JPG";
    caches.store.put("uuid:1", { path, blob: new Blob(["old"]), rotation: 0 });
    await caches.store.drain();
    const load = caches.store.load.bind(caches.store);
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    caches.store.load = async (...args) => {
      await held;
      return load(...args);
    };
    const pass = pipeline.ensurePreviews([path]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    caches.memory.store(path, { url: "blob:fresh", rotation: 1 });
    release();
    await pass;
    expect(last(path)).toEqual({ kind: "ready", url: "blob:fresh", rotation: 1 });
    expect(contents.thumbnailBatch).not.toHaveBeenCalled();
  });

  test("forgetting a path removes its stored records also when memory has let it go", async () => {
    const { pipeline, caches } = setup();
    const [path, sibling] = ["/sd/A/IMG_1.JPG", "/sd/A/IMG_2.JPG"];
    await pipeline.ensurePreviews([path, sibling]);
    await caches.store.drain();
    caches.clearMemory();
    caches.forgetPath(path);
    await caches.store.drain();
    expect(await caches.store.load("uuid:1", path)).toBeNull();
    expect(await caches.store.load("uuid:1", sibling)).not.toBeNull();
  });

  test("a thumbnail that will not render is asked again twice, then marked unreadable", async () => {
    vi.useFakeTimers();
    const { pipeline, caches, contents, last } = setup();
    let served = 0;
    contents.thumbnailBatch.mockImplementation(async (paths: readonly string[]) => ({
      results: paths.map(() => ({
        status: "fulfilled" as const,
        value: { ...image("x"), url: `blob:try${++served}` },
      })),
      skipped: [],
    }));
    const path = "/sd/A/IMG_1.JPG";
    await pipeline.ensurePreviews([path]);
    // Memory's own URL failing means the cached image itself is bad: memory lets it go.
    pipeline.renderFailed(path, "blob:try1");
    expect(last(path)).toEqual({ kind: "unavailable", reason: "unreadable" });
    expect(caches.memory.urlOf(path)).toBeUndefined();
    pipeline.clear();
    pipeline.renderFailed(path, "blob:elsewhere1");
    pipeline.renderFailed(path, "blob:elsewhere1");
    expect(last(path)).toEqual({ kind: "loading" });
    await vi.advanceTimersByTimeAsync(16);
    expect(last(path)).toMatchObject({ kind: "ready" });
    pipeline.renderFailed(path, "blob:elsewhere2");
    await vi.advanceTimersByTimeAsync(16);
    pipeline.renderFailed(path, "blob:elsewhere3");
    expect(last(path)).toEqual({ kind: "unavailable", reason: "unreadable" });
  });

  test("waiting for a pass to settle ends with its answer, not on a clock", async () => {
    vi.useFakeTimers();
    const { pipeline } = setup((path) =>
      path.endsWith("1.JPG")
        ? { status: "rejected", reason: { kind: "ThumbnailFailed", message: "" } }
        : { status: "fulfilled", value: image(path) },
    );
    let settled = false;
    void pipeline.ensurePreviews(["/sd/A/IMG_1.JPG"], { awaitSettle: true }).then(() => {
      settled = true;
    });
    // The answer after the first retry 400 ms later still fails; the second, 800 ms in, gives up.
    await vi.advanceTimersByTimeAsync(799);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });
});

describe("the full preview", () => {
  function previewer() {
    let groups: PhotoGroup[] = [];
    const host: FullPreviewHost = {
      groups: () => groups,
      thumbnailOf: () => null,
      unavailable: vi.fn(),
      changed: vi.fn(),
    };
    const contents = {
      fullImage: vi.fn(async (_path: string, _kind: string): Promise<PreviewImage | null> => null),
    };
    const full = new FullPreviewer(contents, host);
    const setGroups = (paths: string[]) => (groups = groupPhotos(paths.map(entry)));
    return { full, host, contents, setGroups };
  }

  test("falls from the HIF to the CR3's display image, then tells the page none is left", async () => {
    const { full, contents, host, setGroups } = previewer();
    setGroups(["/sd/A/IMG_0002.HIF", "/sd/A/IMG_0002.CR3"]);
    contents.fullImage.mockRejectedValueOnce({ kind: "PreviewFailed", message: "" });
    full.open("/sd/A/IMG_0002");
    expect(full.current).toMatchObject({ photoKey: "/sd/A/IMG_0002", url: null });
    await vi.waitFor(() => expect(host.unavailable).toHaveBeenCalledWith("photo"));
    expect(contents.fullImage.mock.calls).toEqual([
      ["/sd/A/IMG_0002.HIF", "main"],
      ["/sd/A/IMG_0002.CR3", "display"],
    ]);
    expect(full.current).toBeNull();

    setGroups(["/sd/A/MVI_0003.MP4"]);
    full.open("/sd/A/MVI_0003");
    await vi.waitFor(() => expect(host.unavailable).toHaveBeenLastCalledWith("video"));
    expect(contents.fullImage).toHaveBeenCalledTimes(2);
  });

  test("an image that arrives after another photo was opened is revoked, not shown", async () => {
    const { full, contents, setGroups } = previewer();
    setGroups(["/sd/A/IMG_1.JPG", "/sd/A/IMG_2.JPG"]);
    let first!: (value: PreviewImage) => void;
    contents.fullImage
      .mockImplementationOnce(() => new Promise((resolve) => (first = resolve)))
      .mockImplementationOnce(async () => ({ ...image("2"), url: "blob:full2" }));
    full.open("/sd/A/IMG_1");
    full.open("/sd/A/IMG_2");
    await vi.waitFor(() => expect(full.current?.url).toBe("blob:full2"));
    first({ ...image("1"), url: "blob:full1" });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:full1");
    expect(full.current).toMatchObject({
      photoKey: "/sd/A/IMG_2",
      source: { path: "/sd/A/IMG_2.JPG", kind: "main" },
    });
  });
});

describe("the memory cache", () => {
  function filled(count: number, visible: (index: number) => boolean) {
    const memory = new PreviewMemoryCache(new CacheCounters(), () => "uuid:1");
    const rowOf = new Map<string, number>();
    const pinned: string[] = [];
    for (let index = 0; index < count; index += 1) {
      const path = `/sd/A/IMG_${index}.JPG`;
      if (visible(index)) {
        pinned.push(path);
        rowOf.set(path, 0);
      }
    }
    memory.setPinned(pinned);
    memory.setViewRows({ currentRow: 0, screenfulRows: 4, rowOf });
    for (let index = 0; index < count; index += 1)
      memory.store(`/sd/A/IMG_${index}.JPG`, { url: `blob:${index}` });
    return memory;
  }

  test("below the hard limit a visible entry stays while an invisible one can go", () => {
    const memory = filled(1025, (index) => index === 0);
    expect(memory.size).toBe(1024);
    expect(memory.has("/sd/A/IMG_0.JPG")).toBe(true);
    expect(memory.has("/sd/A/IMG_1.JPG")).toBe(false);
  });

  test("with every entry visible nothing is evicted until the hard limit, then the oldest goes", () => {
    const memory = filled(2049, () => true);
    expect(memory.size).toBe(2048);
    expect(memory.has("/sd/A/IMG_0.JPG")).toBe(false);
  });

  test("the counter snapshot lists its four layers in order", () => {
    const counters = new CacheCounters();
    counters.add("local", "hit", 5);
    counters.add("list", "miss", -2);
    expect(
      counters.snapshot().map((layer) => [layer.layer, layer.hit + layer.miss, layer.entries]),
    ).toEqual([
      ["previewMemory", 0, 0],
      ["previewDisk", 0, 0],
      ["list", 0, 0],
      ["local", 5, 0],
    ]);
  });
});

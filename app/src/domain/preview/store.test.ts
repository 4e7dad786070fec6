// @vitest-environment node
// Node's own Blob survives the database's structured clone, as the web view's does.
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { beforeAll, describe, expect, test, vi } from "vitest";
import { CacheCounters } from "./counters";
import {
  DATABASE_NAME,
  IndexedPreviewDatabase,
  MemoryPreviewDatabase,
  type PreviewDatabase,
  type PreviewRecord,
} from "./database";
import { PreviewStore, QUEUE_LIMIT } from "./store";

beforeAll(() => {
  vi.stubGlobal("IDBKeyRange", IDBKeyRange);
});

const databases: [string, () => PreviewDatabase][] = [
  ["in memory", () => new MemoryPreviewDatabase()],
  ["indexed", () => new IndexedPreviewDatabase(new IDBFactory())],
];

const bytes = (size: number) => new Blob([new Uint8Array(size)], { type: "image/jpeg" });

let makeDatabase: () => PreviewDatabase = databases[0]![1];

function setup(options: { byteLimit?: number; now?: () => number } = {}) {
  const database = makeDatabase();
  const counters = new CacheCounters();
  const store = new PreviewStore(database, counters, options);
  const keys = async () => (await database.all()).map((record) => record.key).sort();
  return { database, counters, store, keys };
}

const disk = (counters: CacheCounters) =>
  counters.snapshot().find((layer) => layer.layer === "previewDisk")!;

describe.each(databases)("the preview store %s", (_, make) => {
  beforeAll(() => {
    makeDatabase = make;
  });

  test("files of one photo share one stored image; each file keeps its own information", async () => {
    const { store, keys } = setup();
    store.put("uuid:1", { path: "/sd/100CANON/IMG_0001.JPG", blob: bytes(10), rotation: 1 });
    await store.updateMeta(
      "uuid:1",
      "/sd/100CANON/IMG_0001.CR3",
      2000,
      "Wed, 06 Mar 2024 10:00:00",
    );
    store.put("uuid:1", { path: "/sd/100CANON/IMG_0001.CR3", blob: bytes(12), rotation: 0 });
    await store.drain();
    expect(await keys()).toEqual([
      "uuid:1|b|/sd/100CANON/IMG_0001",
      "uuid:1|m|/sd/100CANON/IMG_0001.CR3",
      "uuid:1|m|/sd/100CANON/IMG_0001.JPG",
    ]);
    const found = await store.load("uuid:1", "/sd/100CANON/IMG_0001.CR3");
    expect(found).toMatchObject({ size: 2000, lastModified: "Wed, 06 Mar 2024 10:00:00" });
    expect(found?.blob?.size).toBe(12);
  });

  test("reads see queued writes before they are flushed", async () => {
    const { store } = setup();
    store.put("uuid:1", { path: "/sd/A/IMG_1.JPG", blob: bytes(5), rotation: 2, size: 77 });
    expect(store.queued).toBe(1);
    expect(await store.loadUnder("uuid:1", "/sd/A/")).toEqual([
      expect.objectContaining({ path: "/sd/A/IMG_1.JPG", rotation: 2, size: 77 }),
    ]);
    expect(await store.loadMetaUnder("uuid:1", "/sd/A/")).toEqual([
      { path: "/sd/A/IMG_1.JPG", size: 77, lastModified: null },
    ]);
    expect((await store.load("uuid:1", "/sd/A/IMG_1.JPG"))?.rotation).toBe(2);
  });

  test("a full queue drops its oldest writes and counts them", async () => {
    const { store, counters } = setup();
    for (let index = 0; index <= QUEUE_LIMIT + 2; index += 1) {
      store.put("uuid:1", { path: `/sd/A/IMG_${index}.JPG`, blob: bytes(1), rotation: 0 });
    }
    expect(store.queued).toBe(QUEUE_LIMIT);
    expect(disk(counters).dropped).toBe(3);
    expect(await store.load("uuid:1", "/sd/A/IMG_0.JPG")).toBeNull();
  });

  test("pruning keeps the newest images that fit, skipping a large old one", async () => {
    let clock = 0;
    const { store, database, keys } = setup({ byteLimit: 100, now: () => clock });
    const put = (name: string, size: number) => {
      clock += 1;
      store.put("uuid:1", { path: `/sd/A/${name}.JPG`, blob: bytes(size), rotation: 0 });
    };
    put("OLDEST", 20);
    put("LARGE_OLD", 50);
    put("NEWER", 40);
    put("NEWEST", 30);
    await store.drain();
    await store.prune("uuid:1");
    const images = (await keys()).filter((key) => key.includes("|b|"));
    expect(images).toEqual([
      "uuid:1|b|/sd/A/NEWER",
      "uuid:1|b|/sd/A/NEWEST",
      "uuid:1|b|/sd/A/OLDEST",
    ]);
    // Information is never pruned.
    expect(
      (await database.all()).filter((record: PreviewRecord) => record.kind === "meta"),
    ).toHaveLength(4);
  });

  test("writes past the limit prune the camera, also after a removal made its usage unknown", async () => {
    let clock = 0;
    const { store, keys } = setup({ byteLimit: 100, now: () => ++clock });
    store.put("uuid:1", { path: "/sd/A/IMG_1.JPG", blob: bytes(60), rotation: 0 });
    await store.drain();
    await store.prune("uuid:1");
    await store.remove("uuid:1", "/sd/A/IMG_9.JPG");
    store.put("uuid:1", { path: "/sd/A/IMG_2.JPG", blob: bytes(60), rotation: 0 });
    await store.drain();
    expect((await keys()).filter((key) => key.includes("|b|"))).toEqual(["uuid:1|b|/sd/A/IMG_2"]);
  });

  test("listing a folder removes its own files that are gone, keeping shared photos and subfolders", async () => {
    const { store, keys, counters } = setup();
    store.put("uuid:1", { path: "/sd/100CANON/IMG_1.JPG", blob: bytes(1), rotation: 0 });
    store.put("uuid:1", { path: "/sd/100CANON/IMG_2.JPG", blob: bytes(1), rotation: 0 });
    store.put("uuid:1", { path: "/sd/100CANON/IMG_4.JPG", blob: bytes(1), rotation: 0 });
    store.put("uuid:1", { path: "/sd/100CANON/SUB/IMG_3.JPG", blob: bytes(1), rotation: 0 });
    await store.drain();
    const stored = await store.loadMetaUnder("uuid:1", "/sd/100CANON/");
    const listed = new Set(["/sd/100CANON/IMG_1.JPG", "/sd/100CANON/IMG_2.CR3"]);
    await store.reconcile("uuid:1", "/sd/100CANON", listed, stored);
    expect(await keys()).toEqual([
      "uuid:1|b|/sd/100CANON/IMG_1",
      "uuid:1|b|/sd/100CANON/IMG_2",
      "uuid:1|b|/sd/100CANON/SUB/IMG_3",
      "uuid:1|m|/sd/100CANON/IMG_1.JPG",
      "uuid:1|m|/sd/100CANON/SUB/IMG_3.JPG",
    ]);
    expect(disk(counters).evict).toBe(3);
  });

  test("clearing answers the image bytes freed and leaves nothing", async () => {
    const { store } = setup();
    store.put("uuid:1", { path: "/sd/A/IMG_1.JPG", blob: bytes(1000), rotation: 0 });
    store.put("uuid:2", { path: "/sd/A/IMG_1.JPG", blob: bytes(500), rotation: 0 });
    await store.drain();
    expect(await store.usage()).toEqual({ entries: 2, bytes: 1500 });
    expect(await store.clear()).toBe(1500);
    expect(await store.usage()).toEqual({ entries: 0, bytes: 0 });
  });
});

describe("the preview database", () => {
  test("a failing database answers empty and swallows writes", async () => {
    const broken = new MemoryPreviewDatabase();
    const refuse = () => Promise.reject(new Error("preview cache read/write failed"));
    Object.assign(broken, {
      get: refuse,
      prefix: refuse,
      all: refuse,
      update: refuse,
      delete: refuse,
      clear: refuse,
    });
    const counters = new CacheCounters();
    const store = new PreviewStore(broken, counters);
    store.put("uuid:1", { path: "/sd/A/IMG_1.JPG", blob: bytes(1), rotation: 0 });
    await store.drain();
    expect(store.queued).toBe(0);
    expect(await store.loadUnder("uuid:1", "/sd/")).toEqual([]);
    expect(await store.load("uuid:1", "/sd/A/IMG_1.JPG")).toBeNull();
    expect(await store.clear()).toBe(0);
    expect(await store.usage()).toEqual({ entries: 0, bytes: 0 });
  });
});

test("opening a version-1 database splits each record into an image and its information", async () => {
  const factory = new IDBFactory();
  await new Promise<void>((resolve, reject) => {
    const request = factory.open(DATABASE_NAME, 1);
    request.onupgradeneeded = () => {
      const store = request.result.createObjectStore("previews", { keyPath: "key" });
      store.put({
        key: "uuid:1|/sd/A/IMG_1.JPG",
        udn: "uuid:1",
        path: "/sd/A/IMG_1.JPG",
        blob: bytes(3),
        rotation: 1,
        size: 99,
        lastModified: "Wed, 06 Mar 2024 10:00:00",
        usedAt: 5,
      });
      store.put({
        key: "uuid:1|/sd/A/IMG_2.JPG",
        udn: "uuid:1",
        path: "/sd/A/IMG_2.JPG",
        rotation: 0,
        usedAt: 6,
      });
    };
    request.onsuccess = () => {
      request.result.close();
      resolve();
    };
    request.onerror = () => reject(request.error);
  });
  const records = await new IndexedPreviewDatabase(factory).all();
  expect(records.map(({ key, kind, rotation, size }) => [key, kind, rotation, size])).toEqual([
    ["uuid:1|b|/sd/A/IMG_1", "bytes", 1, 99],
    ["uuid:1|m|/sd/A/IMG_1.JPG", "meta", 1, 99],
    ["uuid:1|m|/sd/A/IMG_2.JPG", "meta", 0, null],
  ]);
});

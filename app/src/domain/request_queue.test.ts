// @vitest-environment node
import { describe, expect, test, vi } from "vitest";
import type { CameraService, ContentsService } from "../adapters/commands";
import { RequestQueue, queueServices } from "./request_queue";

/** A job that ends when the test says so. */
function deferred<T = string>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Fake services whose every call is logged and waits for the test to finish it. */
function fakeServices(now: () => number = () => 1000) {
  const log: string[] = [];
  const pending = new Map<string, ReturnType<typeof deferred<unknown>>>();
  const call =
    (name: string) =>
    (...args: unknown[]) => {
      const label = [name, ...args.filter((arg) => typeof arg === "string")].join(" ");
      log.push(label);
      const job = deferred<unknown>();
      pending.set(label, job);
      return job.promise;
    };
  const finish = async (label: string, value: unknown = label) => {
    pending.get(label)!.resolve(value);
    await settle();
  };
  const fail = async (label: string, failure: unknown) => {
    pending.get(label)!.reject(failure);
    await settle();
  };
  const names = {
    camera: [
      "discover",
      "connect",
      "disconnect",
      "status",
      "pollEvents",
      "watchEvents",
      "selectStorage",
      "canAutoDiscover",
    ],
    contents: [
      "list",
      "number",
      "listPage",
      "info",
      "thumbnail",
      "fullImage",
      "deleteContents",
      "cancelDelete",
    ],
  };
  const build = (list: string[]) => Object.fromEntries(list.map((name) => [name, call(name)]));
  const queue = new RequestQueue(now);
  const services = queueServices(
    queue,
    build(names.camera) as unknown as CameraService,
    build(names.contents) as unknown as ContentsService,
  );
  return { ...services, queue, log, finish, fail };
}

describe("order", () => {
  test("an info overtakes two waiting listings, which keep their order; status goes before a full image", async () => {
    const { camera, contents, log, finish } = fakeServices();
    void contents.thumbnail("/busy");
    void contents.list("/a");
    void contents.list("/b");
    void contents.info(["/x"]);
    void contents.fullImage("/big", "main");
    void camera.status();
    await settle();
    expect(log).toEqual(["thumbnail /busy"]);
    for (const label of ["thumbnail /busy", "status", "info", "list /a", "list /b"])
      await finish(label);
    expect(log).toEqual([
      "thumbnail /busy",
      "status",
      "info",
      "list /a",
      "list /b",
      "fullImage /big main",
    ]);
  });

  test("a page of a listing goes before thumbnails unless the caller puts it behind them", async () => {
    const { contents, log, finish } = fakeServices();
    void contents.info(["/busy"]);
    void contents.thumbnail("/t");
    void contents.listPage(2, "/older", { priority: 3 });
    void contents.listPage(3, "/newest");
    await settle();
    for (const label of ["info", "listPage /newest", "thumbnail /t"]) await finish(label);
    expect(log).toEqual(["info", "listPage /newest", "thumbnail /t", "listPage /older"]);
  });

  test("a failed request still frees the slot, and reaches caller and listeners", async () => {
    const { contents, queue, log, fail } = fakeServices();
    const heard: unknown[][] = [];
    queue.onOutcome((...outcome) => heard.push(outcome));
    queue.onOutcome(() => {
      throw new Error("a faulty listener");
    });
    const failing = contents.list("/a");
    void contents.list("/b");
    await settle();
    const failed = expect(failing).rejects.toEqual({ kind: "ConnectionFailed", message: "gone" });
    await fail("list /a", { kind: "ConnectionFailed", message: "gone" });
    await failed;
    expect(log).toEqual(["list /a", "list /b"]);
    expect(heard).toEqual([[{ kind: "ConnectionFailed", message: "gone" }]]);
  });

  test("a job that throws at once counts as a failed request", async () => {
    const queue = new RequestQueue();
    const heard: unknown[] = [];
    queue.onOutcome((failure) => heard.push(failure));
    const result = queue.run(() => {
      throw new Error("at once");
    });
    await expect(result).rejects.toThrow("at once");
    expect(heard).toHaveLength(1);
    await expect(queue.run(async () => 5)).resolves.toBe(5);
    expect(heard).toEqual([expect.any(Error), undefined]);
  });

  test("idle time is infinite before the first start and counts from the latest start", async () => {
    let now = 5000;
    const queue = new RequestQueue(() => now);
    expect(queue.idleFor()).toBe(Infinity);
    expect(queue.lastActivityAt).toBe(0);
    void queue.run(() => new Promise(() => {}), { priority: 0 });
    expect(queue.lastActivityAt).toBe(5000);
    now = 5040;
    expect(queue.idleFor()).toBe(40);
  });
});

describe("thumbnail batches", () => {
  test("a batch stops before its fourth item when a listing arrives, and answers the rest as skipped", async () => {
    const { contents, log, finish } = fakeServices();
    const paths = Array.from({ length: 10 }, (_, index) => `/p${index}`);
    const batch = contents.thumbnailBatch(paths);
    await settle();
    await finish("thumbnail /p0");
    await finish("thumbnail /p1");
    void contents.list("/d");
    await finish("thumbnail /p2");
    const { results, skipped } = await batch;
    expect(results.slice(0, 3)).toEqual(
      ["/p0", "/p1", "/p2"].map((path) => ({ status: "fulfilled", value: `thumbnail ${path}` })),
    );
    expect(results.slice(3)).toEqual(Array(7).fill(undefined));
    expect(skipped).toEqual(paths.slice(3));
    expect(log.at(-1)).toBe("list /d");
  });

  test("a failed item is recorded and the batch goes on", async () => {
    const { contents, finish, fail } = fakeServices();
    const batch = contents.thumbnailBatch(["/a", "/b"]);
    await settle();
    await fail("thumbnail /a", { kind: "NoThumbnail", message: "none" });
    await finish("thumbnail /b");
    expect((await batch).results).toEqual([
      { status: "rejected", reason: { kind: "NoThumbnail", message: "none" } },
      { status: "fulfilled", value: "thumbnail /b" },
    ]);
  });

  test("a failure the caller names ends the batch, and the items after it are skipped", async () => {
    const { contents, log, fail } = fakeServices();
    const busy = { kind: "DeviceBusy", message: "busy" };
    const batch = contents.thumbnailBatch(["/a", "/b", "/c"], {
      stopAfter: (failure) => (failure as { kind: string }).kind === "DeviceBusy",
    });
    await settle();
    await fail("thumbnail /a", busy);
    expect(await batch).toEqual({
      results: [{ status: "rejected", reason: busy }, undefined, undefined],
      skipped: ["/b", "/c"],
    });
    expect(log).toEqual(["thumbnail /a"]);
  });

  test.each([
    [false, { priority: 3, head: true }, false],
    [true, { priority: 3, head: true }, true],
    [false, { priority: 2 }, true],
    [false, { priority: 0 }, true],
    [true, { priority: 3 }, false],
    [true, { priority: 4, head: true }, false],
  ])("preemptible %s with a waiting entry %j stops: %s", async (preemptible, waiting, stops) => {
    const queue = new RequestQueue();
    const first = deferred();
    const action = vi.fn((item: string) => (item === "a" ? first.promise : Promise.resolve(item)));
    const batch = queue.runBatch(["a", "b"], action, { priority: 3, preemptible });
    await settle();
    void queue.run(() => Promise.resolve("other"), waiting);
    first.resolve("a");
    expect((await batch).skipped).toEqual(stops ? ["b"] : []);
  });

  test("the caller's batch options come before the thumbnail defaults", async () => {
    const { contents, log, finish } = fakeServices();
    void contents.list("/busy");
    void contents.thumbnailBatch(["/t"], { priority: 2 });
    void contents.thumbnail("/single");
    await settle();
    await finish("list /busy");
    expect(log).toEqual(["list /busy", "thumbnail /t"]);
  });
});

describe("held watch", () => {
  test("a held watch leaves the slot to the next request, counts as activity and tells its outcome", async () => {
    let now = 5000;
    const { camera, contents, queue, log, finish, fail } = fakeServices(() => now);
    const heard: unknown[] = [];
    queue.onOutcome((failure) => heard.push(failure));
    void camera.watchEvents();
    await settle();
    expect(queue.lastActivityAt).toBe(5000);
    now = 5100;
    // Beside it, the queue's requests still go one at a time.
    const full = contents.fullImage("/big", "main").catch((failure) => failure);
    void contents.list("/a");
    await settle();
    expect(log).toEqual(["watchEvents", "fullImage /big main"]);
    expect(queue.lastActivityAt).toBe(5100);
    await finish("watchEvents", null);
    await fail("fullImage /big main", { kind: "ConnectionFailed", message: "gone" });
    await full;
    expect(log).toEqual(["watchEvents", "fullImage /big main", "list /a"]);
    expect(heard).toEqual([undefined, { kind: "ConnectionFailed", message: "gone" }]);
  });

  test("a watch asked for during a delete starts when the delete has ended", async () => {
    const { camera, contents, log, finish } = fakeServices();
    void contents.deleteContents(["/x"], () => {});
    await settle();
    void camera.watchEvents(500);
    await settle();
    expect(log).toEqual(["deleteContents"]);
    await finish("deleteContents", undefined);
    expect(log).toEqual(["deleteContents", "watchEvents"]);
  });
});

describe("exclusive delete", () => {
  test("calls made during a delete wait for it; a cancel reaches the back end at once", async () => {
    const { contents, log, finish } = fakeServices();
    void contents.list("/before");
    const remove = contents.deleteContents(["/x"], () => {});
    void contents.thumbnail("/queued-before");
    await settle();
    await finish("list /before");
    expect(log.at(-1)).toBe("deleteContents");

    void contents.list("/during");
    void contents.thumbnailBatch(["/t"]);
    void contents.cancelDelete();
    await settle();
    expect(log.slice(-2)).toEqual(["deleteContents", "cancelDelete"]);

    await finish("deleteContents", undefined);
    await remove;
    // Then everything held back runs, one at a time.
    for (let turn = 0; turn < 5 && log.length < 6; turn++) await finish(log.at(-1)!);
    expect(log.slice(3).sort()).toEqual([
      "list /during",
      "thumbnail /queued-before",
      "thumbnail /t",
    ]);
  });
});

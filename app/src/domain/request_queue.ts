// At most one camera request in flight, the most urgent waiting one next. Thumbnails travel in
// batches that give way between two items; a delete runs alone. A held watch for the camera's
// events waits beside that one request, on a connection of its own, so that a click never waits
// behind it. The queue also keeps the time of the last start (the page's measure of camera
// activity) and tells listeners every outcome. The page makes one queue, when its core is created,
// and hands it and the services wrapped by it to those that reach the camera.
import type { CameraService, ContentsService } from "../adapters/commands";

export interface RunOptions {
  /** Smaller is more urgent. */
  priority?: number;
  /** Goes ahead of waiting entries of the same priority that are not head. */
  head?: boolean;
}

export interface BatchOptions extends RunOptions {
  /** Also give way to a waiting head entry of the batch's own priority. */
  preemptible?: boolean;
  /** Ends the batch after an item that failed so; the items after it count as skipped. */
  stopAfter?: (failure: unknown) => boolean;
}

export interface BatchResult<Item, Value> {
  /** One slot per item in item order; undefined for an item that did not run. */
  results: (PromiseSettledResult<Value> | undefined)[];
  /** The items that did not run, in order; the caller decides whether to queue them again. */
  skipped: Item[];
}

/** Called with nothing after a success, with the failure after a failure. */
export type OutcomeListener = (failure?: unknown) => void;

interface Entry {
  priority: number;
  head: boolean;
  start: () => Promise<void>;
}

export class RequestQueue {
  private readonly waiting: Entry[] = [];
  private running: Entry | null = null;
  private activity = 0;
  private readonly listeners = new Set<OutcomeListener>();
  private gate: Promise<void> | null = null;

  constructor(private readonly now: () => number = Date.now) {}

  run<T>(job: () => Promise<T>, options: RunOptions = {}): Promise<T> {
    return this.afterGate(
      () =>
        new Promise<T>((resolve, reject) =>
          this.enqueue(options, () => this.told(job).then(resolve, reject)),
        ),
    );
  }

  runBatch<Item, Value>(
    items: readonly Item[],
    action: (item: Item) => Promise<Value>,
    options: BatchOptions = {},
  ): Promise<BatchResult<Item, Value>> {
    const priority = options.priority ?? 3;
    const preemptible = options.preemptible ?? false;
    return this.afterGate(
      () =>
        new Promise<BatchResult<Item, Value>>((resolve) =>
          this.enqueue(options, async () => {
            const results: BatchResult<Item, Value>["results"] = items.map(() => undefined);
            let skipped: Item[] = [];
            for (const [index, item] of items.entries()) {
              if (index > 0 && this.mustYield(priority, preemptible)) {
                skipped = items.slice(index);
                break;
              }
              try {
                await Promise.resolve();
                results[index] = { status: "fulfilled", value: await action(item) };
                this.tell();
              } catch (failure) {
                results[index] = { status: "rejected", reason: failure };
                this.tell(failure);
                if (options.stopAfter?.(failure)) {
                  skipped = items.slice(index + 1);
                  break;
                }
              }
            }
            resolve({ results, skipped });
          }),
        ),
    );
  }

  /**
   * Starts `job` at once beside the request in flight, for a request that mostly waits on the
   * camera (a held watch for events). It takes no slot, but counts as activity, tells the
   * listeners, and waits like any other call while a delete runs alone. The caller keeps such jobs
   * to one at a time.
   */
  runBeside<T>(job: () => Promise<T>): Promise<T> {
    return this.afterGate(() => {
      this.activity = this.now();
      return this.told(job);
    });
  }

  /** Runs `job` as the only camera request: later calls wait until it has ended. */
  runExclusive<T>(job: () => Promise<T>): Promise<T> {
    return this.run(
      async () => {
        let open!: () => void;
        this.gate = new Promise<void>((resolve) => (open = resolve));
        try {
          return await job();
        } finally {
          this.gate = null;
          open();
        }
      },
      { priority: 3 },
    );
  }

  /** Milliseconds since the epoch of the latest start; 0 before the first. */
  get lastActivityAt(): number {
    return this.activity;
  }

  /** Infinite until a request has started. */
  idleFor(now = this.now()): number {
    return this.activity === 0 ? Infinity : now - this.activity;
  }

  onOutcome(listener: OutcomeListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private afterGate<T>(join: () => Promise<T>): Promise<T> {
    const gate = this.gate;
    return gate ? gate.then(() => this.afterGate(join)) : join();
  }

  private enqueue(options: RunOptions, start: () => Promise<void>) {
    this.waiting.push({ priority: options.priority ?? 3, head: options.head ?? false, start });
    this.next();
  }

  private next() {
    if (this.running || this.waiting.length === 0) return;
    let best = 0;
    this.waiting.forEach((entry, index) => {
      const chosen = this.waiting[best]!;
      if (
        entry.priority < chosen.priority ||
        (entry.priority === chosen.priority && entry.head && !chosen.head)
      )
        best = index;
    });
    const [entry] = this.waiting.splice(best, 1);
    this.running = entry!;
    this.activity = this.now();
    void entry!.start().finally(() => {
      this.running = null;
      this.next();
    });
  }

  private mustYield(priority: number, preemptible: boolean) {
    return this.waiting.some(
      (entry) =>
        entry.priority < priority || (preemptible && entry.priority === priority && entry.head),
    );
  }

  /** Runs one request and tells the listeners its outcome before the caller learns it. */
  private async told<T>(job: () => Promise<T>): Promise<T> {
    try {
      // A job that throws before its first await still fails as a request.
      await Promise.resolve();
      const value = await job();
      this.tell();
      return value;
    } catch (failure) {
      this.tell(failure);
      throw failure;
    }
  }

  private tell(...failure: unknown[]) {
    for (const listener of this.listeners) {
      try {
        listener(...failure);
      } catch {
        // A listener's fault is its own.
      }
    }
  }
}

// watchEvents runs beside the queue (queueServices).
const cameraPriorities: Record<Exclude<keyof CameraService, "watchEvents">, RunOptions> = {
  discover: { priority: 0 },
  connect: { priority: 0 },
  disconnect: { priority: 0 },
  status: { priority: 0 },
  pollEvents: { priority: 0 },
  selectStorage: { priority: 1 },
  canAutoDiscover: { priority: 3 },
};

const contentsPriorities: Partial<Record<keyof ContentsService, RunOptions>> = {
  list: { priority: 1 },
  number: { priority: 1 },
  listPage: { priority: 1 },
  info: { priority: 1, head: true },
  fullImage: { priority: 2, head: true },
  thumbnail: { priority: 3 },
};

function wrap<S extends object>(
  queue: RequestQueue,
  service: S,
  table: Partial<Record<keyof S, RunOptions>>,
): S {
  const wrapped = { ...service } as Record<string, unknown>;
  for (const [name, options] of Object.entries(table) as [string, RunOptions][]) {
    const operation = (service as Record<string, (...args: unknown[]) => Promise<unknown>>)[name]!;
    wrapped[name] = (...args: unknown[]) => queue.run(() => operation(...args), options);
  }
  return wrapped as S;
}

export type QueuedCamera = CameraService;

export type QueuedContents = Omit<ContentsService, "listPage"> & {
  /** Priority 1 unless the caller says otherwise. */
  listPage(
    page: number,
    directory?: string,
    options?: RunOptions,
  ): ReturnType<ContentsService["listPage"]>;
  /** One queue entry for all paths; gives way to more urgent work between two items. */
  thumbnailBatch(
    paths: readonly string[],
    options?: BatchOptions,
  ): Promise<BatchResult<string, Awaited<ReturnType<ContentsService["thumbnail"]>>>>;
};

/** The camera and contents services as every screen uses them: through `queue`. */
export function queueServices(
  queue: RequestQueue,
  camera: CameraService,
  contents: ContentsService,
): { camera: QueuedCamera; contents: QueuedContents } {
  const queuedContents = wrap(queue, contents, contentsPriorities) as unknown as QueuedContents;
  queuedContents.listPage = (page, directory, options = {}) =>
    queue.run(() => contents.listPage(page, directory), {
      ...contentsPriorities.listPage,
      ...options,
    });
  queuedContents.thumbnailBatch = (paths, options = {}) =>
    queue.runBatch(paths, (path) => contents.thumbnail(path), {
      priority: options.priority ?? 3,
      head: options.head ?? false,
      preemptible: options.preemptible ?? true,
      ...(options.stopAfter ? { stopAfter: options.stopAfter } : {}),
    });
  queuedContents.deleteContents = (paths, onEvent) =>
    queue.runExclusive(() => contents.deleteContents(paths, onEvent));
  // cancelDelete must reach the back end while the delete it cancels still runs.
  queuedContents.cancelDelete = contents.cancelDelete;
  const queuedCamera = wrap(queue, camera, cameraPriorities);
  queuedCamera.watchEvents = (holdMs) => queue.runBeside(() => camera.watchEvents(holdMs));
  return { camera: queuedCamera, contents: queuedContents };
}

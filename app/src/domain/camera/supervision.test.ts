import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { CameraManager } from "./camera_manager";
import { cameraCalls, cameraRecord, memory } from "./fixtures";
import { ConnectionSupervisor, reconnectDelay, type ExportSide } from "./supervision";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
});
afterEach(() => vi.useRealTimers());

function setup() {
  const calls = cameraCalls();
  const camera = new CameraManager(calls, memory());
  const listeners = new Set<() => void>();
  const exportState = { underWay: false, resumable: 0 };
  const exports: ExportSide & { resume: ReturnType<typeof vi.fn> } = {
    underWay: () => exportState.underWay,
    resumable: () => exportState.resumable,
    resume: vi.fn(async () => {}),
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  const setExport = (next: Partial<typeof exportState>) => {
    Object.assign(exportState, next);
    for (const listener of listeners) listener();
  };
  let lastActivity = 0;
  const deps = {
    camera,
    exports,
    lastActivityAt: () => lastActivity,
    applyEventChanges: vi.fn(),
    reportError: vi.fn(),
  };
  const supervisor = new ConnectionSupervisor(deps);
  const setActivity = (at: number) => (lastActivity = at);
  return { calls, camera, exports, setExport, deps, supervisor, setActivity };
}

async function connect(context: ReturnType<typeof setup>) {
  context.calls.discover.mockResolvedValueOnce([cameraRecord("a"), cameraRecord("b")]);
  await context.camera.discover(false);
  await context.camera.connectTo("b");
}

test("reconnect delays grow from 5 s to at most 60 s", () => {
  expect([0, 1, 2, 3, 4, 5, 9].map(reconnectDelay)).toEqual([
    5000, 10000, 20000, 40000, 60000, 60000, 60000,
  ]);
});

describe("discovery on the device tab", () => {
  test("showing the tab searches silently and the watchdog ends a search that does not answer", async () => {
    const context = setup();
    context.calls.discover.mockReturnValue(new Promise(() => {}));
    context.supervisor.start();
    expect(context.calls.discover).not.toHaveBeenCalled();
    context.supervisor.setDeviceTabShown(true);
    expect(context.calls.discover.mock.calls).toEqual([[{ timeoutMs: 6000 }]]);
    expect(context.camera.phase).toBe("discovering");
    await vi.advanceTimersByTimeAsync(6999);
    expect(context.camera.phase).toBe("discovering");
    await vi.advanceTimersByTimeAsync(1);
    expect(context.camera.phase).toBe("unavailable");
    context.supervisor.stop();
  });
});

describe("event polling", () => {
  test("an idle camera is watched, a busy one polled, and nothing is sent while an export runs", async () => {
    const context = setup();
    await connect(context);
    context.supervisor.start();
    const changes = { added: ["/DCIM/100CANON/IMG_9.JPG"], deleted: [], updated: [] };
    context.calls.watchEvents.mockResolvedValueOnce(changes);

    await vi.advanceTimersByTimeAsync(3000);
    expect(context.calls.watchEvents).toHaveBeenCalledTimes(1);
    expect(context.calls.pollEvents).not.toHaveBeenCalled();
    expect(context.deps.applyEventChanges).toHaveBeenCalledWith(changes);

    await vi.advanceTimersByTimeAsync(1000);
    context.setActivity(Date.now());
    context.calls.pollEvents.mockResolvedValueOnce({ added: [], deleted: [], updated: [] });
    await vi.advanceTimersByTimeAsync(2000);
    expect(context.calls.pollEvents).toHaveBeenCalledTimes(1);
    expect(context.calls.watchEvents).toHaveBeenCalledTimes(1);
    expect(context.deps.applyEventChanges).toHaveBeenCalledTimes(1);

    context.setExport({ underWay: true });
    await vi.advanceTimersByTimeAsync(9000);
    expect(context.calls.pollEvents).toHaveBeenCalledTimes(1);
    expect(context.calls.watchEvents).toHaveBeenCalledTimes(1);
    context.supervisor.stop();
  });

  test("ticks while a watch still holds the line send nothing more, and the next tick after it does", async () => {
    const context = setup();
    await connect(context);
    context.supervisor.start();
    let answer: (changes: null) => void = () => {};
    context.calls.watchEvents.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    context.calls.pollEvents.mockResolvedValue({ added: [], deleted: [], updated: [] });

    await vi.advanceTimersByTimeAsync(9000);
    expect(context.calls.watchEvents).toHaveBeenCalledTimes(1);
    expect(context.calls.pollEvents).not.toHaveBeenCalled();

    answer(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(context.calls.pollEvents).toHaveBeenCalledTimes(1);
    context.calls.watchEvents.mockResolvedValueOnce(null);
    await vi.advanceTimersByTimeAsync(3000);
    expect(context.calls.watchEvents).toHaveBeenCalledTimes(2);
    context.supervisor.stop();
  });
});

describe("reconnect and resume", () => {
  test("steps back off while no camera answers, then reconnect to the last camera and resume in one step", async () => {
    const context = setup();
    await connect(context);
    context.supervisor.start();
    context.camera.noteUnreachable();
    expect(context.camera.phase).toBe("reconnecting");
    context.setExport({ resumable: 2 });
    context.calls.discover.mockClear();
    context.calls.discover.mockResolvedValue([]);

    const stepTimes: number[] = [];
    context.calls.discover.mockImplementation(async () => {
      stepTimes.push(Date.now());
      return [];
    });
    const start = Date.now();
    await vi.advanceTimersByTimeAsync(5000 + 10000 + 20000 + 40000 + 60000);
    expect(stepTimes.map((t) => t - start)).toEqual([5000, 15000, 35000, 75000, 135000]);

    context.calls.discover.mockImplementation(async () => [cameraRecord("a"), cameraRecord("b")]);
    await vi.advanceTimersByTimeAsync(60000);
    expect(context.calls.connect).toHaveBeenLastCalledWith("b");
    expect(context.camera.phase).toBe("connected");
    expect(context.exports.resume).toHaveBeenCalledTimes(1);
    context.supervisor.stop();
  });

  test("a failing step counts as lost, and a running export skips steps", async () => {
    const context = setup();
    await connect(context);
    context.setExport({ resumable: 1, underWay: true });
    context.supervisor.start();
    await vi.advanceTimersByTimeAsync(15000);
    expect(context.calls.status).not.toHaveBeenCalled();

    context.setExport({ underWay: false });
    context.calls.status.mockRejectedValueOnce({ kind: "ConnectionFailed", message: "x" });
    await vi.advanceTimersByTimeAsync(5000);
    expect(context.calls.status).toHaveBeenCalledTimes(1);
    expect(context.exports.resume).not.toHaveBeenCalled();
    expect(context.camera.phase).toBe("reconnecting");
    context.supervisor.stop();
  });
});

import { describe, expect, test, vi } from "vitest";
import type { CameraRecord } from "../../adapters/commands";
import { CameraManager } from "./camera_manager";
import { cameraCalls, cameraRecord, deviceStatus, memory } from "./fixtures";

function setup() {
  const calls = cameraCalls();
  const remembered = memory();
  const manager = new CameraManager(calls, remembered);
  const sessions: unknown[] = [];
  manager.onSessionChange((change) => sessions.push(change));
  return { manager, calls, remembered, sessions };
}

const connectionLost = { kind: "ConnectionFailed", message: "gone" };

describe("discovery", () => {
  test("an answer overtaken by the watchdog or by a newer search changes nothing", async () => {
    const { manager, calls } = setup();
    let answerFirst!: (cameras: CameraRecord[]) => void;
    calls.discover.mockReturnValueOnce(new Promise((resolve) => (answerFirst = resolve)));
    const first = manager.discover(false, 6000);
    expect(manager.phase).toBe("discovering");
    manager.discoveryTimedOut();
    expect(manager.phase).toBe("unavailable");
    answerFirst([cameraRecord("a")]);
    await first;
    expect(manager.phase).toBe("unavailable");

    let answerSecond!: (cameras: CameraRecord[]) => void;
    calls.discover.mockReturnValueOnce(new Promise((resolve) => (answerSecond = resolve)));
    const second = manager.discover(false);
    calls.discover.mockResolvedValueOnce([cameraRecord("c")]);
    await manager.discover(false);
    answerSecond([cameraRecord("b")]);
    await second;
    expect(manager.candidates.map((c) => c.udn)).toEqual(["c"]);
  });

  test("a silent refresh keeps the list shown until its answer replaces it", async () => {
    const { manager, calls } = setup();
    calls.discover.mockResolvedValueOnce([cameraRecord("a")]);
    await manager.discover(false);
    let answer!: (cameras: CameraRecord[]) => void;
    calls.discover.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const refresh = manager.discover(true, 6000);
    expect(manager.phase).toBe("candidates");
    expect(manager.candidates.map((c) => c.udn)).toEqual(["a"]);
    answer([cameraRecord("b")]);
    await refresh;
    expect(manager.candidates.map((c) => c.udn)).toEqual(["b"]);
  });

  test("an address is remembered only when it found cameras", async () => {
    const { manager, calls, remembered } = setup();
    calls.discover.mockResolvedValueOnce([]);
    await manager.discover(false, 6000, "10.0.0.9");
    expect(remembered.lastCameraAddress()).toBeNull();
    calls.discover.mockResolvedValueOnce([cameraRecord("a")]);
    await manager.discover(false, 6000, "10.0.0.7");
    expect(calls.discover).toHaveBeenLastCalledWith({ timeoutMs: 6000, address: "10.0.0.7" });
    expect(remembered.lastCameraAddress()).toBe("10.0.0.7");
  });
});

describe("connecting", () => {
  test("a UDN outside the candidates fails without a camera request", async () => {
    const { manager, calls } = setup();
    await expect(manager.connectTo("nobody")).rejects.toThrow(
      "camera is not in the candidate list",
    );
    expect(calls.connect).not.toHaveBeenCalled();
  });

  test("a camera that has gone drops the list into a search the watchdog ends", async () => {
    const { manager, calls } = setup();
    calls.discover.mockResolvedValueOnce([cameraRecord("a")]);
    await manager.discover(false);
    calls.connect.mockRejectedValueOnce({ kind: "CameraNotFound", message: "x" });
    await expect(manager.connectTo("a")).rejects.toMatchObject({ kind: "CameraNotFound" });
    expect(manager.phase).toBe("discovering");
    manager.discoveryTimedOut();
    expect(manager.phase).toBe("unavailable");
  });

  test("a connect sends the remembered address, remembers the camera and reports the session", async () => {
    const { manager, calls, remembered, sessions } = setup();
    remembered.setLastCameraAddress("10.0.0.7");
    calls.discover.mockResolvedValueOnce([cameraRecord("a")]);
    await manager.discover(false);
    const pending = manager.connectTo("a");
    expect(manager.phase).toBe("connecting");
    await pending;
    expect(calls.connect).toHaveBeenCalledWith("a", "10.0.0.7");
    expect(manager.phase).toBe("connected");
    expect(remembered.lastConnectedUdn()).toBe("a");
    expect(manager.lastConnectedUdn).toBe("a");
    expect(sessions).toEqual([{ kind: "established", udn: "a" }]);
    await manager.disconnect();
    expect(sessions).toEqual([{ kind: "established", udn: "a" }, { kind: "lost" }]);
    expect(manager.phase).toBe("candidates");
  });
});

describe("noticing a lost connection", () => {
  async function connected() {
    const context = setup();
    context.calls.discover.mockResolvedValueOnce([cameraRecord("a")]);
    await context.manager.discover(false);
    await context.manager.connectTo("a");
    return context;
  }

  test("one connection failure of a queued request starts a reconnect; other failures do not", async () => {
    const { manager } = await connected();
    manager.noteCameraOutcome({ kind: "ListFailed", message: "x" });
    manager.noteCameraOutcome({ kind: "DeviceBusy", message: "x" });
    manager.noteCameraOutcome();
    expect(manager.phase).toBe("connected");
    manager.noteCameraOutcome(connectionLost);
    expect(manager.phase).toBe("reconnecting");
    const marked = manager.state;
    manager.noteCameraOutcome({ kind: "NotConnected", message: "x" });
    expect(manager.state).toBe(marked);
  });

  test("one connection failure of an explicit sample reconnects, of a silent one does not", async () => {
    const { manager, calls } = await connected();
    calls.status.mockRejectedValueOnce(connectionLost);
    await expect(manager.sample(false)).rejects.toBe(connectionLost);
    expect(manager.phase).toBe("connected");
    calls.status.mockRejectedValueOnce(connectionLost);
    await expect(manager.sample(true)).rejects.toBe(connectionLost);
    expect(manager.phase).toBe("reconnecting");
  });

  test("without a session a failure changes nothing", () => {
    const { manager } = setup();
    const before = manager.state;
    manager.noteUnreachable();
    expect(manager.state).toBe(before);
  });
});

test("a camera without event support is sampled after every poll; a change replaces what it carries", async () => {
  const { manager, calls } = setup();
  calls.discover.mockResolvedValueOnce([cameraRecord("a")]);
  await manager.discover(false);
  await manager.connectTo("a");
  calls.pollEvents.mockResolvedValueOnce(null);
  expect(await manager.pollEvents(true)).toBeNull();
  expect(calls.status).toHaveBeenCalledTimes(1);

  const battery = { name: "LP-E6NH", level: "low", quality: null } as const;
  calls.pollEvents.mockResolvedValueOnce({ battery, added: [], deleted: [], updated: [] });
  await manager.pollEvents(true);
  expect(manager.status).toEqual({ ...deviceStatus("a"), battery });
  vi.clearAllMocks();
});

import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { CameraManager } from "../../domain/camera/camera_manager";
import { cameraCalls, cameraRecord, deviceStatus, memory } from "../../domain/camera/fixtures";
import { NoticesProvider } from "../common";
import { DeviceScreen } from "./DeviceScreen";

afterEach(cleanup);

const GIB = 1_073_741_824;

function setup(options: { auto?: boolean; address?: string } = {}) {
  const calls = cameraCalls();
  calls.canAutoDiscover.mockResolvedValue(options.auto ?? true);
  const remembered = memory();
  if (options.address) remembered.setLastCameraAddress(options.address);
  const camera = new CameraManager(calls, remembered);
  const notices = {
    notify: vi.fn(),
    notifyError: vi.fn(),
    reportFailure: vi.fn(),
    reportPlainFailure: vi.fn(),
  };
  const props = { onConnected: vi.fn(), onCancelReconnect: vi.fn() };
  const view = render(
    <NoticesProvider value={notices}>
      <DeviceScreen camera={camera} shown {...props} />
    </NoticesProvider>,
  );
  return { calls, camera, remembered, notices, props, view };
}

describe("before a camera is connected", () => {
  test("a search shows the searching card; the answer lists cameras in order with the last one marked", async () => {
    const context = setup();
    context.remembered.setLastConnectedUdn("b");
    const camera = new CameraManager(context.calls, context.remembered);
    context.view.rerender(
      <NoticesProvider value={context.notices}>
        <DeviceScreen camera={camera} shown {...context.props} />
      </NoticesProvider>,
    );
    expect(screen.getByRole("status").textContent).toBe("正在查找可连接的相机…");
    expect(screen.getByText("相机需开启 CCAPI 无线连接")).toBeTruthy();

    // A camera given by its address alone tells neither its model nor its serial number.
    const bare = { ...cameraRecord("c"), modelName: "", serialNumber: "" };
    const modelOnly = { ...cameraRecord("d"), serialNumber: "" };
    context.calls.discover.mockResolvedValueOnce([
      cameraRecord("a", "Studio"),
      cameraRecord("b"),
      bare,
      modelOnly,
    ]);
    await act(() => camera.discover(false));
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "StudioEOS R6 · SN-a连接",
      "EOS b上次连接EOS R6 · SN-b连接",
      "EOS c连接",
      "EOS dEOS R6连接",
    ]);
  });

  test("connecting switches to browse with a toast; a camera that went away shows the error and searches", async () => {
    const { calls, camera, notices, props } = setup();
    calls.discover.mockResolvedValueOnce([cameraRecord("a", "Studio")]);
    await act(() => camera.discover(false));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "连接" })));
    expect(calls.connect).toHaveBeenCalledWith("a", undefined);
    expect(props.onConnected).toHaveBeenCalled();
    // The name comes from the camera in the connect reply.
    expect(notices.notify).toHaveBeenCalledWith("已连接 EOS a");

    await act(() => camera.disconnect());
    const gone = { kind: "CameraNotFound", message: "x" };
    calls.connect.mockRejectedValueOnce(gone);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "连接" })));
    expect(notices.notifyError).toHaveBeenCalledWith("出错了：没有找到这台相机");
    expect(screen.getByRole("status").textContent).toBe("正在查找可连接的相机…");
    act(() => camera.discoveryTimedOut());
    expect(screen.getByText("未找到")).toBeTruthy();
    expect(screen.getByText(/^没连上/).closest("p")!.textContent).toBe("没连上：没有找到这台相机");
  });

  test("a camera that does not answer keeps its reason on its row until the next try", async () => {
    const { calls, camera, notices } = setup();
    calls.discover.mockResolvedValueOnce([cameraRecord("a"), cameraRecord("b")]);
    await act(() => camera.discover(false));
    calls.connect.mockRejectedValueOnce({ kind: "ConnectionFailed", message: "x" });
    const [first] = screen.getAllByRole("button", { name: "连接" });
    await act(async () => fireEvent.click(first!));
    const reason = "没连上：相机没有回应：可能已关机，或不在这个网络里";
    expect(notices.notifyError).toHaveBeenCalledWith(
      "出错了：相机没有回应：可能已关机，或不在这个网络里",
    );
    const rows = screen.getAllByRole("listitem");
    expect(rows[0]!.textContent).toContain(reason);
    expect(rows[1]!.textContent).not.toContain("没连上");

    // A silent refresh keeps it; the next try clears it.
    calls.discover.mockResolvedValueOnce([cameraRecord("a"), cameraRecord("b")]);
    await act(() => camera.discover(true));
    expect(screen.getAllByRole("listitem")[0]!.textContent).toContain(reason);
    calls.connect.mockReturnValueOnce(new Promise(() => {}));
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "连接" })[0]!));
    expect(screen.queryByText(/没连上/)).toBeNull();
  });

  test("with nothing found and no automatic discovery, the address form searches the trimmed address", async () => {
    const { calls, camera } = setup({ auto: false, address: "192.168.1.20" });
    await act(async () => {});
    calls.discover.mockResolvedValueOnce([]);
    await act(() => camera.discover(false));
    expect(screen.getByText("未找到")).toBeTruthy();
    const field = screen.getByLabelText("相机地址") as HTMLInputElement;
    expect(field.value).toBe("192.168.1.20");
    fireEvent.change(field, { target: { value: "  10.0.0.5 " } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "查找相机" })));
    expect(calls.discover).toHaveBeenLastCalledWith({ timeoutMs: 6000, address: "10.0.0.5" });
  });
});

describe("a connected camera", () => {
  async function connected() {
    const context = setup();
    const status = deviceStatus("a");
    status.battery = { name: "LP-E6NH", level: "low", quality: null };
    status.storages = [
      {
        name: "CF",
        path: "/ccapi/card1",
        readWrite: true,
        maxSize: 60 * GIB,
        spaceSize: 15 * GIB,
        contentsNumber: 120,
        isCameraCurrent: true,
        isViewed: true,
      },
      {
        name: "SD",
        path: "/ccapi/card2",
        readWrite: true,
        maxSize: null,
        spaceSize: null,
        contentsNumber: null,
        isCameraCurrent: false,
        isViewed: false,
      },
    ];
    context.calls.connect.mockResolvedValueOnce(status);
    context.calls.discover.mockResolvedValueOnce([cameraRecord("a")]);
    await act(() => context.camera.discover(false));
    await act(() => context.camera.connectTo("a"));
    return context;
  }

  test("shows the details, the storages with their usage and a switch for the one not viewed", async () => {
    const { calls } = await connected();
    expect(screen.getByText("型号").nextElementSibling!.textContent).toBe("EOS R6");
    expect(screen.getByText("固件").nextElementSibling!.textContent).toBe("1.8.1");
    expect(screen.getByTitle("电量低").className).toContain("battery-icon-low");
    const storages = within(screen.getByRole("list", { name: "存储卡" })).getAllByRole("listitem");
    expect(storages[0]!.textContent).toContain("存储卡 1可用 15.00 GB / 共 60.00 GB · 120 个文件");
    expect(
      within(storages[0]!)
        .getByRole("progressbar", { name: "存储卡 1" })
        .getAttribute("aria-valuenow"),
    ).toBe("75");
    expect(within(storages[0]!).queryByRole("button")).toBeNull();
    expect(storages[1]!.textContent).toContain("存储卡 2");
    expect(storages[1]!.textContent).toContain("容量与文件数不可用");
    await act(async () =>
      fireEvent.click(within(storages[1]!).getByRole("button", { name: "查看这块" })),
    );
    expect(calls.selectStorage).toHaveBeenCalledWith("SD");
  });

  test("disconnecting says from which camera; while reconnecting the card offers to cancel", async () => {
    const { camera, calls, notices, props } = await connected();
    act(() => camera.noteUnreachable());
    expect(screen.getByText("重连中")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "取消重连" }));
    expect(props.onCancelReconnect).toHaveBeenCalled();

    await act(() => camera.reconnectTo("a"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "断开" })));
    expect(calls.disconnect).toHaveBeenCalled();
    expect(notices.notify).toHaveBeenLastCalledWith("已断开 EOS a");
  });
});

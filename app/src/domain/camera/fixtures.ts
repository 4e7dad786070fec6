// Cameras, statuses and a fake queued camera service for the tests.
import { vi } from "vitest";
import type { CameraChanges, CameraRecord, DeviceStatusRecord } from "../../adapters/commands";
import type { CameraMemory } from "./camera_manager";

export function cameraRecord(udn: string, nickname: string | null = null): CameraRecord {
  return {
    udn,
    friendlyName: `EOS ${udn}`,
    modelName: "EOS R6",
    serialNumber: `SN-${udn}`,
    nickname,
    accessUrl: `http://127.0.0.1:8080/${udn}`,
  };
}

export function deviceStatus(udn: string): DeviceStatusRecord {
  return {
    camera: cameraRecord(udn),
    firmwareVersion: "1.8.1",
    serialNumber: `SN-${udn}`,
    battery: { name: "LP-E6NH", level: "full", quality: "good" },
    storages: [],
    currentStorage: null,
    viewedStorage: null,
  };
}

export function cameraCalls() {
  return {
    discover: vi.fn((_options: { timeoutMs?: number; address?: string }) =>
      Promise.resolve<CameraRecord[]>([]),
    ),
    connect: vi.fn((udn: string, _address?: string) => Promise.resolve(deviceStatus(udn))),
    disconnect: vi.fn(() => Promise.resolve()),
    status: vi.fn(() => Promise.resolve(deviceStatus("a"))),
    pollEvents: vi.fn(() => Promise.resolve<CameraChanges | null>(null)),
    watchEvents: vi.fn((_holdMs?: number) => Promise.resolve<CameraChanges | null>(null)),
    canAutoDiscover: vi.fn(() => Promise.resolve(true)),
    selectStorage: vi.fn((_name: string) => Promise.resolve(deviceStatus("a"))),
  };
}

export function memory(): CameraMemory {
  let udn: string | null = null;
  let address: string | null = null;
  return {
    lastConnectedUdn: () => udn,
    setLastConnectedUdn: (value) => (udn = value),
    lastCameraAddress: () => address,
    setLastCameraAddress: (value) => (address = value),
  };
}

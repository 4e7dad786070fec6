import {
  readLastCameraAddress,
  readLastConnectedUdn,
  writeLastCameraAddress,
  writeLastConnectedUdn,
} from "../storage";
import { CameraManager, type CameraCalls, type CameraMemory } from "./camera_manager";

export { CameraManager, DISCOVERY_TIME_LIMIT_MS, type SessionChange } from "./camera_manager";
export { cameraName, cameraPhase, type CameraPhase, type CameraState } from "./camera_state";
export { ConnectionSupervisor, type ExportSide, type SupervisionDeps } from "./supervision";

/** The remembered camera and address live in local storage. */
export const storedCameraMemory: CameraMemory = {
  lastConnectedUdn: readLastConnectedUdn,
  setLastConnectedUdn: writeLastConnectedUdn,
  lastCameraAddress: readLastCameraAddress,
  setLastCameraAddress: writeLastCameraAddress,
};

/** The page's camera manager over the queued camera service. */
export const createCameraManager = (queuedCamera: CameraCalls) =>
  new CameraManager(queuedCamera, storedCameraMemory);

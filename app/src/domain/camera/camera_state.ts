// The page's model of the camera connection: searching, the cameras found, connecting, the session
// and its status sample, and the reconnect mark. Answers carry their search number, so an answer
// that a newer search or the watchdog has overtaken changes nothing.
import type { CameraChanges, CameraRecord, DeviceStatusRecord } from "../../adapters/commands";

export type Discovery =
  | { kind: "idle"; searchId: number }
  | { kind: "searching"; searchId: number }
  | { kind: "result"; searchId: number; candidates: CameraRecord[]; refreshing: boolean }
  | { kind: "failed"; searchId: number };

export interface Session {
  camera: CameraRecord;
  status: DeviceStatusRecord | null;
}

export interface CameraState {
  discovery: Discovery;
  session: Session | null;
  connecting: CameraRecord | null;
  reconnect: boolean;
  lastConnectedUdn: string | null;
}

export type CameraAction =
  | { type: "discoveryStarted"; searchId: number }
  | { type: "discoveryRefreshing"; searchId: number }
  | { type: "discoverySucceeded"; searchId: number; candidates: CameraRecord[] }
  | { type: "discoveryFailed"; searchId: number }
  | { type: "discoveryTimedOut" }
  | { type: "connectStarted"; target: CameraRecord }
  | { type: "connected"; camera: CameraRecord; status: DeviceStatusRecord }
  | { type: "connectFailed"; reason: "notFound" | "other" }
  | { type: "disconnectRequested" }
  | { type: "operationFailed"; connectionKind: boolean }
  | { type: "statusSampled"; status: DeviceStatusRecord }
  | { type: "eventsPolled"; changes: CameraChanges }
  | { type: "storageSelected"; status: DeviceStatusRecord };

export type CameraPhase =
  | "reconnecting"
  | "connecting"
  | "connected"
  | "discovering"
  | "unavailable"
  | "candidates"
  | "disconnected";

export function initialCameraState(lastConnectedUdn: string | null): CameraState {
  return {
    discovery: { kind: "idle", searchId: 0 },
    session: null,
    connecting: null,
    reconnect: false,
    lastConnectedUdn,
  };
}

/** Whether a search under `searchId` may still settle the discovery. */
function awaitsAnswer(discovery: Discovery, searchId: number): boolean {
  if (discovery.searchId !== searchId) return false;
  return discovery.kind === "searching" || (discovery.kind === "result" && discovery.refreshing);
}

export function cameraReducer(state: CameraState, action: CameraAction): CameraState {
  const { discovery, session } = state;
  switch (action.type) {
    case "discoveryStarted":
      return { ...state, discovery: { kind: "searching", searchId: action.searchId } };
    case "discoveryRefreshing":
      return {
        ...state,
        discovery:
          discovery.kind === "result"
            ? { ...discovery, searchId: action.searchId, refreshing: true }
            : { kind: "searching", searchId: action.searchId },
      };
    case "discoverySucceeded":
      if (!awaitsAnswer(discovery, action.searchId)) return state;
      return {
        ...state,
        discovery: {
          kind: "result",
          searchId: action.searchId,
          candidates: action.candidates,
          refreshing: false,
        },
      };
    case "discoveryFailed":
      if (!awaitsAnswer(discovery, action.searchId)) return state;
      return { ...state, discovery: { kind: "failed", searchId: action.searchId } };
    case "discoveryTimedOut":
      if (discovery.kind !== "searching") return state;
      return {
        ...state,
        discovery: {
          kind: "result",
          searchId: discovery.searchId,
          candidates: [],
          refreshing: false,
        },
      };
    case "connectStarted":
      return { ...state, connecting: action.target };
    case "connected":
      return {
        ...state,
        session: { camera: action.camera, status: action.status },
        connecting: null,
        reconnect: false,
        lastConnectedUdn: action.camera.udn,
      };
    case "connectFailed":
      return {
        ...state,
        connecting: null,
        discovery:
          action.reason === "notFound"
            ? { kind: "searching", searchId: discovery.searchId }
            : discovery,
      };
    case "disconnectRequested":
      return { ...state, session: null, connecting: null, reconnect: false };
    case "operationFailed":
      return action.connectionKind && session && !state.reconnect
        ? { ...state, reconnect: true }
        : state;
    case "statusSampled":
    case "storageSelected":
      return session ? { ...state, session: { ...session, status: action.status } } : state;
    case "eventsPolled": {
      if (!session?.status) return state;
      const { battery, storages, currentStorage } = action.changes;
      return {
        ...state,
        session: {
          ...session,
          status: {
            ...session.status,
            ...(battery !== undefined && { battery }),
            ...(storages !== undefined && { storages }),
            ...(currentStorage !== undefined && { currentStorage }),
          },
        },
      };
    }
  }
}

export function cameraPhase(state: CameraState): CameraPhase {
  if (state.reconnect) return "reconnecting";
  if (state.connecting) return "connecting";
  if (state.session) return "connected";
  switch (state.discovery.kind) {
    case "searching":
      return "discovering";
    case "result":
      return state.discovery.candidates.length === 0 ? "unavailable" : "candidates";
    case "failed":
      return "unavailable";
    case "idle":
      return "disconnected";
  }
}

export function candidatesOf(state: CameraState): CameraRecord[] {
  return state.discovery.kind === "result" ? state.discovery.candidates : [];
}

/** The name the page shows for a camera: its nickname, else its friendly name. */
export function cameraName(camera: CameraRecord): string {
  return camera.nickname || camera.friendlyName;
}

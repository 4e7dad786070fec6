// The camera manager: finds cameras, connects to one, samples its status, takes in its events and
// notices when the connection is gone. Every camera call goes through the queued camera service.
import type { CameraChanges, CameraRecord, DeviceStatusRecord } from "../../adapters/commands";
import { isCameraNotFound, isConnectionFailure } from "../failure";
import {
  cameraPhase,
  cameraReducer,
  candidatesOf,
  initialCameraState,
  type CameraAction,
  type CameraPhase,
  type CameraState,
} from "./camera_state";
import { Model } from "./model";

export interface CameraCalls {
  discover(options: { timeoutMs?: number; address?: string }): Promise<CameraRecord[]>;
  connect(udn: string, address?: string): Promise<DeviceStatusRecord>;
  disconnect(): Promise<unknown>;
  status(): Promise<DeviceStatusRecord>;
  pollEvents(): Promise<CameraChanges | null>;
  watchEvents(holdMs?: number): Promise<CameraChanges | null>;
  canAutoDiscover(): Promise<boolean>;
  selectStorage(name: string): Promise<DeviceStatusRecord>;
}

/** Where the manager keeps the last camera and the last address that found cameras. */
export interface CameraMemory {
  lastConnectedUdn(): string | null;
  setLastConnectedUdn(udn: string): void;
  lastCameraAddress(): string | null;
  setLastCameraAddress(address: string): void;
}

export type SessionChange = { kind: "established"; udn: string } | { kind: "lost" };

export class CameraManager {
  readonly model: Model<CameraState, CameraAction>;
  readonly #calls: CameraCalls;
  readonly #memory: CameraMemory;
  #onSession: (change: SessionChange) => void = () => {};
  #highestSearchId = 0;
  #connectable: CameraRecord[] = [];
  #canAutoDiscover = true;

  constructor(calls: CameraCalls, memory: CameraMemory) {
    this.#calls = calls;
    this.#memory = memory;
    this.model = new Model(cameraReducer, initialCameraState(memory.lastConnectedUdn()));
    this.model.subscribe(() => {
      this.#connectable = candidatesOf(this.model.state);
    });
    calls.canAutoDiscover().then(
      (auto) => {
        this.#canAutoDiscover = auto;
      },
      () => {},
    );
  }

  /** The one receiver of session changes (the root forwards them to the content manager). */
  onSessionChange(handler: (change: SessionChange) => void): void {
    this.#onSession = handler;
  }

  get state(): CameraState {
    return this.model.state;
  }
  get phase(): CameraPhase {
    return cameraPhase(this.model.state);
  }
  get camera(): CameraRecord | null {
    return this.model.state.session?.camera ?? null;
  }
  get status(): DeviceStatusRecord | null {
    return this.model.state.session?.status ?? null;
  }
  get candidates(): CameraRecord[] {
    return candidatesOf(this.model.state);
  }
  get discoverySearchId(): number {
    return this.model.state.discovery.searchId;
  }
  get lastConnectedUdn(): string | null {
    return this.model.state.lastConnectedUdn;
  }
  get lastCameraAddress(): string | null {
    return this.#memory.lastCameraAddress();
  }
  get canAutoDiscover(): boolean {
    return this.#canAutoDiscover;
  }

  async discover(silent: boolean, timeoutMs?: number, address?: string): Promise<CameraRecord[]> {
    const searchId = ++this.#highestSearchId;
    this.model.dispatch({ type: silent ? "discoveryRefreshing" : "discoveryStarted", searchId });
    let found: CameraRecord[];
    try {
      found = await this.#calls.discover({
        ...(timeoutMs !== undefined && { timeoutMs }),
        ...(address !== undefined && { address }),
      });
    } catch (failure) {
      this.model.dispatch({ type: "discoveryFailed", searchId });
      throw failure;
    }
    this.#connectable = found;
    if (address && found.length > 0) this.#memory.setLastCameraAddress(address);
    this.model.dispatch({ type: "discoverySucceeded", searchId, candidates: found });
    return found;
  }

  discoveryTimedOut(): void {
    this.model.dispatch({ type: "discoveryTimedOut" });
  }

  async connectTo(udn: string): Promise<DeviceStatusRecord> {
    const target = this.#connectable.find((camera) => camera.udn === udn);
    if (!target) {
      this.model.dispatch({ type: "connectFailed", reason: "notFound" });
      throw new Error("camera is not in the candidate list");
    }
    this.model.dispatch({ type: "connectStarted", target });
    const address = this.#memory.lastCameraAddress();
    try {
      return this.#established(await this.#calls.connect(udn, address ?? undefined));
    } catch (failure) {
      const reason = isCameraNotFound(failure) ? "notFound" : "other";
      this.model.dispatch({ type: "connectFailed", reason });
      throw failure;
    }
  }

  async reconnectTo(udn: string): Promise<DeviceStatusRecord> {
    return this.#established(await this.#calls.connect(udn));
  }

  #established(status: DeviceStatusRecord): DeviceStatusRecord {
    this.model.dispatch({ type: "connected", camera: status.camera, status });
    this.#memory.setLastConnectedUdn(status.camera.udn);
    this.#onSession({ kind: "established", udn: status.camera.udn });
    return status;
  }

  async disconnect(): Promise<void> {
    this.model.dispatch({ type: "disconnectRequested" });
    this.#onSession({ kind: "lost" });
    await this.#calls.disconnect().catch(() => {});
  }

  async sample(explicit: boolean): Promise<DeviceStatusRecord> {
    const status = await this.#noting(this.#calls.status(), explicit);
    this.model.dispatch({ type: "statusSampled", status });
    return status;
  }

  async pollEvents(explicit: boolean): Promise<CameraChanges | null> {
    const changes = await this.#noting(this.#calls.pollEvents(), explicit);
    if (!changes) {
      // A camera without event support: its status is the only way to see changes.
      await this.sample(explicit);
      return null;
    }
    this.model.dispatch({ type: "eventsPolled", changes });
    return changes;
  }

  async watchEvents(holdMs?: number): Promise<CameraChanges | null> {
    const changes = await this.#noting(this.#calls.watchEvents(holdMs), true);
    if (changes) this.model.dispatch({ type: "eventsPolled", changes });
    return changes;
  }

  async selectStorage(name: string): Promise<DeviceStatusRecord> {
    const status = await this.#noting(this.#calls.selectStorage(name), true);
    this.model.dispatch({ type: "storageSelected", status });
    return status;
  }

  noteUnreachable(): void {
    this.model.dispatch({ type: "operationFailed", connectionKind: true });
  }

  /**
   * Listener of the request queue's outcomes: nothing for a success, the failure otherwise. The
   * back end calls a failure of the connection kind only when the link to the camera broke, so one
   * is enough: the header says so in the same frame as the failure's notice, not a poll later.
   */
  readonly noteCameraOutcome = (failure?: unknown): void => {
    if (failure !== undefined && isConnectionFailure(failure)) this.noteUnreachable();
  };

  /** Passes the call's failure on; an explicit call first marks a lost connection. */
  async #noting<T>(call: Promise<T>, explicit: boolean): Promise<T> {
    try {
      return await call;
    } catch (failure) {
      if (explicit) {
        this.model.dispatch({
          type: "operationFailed",
          connectionKind: isConnectionFailure(failure),
        });
      }
      throw failure;
    }
  }
}

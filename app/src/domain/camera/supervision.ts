// The timers around the camera manager: the silent discovery and its watchdog, the event polling
// while connected, the status refresh, and the reconnect-and-resume loop that also brings back an
// export cut off by a lost connection.
import type { CameraChanges } from "../../adapters/commands";
import {
  DISCOVERY_TIME_LIMIT_MS,
  DISCOVERY_WATCHDOG_MS,
  POLL_PERIOD_MS,
  RECONNECT_BASE_MS,
  WATCH_AFTER_IDLE_MS,
} from "../timing";
import type { CameraManager } from "./camera_manager";

const RECONNECT_FACTORS = [1, 2, 4, 8, 12] as const;

/** The wait before the next reconnect step, after `failures` failed steps in a row. */
export function reconnectDelay(failures: number): number {
  return RECONNECT_BASE_MS * RECONNECT_FACTORS[Math.min(failures, RECONNECT_FACTORS.length - 1)]!;
}

/** What the supervision needs to know of the export, and the one thing it asks of it. */
export interface ExportSide {
  /** Starting, running or waiting for a conflict decision. */
  underWay(): boolean;
  resumable(): number;
  resume(): void | Promise<void>;
  subscribe(listener: () => void): () => void;
}

export interface SupervisionDeps {
  camera: CameraManager;
  exports: ExportSide;
  /** Milliseconds since the epoch when the last camera request started; 0 before the first. */
  lastActivityAt(): number;
  applyEventChanges(changes: CameraChanges): void;
  /** The error notice for a failed explicit status sample. */
  reportError(failure: unknown): void;
}

type StepResult = "skipped" | "waiting" | "lost" | "resumed" | "reconnected" | "idle";

function hasPathChanges(changes: CameraChanges): boolean {
  return changes.added.length > 0 || changes.deleted.length > 0 || changes.updated.length > 0;
}

export class ConnectionSupervisor {
  readonly #deps: SupervisionDeps;
  #stopListening: (() => void)[] = [];
  #deviceTabShown = false;
  #discoveryWanted = false;

  #watchdog: ReturnType<typeof setTimeout> | null = null;
  #watchdogSearchId = -1;

  #pollTimer: ReturnType<typeof setInterval> | null = null;
  /** A watch can outlast the period; ticks meanwhile would pile up in the queue. */
  #polling = false;
  #sampling = false;

  #loopKey: string | null = null;
  #loopTimer: ReturnType<typeof setTimeout> | null = null;
  #loopGeneration = 0;
  /** A restarted loop waits for the step still under way: never two steps at once. */
  #runningStep: Promise<unknown> = Promise.resolve();

  constructor(deps: SupervisionDeps) {
    this.#deps = deps;
  }

  start(): void {
    const update = () => this.#update();
    this.#stopListening = [
      this.#deps.camera.model.subscribe(update),
      this.#deps.exports.subscribe(update),
    ];
    this.#update();
  }

  stop(): void {
    for (const stop of this.#stopListening) stop();
    this.#stopListening = [];
    this.#stopWatchdog();
    this.#stopPolling();
    this.#stopLoop();
    this.#loopKey = null;
  }

  /** The root tells whenever the device tab is shown or left. */
  setDeviceTabShown(shown: boolean): void {
    this.#deviceTabShown = shown;
    this.#update();
  }

  /** An explicit status sample, as when the user chooses the device tab while connected. */
  refreshStatus(): void {
    this.#deps.camera.sample(true).catch((failure) => this.#deps.reportError(failure));
  }

  #update(): void {
    const { camera, exports } = this.#deps;

    // Silent discovery: whenever the device tab comes to show no camera.
    // Noted before the search starts: its first dispatch comes straight back here.
    const wanted = this.#deviceTabShown && camera.camera === null;
    const newlyWanted = wanted && !this.#discoveryWanted;
    this.#discoveryWanted = wanted;
    if (newlyWanted) {
      camera.discover(true, DISCOVERY_TIME_LIMIT_MS).catch(() => {});
    }
    const phase = camera.phase;

    if (phase === "discovering") {
      if (this.#watchdog === null || this.#watchdogSearchId !== camera.discoverySearchId) {
        this.#stopWatchdog();
        this.#watchdogSearchId = camera.discoverySearchId;
        this.#watchdog = setTimeout(() => {
          this.#watchdog = null;
          camera.discoveryTimedOut();
        }, DISCOVERY_WATCHDOG_MS);
      }
    } else {
      this.#stopWatchdog();
    }

    if (phase === "connected") {
      this.#pollTimer ??= setInterval(() => this.#pollTick(), POLL_PERIOD_MS);
      if (camera.status === null && !this.#sampling) {
        this.#sampling = true;
        camera
          .sample(true)
          .catch((failure) => this.#deps.reportError(failure))
          .finally(() => (this.#sampling = false));
      }
    } else {
      this.#stopPolling();
    }

    const reconnecting = phase === "reconnecting";
    const resumable = exports.resumable();
    const key = reconnecting || resumable > 0 ? `${reconnecting}/${resumable}` : null;
    if (key !== this.#loopKey) {
      this.#loopKey = key;
      this.#stopLoop();
      if (key !== null) this.#scheduleStep(0);
    }
  }

  #pollTick(): void {
    const { camera, exports, lastActivityAt } = this.#deps;
    if (exports.underWay() || this.#polling) return;
    this.#polling = true;
    const last = lastActivityAt();
    const idle = last === 0 ? Infinity : Date.now() - last;
    const poll =
      idle >= WATCH_AFTER_IDLE_MS
        ? camera.watchEvents().then((changes) => changes ?? camera.pollEvents(true))
        : camera.pollEvents(true);
    poll
      .then(
        (changes) => {
          if (changes && hasPathChanges(changes)) this.#deps.applyEventChanges(changes);
        },
        () => {},
      )
      .finally(() => (this.#polling = false));
  }

  #scheduleStep(failures: number): void {
    const generation = this.#loopGeneration;
    this.#loopTimer = setTimeout(async () => {
      this.#loopTimer = null;
      await this.#runningStep;
      if (generation !== this.#loopGeneration) return;
      const step = this.#step();
      this.#runningStep = step;
      const result = await step;
      if (generation !== this.#loopGeneration) return;
      const next =
        result === "waiting" || result === "lost"
          ? failures + 1
          : result === "skipped"
            ? failures
            : 0;
      this.#scheduleStep(next);
    }, reconnectDelay(failures));
  }

  async #step(): Promise<StepResult> {
    const { camera, exports } = this.#deps;
    if (exports.underWay()) return "skipped";
    try {
      let reconnected = false;
      if (camera.phase === "reconnecting") {
        const found = await camera.discover(false);
        const pick = found.find((c) => c.udn === camera.lastConnectedUdn) ?? found[0];
        if (!pick) return "waiting";
        await camera.reconnectTo(pick.udn);
        reconnected = true;
      } else {
        await camera.sample(false);
      }
      if (exports.resumable() > 0) {
        await exports.resume();
        return "resumed";
      }
      return reconnected ? "reconnected" : "idle";
    } catch {
      camera.noteUnreachable();
      return "lost";
    }
  }

  #stopWatchdog(): void {
    if (this.#watchdog !== null) clearTimeout(this.#watchdog);
    this.#watchdog = null;
  }

  #stopPolling(): void {
    if (this.#pollTimer !== null) clearInterval(this.#pollTimer);
    this.#pollTimer = null;
  }

  #stopLoop(): void {
    this.#loopGeneration += 1;
    if (this.#loopTimer !== null) clearTimeout(this.#loopTimer);
    this.#loopTimer = null;
  }
}

// Starts the release build (or the debug one, with its sanitizers) on a simulated camera and drives it
// through WebKitWebDriver.
import { type ChildProcess, spawn } from "node:child_process";
import { once } from "node:events";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { type AddressInfo, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { vi } from "vitest";
import type { Host } from "../src/adapters/shell";

const builds = resolve(import.meta.dirname, "../../build");
const programs = join(builds, "release/bin");

/** A request as the simulated camera logged it; times in milliseconds since the epoch. */
export interface CameraRequest {
  method: string;
  target: string;
  connection: number;
  received: number;
  /** Absent while the camera has not yet answered. */
  answered?: number;
  /** Answered busy because another request was being answered. */
  refused?: boolean;
}
const patience = { timeout: 30_000, interval: 50 };

// The unit of a process's CPU time in /proc: USER_HZ, 100 on Linux whatever the kernel's own rate.
const CLOCK_TICKS = 100;

/** The process's name and the fields of /proc/PID/stat after it, from its state on. */
function readStat(pid: number): { name: string; fields: string[] } {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const close = stat.lastIndexOf(")");
  return {
    name: stat.slice(stat.indexOf("(") + 1, close),
    fields: stat.slice(close + 2).split(" "),
  };
}

/** The user and system time the process has used, in clock ticks. */
function cpuTicks(pid: number): number {
  const { fields } = readStat(pid);
  return Number(fields[11]) + Number(fields[12]);
}

async function freePort(): Promise<number> {
  const server = createServer().listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address() as AddressInfo;
  server.close();
  return port;
}

export class Application {
  /** Holds the application's data, and is free for the test's own files. */
  readonly folder = mkdtempSync(join(tmpdir(), "orvi-e2e-"));
  private readonly children: ChildProcess[] = [];
  private camera: ChildProcess | null = null;
  private cameraArguments: string[] = [];
  private endpoint = "";
  /** Where the simulated camera answers, as it printed it. */
  cameraUrl = "";
  /** Set before `start`: the desktop asks programs for less motion, as its settings can. */
  reducedMotion = false;

  /**
   * `card` is a preset of the simulator, or a folder; `cameraOptions` go to the simulator as well
   * (its link's rate, for one).
   */
  async start(
    card = "tiny",
    build: "release" | "debug" = "release",
    cameraOptions: string[] = [],
  ): Promise<void> {
    rmSync(join(this.folder, "exit-code"), { force: true });
    this.cameraArguments = ["--card", card, "--log", this.cameraLogFile, ...cameraOptions];
    this.cameraUrl = await this.startCamera();

    // The driver starts the application, so a script in between notes how it ended.
    const launcher = join(this.folder, "launch");
    writeFileSync(
      launcher,
      `#!/bin/sh\n"${builds}/${build}/bin/orviexport" "$@"\necho $? > "${this.folder}/exit-code"\n`,
      { mode: 0o755 },
    );
    const desktop = join(this.folder, "config");
    mkdirSync(join(desktop, "gtk-3.0"), { recursive: true });
    writeFileSync(
      join(desktop, "gtk-3.0", "settings.ini"),
      `[Settings]\ngtk-enable-animations=${!this.reducedMotion}\n`,
    );
    const port = await freePort();
    this.spawn("WebKitWebDriver", [`--port=${port}`], {
      ORVI_CAMERA_URL: this.cameraUrl,
      ORVI_LOG: "info",
      XDG_DATA_HOME: this.folder,
      XDG_CONFIG_HOME: desktop,
      NO_AT_BRIDGE: "1",
      // The folder dialog keeps its settings; the desktop's own are not the test's to change.
      GSETTINGS_BACKEND: "memory",
    });
    this.endpoint = `http://127.0.0.1:${port}`;
    await vi.waitFor(() => this.request("GET", "/status"), patience);

    const browser = { binary: launcher, args: ["--automation"] };
    const session = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": browser } },
    });
    this.endpoint += `/session/${session.sessionId}`;
    await this.waitForPage();
  }

  private async startCamera(port?: number): Promise<string> {
    const options = port === undefined ? [] : ["--port", String(port)];
    this.camera = this.spawn(join(programs, "camsim"), [...this.cameraArguments, ...options]);
    const [cameraUrl] = await once(createInterface(this.camera.stdout!), "line");
    return cameraUrl;
  }

  /** Switches the camera off, as a user would: its connections end without a word. */
  async stopCamera(): Promise<void> {
    const camera = this.camera!;
    process.kill(-camera.pid!, "SIGKILL");
    await once(camera, "exit");
  }

  /** Switches the camera on again, at the same address and with the same card. */
  async restartCamera(): Promise<void> {
    await this.startCamera(Number(new URL(this.cameraUrl).port));
  }

  /**
   * The share of one core that the web view's process used over `milliseconds`, read from the
   * CPU time /proc gives it: 0.02 is 2 %.
   */
  async webProcessLoad(milliseconds: number): Promise<number> {
    const pid = this.webProcess();
    const before = cpuTicks(pid);
    const start = performance.now();
    await new Promise((resolve) => setTimeout(resolve, milliseconds));
    const ticks = cpuTicks(pid) - before;
    return ticks / CLOCK_TICKS / ((performance.now() - start) / 1000);
  }

  /**
   * The web process's load over `milliseconds` once it has settled: measured a second at a time
   * until a second costs at most `ceiling` (a share of a core, as `webProcessLoad` answers), then
   * over `milliseconds`. A busy machine only makes it wait longer; a page that never settles gives
   * the load it keeps, after `patienceMs`.
   */
  async settledWebProcessLoad(
    ceiling: number,
    milliseconds: number,
    patienceMs = 30_000,
  ): Promise<number> {
    const end = performance.now() + patienceMs;
    while ((await this.webProcessLoad(1000)) > ceiling && performance.now() < end);
    return this.webProcessLoad(milliseconds);
  }

  /** The CPU time, user and system, that the web view's process has used so far, in seconds. */
  webProcessSeconds(): number {
    return cpuTicks(this.webProcess()) / CLOCK_TICKS;
  }

  /** The one process of the web view below the programs this test started. */
  private webProcess(): number {
    const parents = new Map<number, number>();
    const names = new Map<number, string>();
    for (const entry of readdirSync("/proc")) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const { name, fields } = readStat(Number(entry));
        parents.set(Number(entry), Number(fields[1]));
        names.set(Number(entry), name);
      } catch {
        // Gone meanwhile.
      }
    }
    const ours = new Set(this.children.map((child) => child.pid!));
    const isOurs = (pid: number): boolean => {
      for (let at: number | undefined = pid; at && at > 1; at = parents.get(at))
        if (ours.has(at)) return true;
      return false;
    };
    const found = [...names].filter(
      ([pid, name]) => name.startsWith("WebKitWebProces") && isOurs(pid),
    );
    if (found.length !== 1) throw new Error(`${found.length} web processes`);
    return found[0]![0];
  }

  /**
   * Every request the camera has had, in the order they came, with when each was answered and
   * whether it was refused as busy.
   */
  cameraRequests(): CameraRequest[] {
    const requests = new Map<string, CameraRequest>();
    for (const line of readFileSync(this.cameraLogFile, "utf8").split("\n")) {
      if (!line) continue;
      const request = JSON.parse(line) as CameraRequest;
      const key = `${request.connection} ${request.received} ${request.target}`;
      requests.set(key, { ...requests.get(key), ...request });
    }
    return [...requests.values()].sort((a, b) => a.received - b.received);
  }

  /**
   * Waits until the camera has answered nothing about the card's contents, and has no such
   * request open, for `quietMs` (the watch for its events goes on).
   */
  async untilCardIsQuiet(quietMs: number, timeout: number): Promise<void> {
    const lastAnswer = () =>
      Math.max(
        0,
        ...this.cameraRequests()
          .filter((request) => request.target.includes("/contents/"))
          .map((request) => request.answered ?? Infinity),
      );
    await vi.waitUntil(() => Date.now() - lastAnswer() > quietMs, { timeout, interval: 250 });
  }

  private get cameraLogFile() {
    return join(this.folder, "camera.log");
  }

  async stop(): Promise<void> {
    for (const child of this.children.splice(0)) {
      if (child.exitCode !== null || child.signalCode !== null) continue;
      process.kill(-child.pid!, "SIGKILL");
      await once(child, "exit");
    }
    rmSync(this.folder, { recursive: true, force: true, maxRetries: 5 });
  }

  /** Runs `script` in the page. It sees nothing of the test but its JSON arguments. */
  async run<Arguments extends unknown[], Result>(
    script: (host: Host, ...args: Arguments) => Result | Promise<Result>,
    ...args: Arguments
  ): Promise<Result> {
    const outcome = await this.request("POST", "/execute/async", {
      script: `const args = [...arguments], done = args.pop();
        (async () => (${script})(window.__ORVI_HOST__, ...args))().then(
          (value) => done(JSON.stringify({ value })),
          (error) => done(JSON.stringify({ error: error instanceof Error ? String(error) : error })));`,
      args,
    }).then(JSON.parse);
    if ("error" in outcome) throw outcome.error;
    return outcome.value;
  }

  /** Sets the window's outer size as a user's dragging of its edges would, and answers the size. */
  async resizeTo(width: number, height: number): Promise<{ width: number; height: number }> {
    const { width: w, height: h } = await this.request("POST", "/window/rect", { width, height });
    return { width: w, height: h };
  }

  /** Presses and releases each key in turn, as the keyboard does; keys as WebDriver spells them. */
  async pressKeys(...keys: string[]): Promise<void> {
    const actions = keys.flatMap((value) => [
      { type: "keyDown", value },
      { type: "keyUp", value },
    ]);
    await this.request("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  }

  /** Moves the mouse pointer to `x`, `y` of the page's viewport at once, as one motion event. */
  async movePointer(x: number, y: number): Promise<void> {
    const actions = [{ type: "pointerMove", x, y, origin: "viewport", duration: 0 }];
    await this.request("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }],
    });
  }

  /** Turns the mouse wheel by `deltaY` pixels with the pointer at `x`, `y` of the viewport. */
  async turnWheel(x: number, y: number, deltaY: number): Promise<void> {
    const actions = [{ type: "scroll", x, y, deltaX: 0, deltaY, origin: "viewport", duration: 0 }];
    await this.request("POST", "/actions", { actions: [{ type: "wheel", id: "wheel", actions }] });
  }

  /** Clicks the first enabled button inside `scope` whose text or accessible name is `name`;
   * answers whether there was one. */
  press(name: string, scope = "body"): Promise<boolean> {
    return this.run(
      (_, name, scope) => {
        const button = [...document.querySelectorAll(`${scope} button`)].find(
          (candidate): candidate is HTMLButtonElement =>
            candidate instanceof HTMLButtonElement &&
            !candidate.disabled &&
            (candidate.textContent?.trim() === name ||
              candidate.getAttribute("aria-label") === name),
        );
        button?.click();
        return button !== undefined;
      },
      name,
      scope,
    );
  }

  /** The photo tiles the feed lays out: those drawn near the view and those it keeps room for. */
  revealedTiles(): Promise<number> {
    return this.run(() =>
      [...document.querySelectorAll<HTMLElement>("[data-section-grid]")].reduce(
        (sum, grid) => sum + Number(grid.dataset.count),
        0,
      ),
    );
  }

  /** The heading of the screen shown. */
  title(): Promise<string | null | undefined> {
    return this.run(() => document.querySelector("h1")?.textContent);
  }

  /** Presses the rail's tab `name`; answers whether it was there and enabled. */
  showTab(name: string): Promise<boolean> {
    return this.run((_, name) => {
      const item = [...document.querySelectorAll<HTMLButtonElement>(".rail button")].find(
        (button) => button.textContent?.trim() === name,
      );
      item?.click();
      return item !== undefined && !item.disabled;
    }, name);
  }

  /**
   * Opens the folder tile named `name`, as shown or as the camera calls it (a card's "sd"); answers
   * whether there was one.
   */
  enterFolder(name: string): Promise<boolean> {
    return this.run((_, name) => {
      const tile = [...document.querySelectorAll<HTMLElement>(".folder-tile")].find(
        (candidate) =>
          candidate.querySelector(".tile-name")?.textContent === name ||
          candidate.dataset.tilePath?.endsWith(`/${name}`),
      );
      tile?.querySelector<HTMLButtonElement>(".tile-picture")?.click();
      return tile !== undefined;
    }, name);
  }

  /**
   * The native folder dialog cannot be driven here, so the page's "dialog.open" operation answers
   * `folder` instead; everything else still goes to the host. The host object itself is frozen, so
   * the answer is put in at the message handler it posts through.
   */
  answerFolderDialogWith(folder: string): Promise<void> {
    return this.run((_, folder) => {
      const handlers = (window as unknown as { webkit: { messageHandlers: { orvi: object } } })
        .webkit.messageHandlers;
      const prototype = Object.getPrototypeOf(handlers.orvi) as {
        postMessage(this: unknown, text: string): Promise<string>;
      };
      const post = prototype.postMessage;
      prototype.postMessage = function (text: string) {
        const { kind, name } = JSON.parse(text) as { kind: string; name: string };
        if (kind === "operation" && name === "dialog.open")
          return Promise.resolve(JSON.stringify({ value: folder, after: 0 }));
        return post.call(this, text);
      };
    }, folder);
  }

  /**
   * Answers the open folder dialog as a user at the keyboard would: with `folder` typed into its
   * location entry and Enter, or without it with Enter alone, which chooses the folder it shows.
   * Waits for the dialog to open.
   */
  async answerFolderDialog(folder?: string): Promise<void> {
    const typist = spawn(join(programs, "xkeys"), ["选择导出目录", ...(folder ? [folder] : [])], {
      stdio: ["ignore", "inherit", "inherit"],
    });
    const [code] = await once(typist, "exit");
    if (code !== 0) throw new Error(`xkeys ended with ${code}`);
  }

  /** Writes what the display shows as a PNG. */
  async screenshot(file: string): Promise<void> {
    const camera = spawn(join(programs, "xkeys"), ["--shot", file], { stdio: "inherit" });
    await once(camera, "exit");
  }

  /**
   * The photo tiles of the browse feed in view, each with its path, whether its picture shows and
   * that picture's URL. A tile counts when its middle is in view: one only peeping in is not yet
   * asked for its picture.
   */
  photoTilesInView(): Promise<{ path: string; shown: boolean; url: string | null }[]> {
    return this.run(() => {
      const scroller = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
      const view = scroller.getBoundingClientRect();
      return [...document.querySelectorAll<HTMLElement>(".photo-tile")]
        .filter((tile) => {
          const box = tile.getBoundingClientRect();
          const middle = (box.top + box.bottom) / 2;
          return middle > view.top && middle < view.bottom;
        })
        .map((tile) => {
          const image = tile.querySelector<HTMLImageElement>(".tile-image");
          return {
            path: tile.dataset.tilePath!,
            shown: !!image && image.complete && image.naturalWidth > 0,
            url: image?.getAttribute("src") ?? null,
          };
        });
    });
  }

  async reload(): Promise<void> {
    await this.request("POST", "/refresh", {});
    await this.waitForPage();
  }

  async exitCode(): Promise<number> {
    const read = () => /^\d+\n/.exec(readFileSync(join(this.folder, "exit-code"), "utf8"))![0];
    return Number(await vi.waitFor(read, patience));
  }

  get hasEnded(): boolean {
    return existsSync(join(this.folder, "exit-code"));
  }

  private waitForPage() {
    return vi.waitFor(() => this.run(() => document.querySelector("h1")!.tagName), patience);
  }

  // Each child leads a process group, so that what it has started ends with it.
  private spawn(program: string, args: string[], env: Record<string, string> = {}): ChildProcess {
    const child = spawn(program, args, {
      env: { ...process.env, ...env },
      stdio: ["ignore", "pipe", "inherit"],
      detached: true,
    });
    this.children.push(child);
    return child;
  }

  private async request(method: string, path: string, body?: object) {
    const response = await fetch(this.endpoint + path, { method, body: JSON.stringify(body) });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`${path}: ${value.error}: ${value.message}`);
    return value;
  }
}

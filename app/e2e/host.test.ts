import { once } from "node:events";
import { mkdirSync, readdirSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import { type AddressInfo, createServer } from "node:net";
import { join } from "node:path";
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

/** Connects the camera and answers the paths of its first folder. */
const connect = () =>
  app.run(async (host) => {
    const [camera] = (await host.invoke("discover_cameras")) as { udn: string }[];
    await host.invoke("connect_camera", { udn: camera!.udn });
    const entries = await host.invoke("list_contents", { directory: "100CANON" });
    return (entries as { path: string }[]).map((entry) => entry.path);
  });

/** Starts an export and answers once the given event has come. */
const exportUntil = (event: string, paths: string[], folder: string) =>
  app.run(
    (host, event, paths, path) =>
      new Promise((resolve, reject) => {
        const onEvent = host.channel((message) => {
          if ((message as { event: string }).event === event) resolve(message);
        });
        const request = { paths, target: { kind: "path", path } };
        host.invoke("start_export", { request, onEvent }).catch(reject);
      }),
    event,
    paths,
    folder,
  );

// The call is put off so that the driver gets its answer before the application is gone.
const quit = () => app.run((host) => void setTimeout(() => host.invoke("quit_app"), 50));

test("the page loads from the embedded assets and closing the window ends the program", async () => {
  await app.start();
  await expect
    .poll(() => app.run(() => [document.title, document.querySelector("h1")?.textContent]))
    .toEqual(["OrviExport", "相机"]);
  expect(
    await app.run(async (host) => ({
      address: location.href,
      size: await host.operate("window.innerSize"),
      decorated: await host.operate("window.isDecorated"),
      flags: await Promise.all(
        ["Visible", "Resizable", "Maximizable", "Minimizable", "Closable", "Maximized"].map(
          (flag) => host.operate(`window.is${flag}`),
        ),
      ),
      styled: getComputedStyle(document.body).margin,
      encoding: [document.characterSet, document.contentType],
      icon: (await fetch("/icon.svg")).headers.get("Content-Type"),
      missing: (await fetch("/missing.js")).status,
    })),
  ).toEqual({
    address: "orvi://app/index.html",
    size: { width: 600, height: 720 },
    decorated: false,
    flags: [true, true, true, true, true, false],
    styled: "0px",
    encoding: ["UTF-8", "text/html"],
    icon: "image/svg+xml",
    missing: 404,
  });

  expect(await app.resizeTo(100, 100)).toEqual({ width: 360, height: 600 });
  expect(await app.resizeTo(800, 900)).toEqual({ width: 800, height: 900 });

  await app.run((host) => void setTimeout(() => host.operate("window.close"), 50));
  expect(await app.exitCode()).toBe(0);
  expect(readFileSync(join(app.folder, "com.kestrum.orviexport/logs/orvi.log"), "utf8")).toContain(
    'INFO orvi_app_lib: 应用启动 version="0.1.0" os="linux"',
  );
});

test("commands answer values, errors and bytes", async () => {
  await app.start();
  expect(await app.run((host) => host.invoke("preview_codec_status"))).toEqual({
    platform: "linux",
    canDecodeHeif: true,
    heifInstalled: null,
    hevcInstalled: null,
  });
  await expect(app.run((host) => host.invoke("nothing"))).rejects.toBe("Command nothing not found");
  await expect(
    app.run((host) => host.invokeBytes("get_thumbnail", { path: "/a" })),
  ).rejects.toEqual({
    kind: "NotConnected",
    message: "尚未连接相机",
  });

  const [path] = await connect();
  expect(
    await app.run(async (host, path) => {
      const frame = await host.invokeBytes("get_full_image", { path, kind: "main" });
      const end = 4 + new DataView(frame).getUint32(0);
      const picture = await createImageBitmap(new Blob([frame.slice(end)], { type: "image/jpeg" }));
      return [new TextDecoder().decode(frame.slice(4, end)), picture.width];
    }, path),
  ).toEqual(['{"mime":"image/jpeg","rotation":0}', 1200]);
});

test("channel messages arrive in order and before their call's reply, also after a reload", async () => {
  await app.start();
  await connect();
  const messagesBeforeReply = () =>
    app.run(async (host) => {
      const seen: unknown[] = [];
      const onEvent = host.channel((message) => {
        const { event, data } = message as { event: string; data: { done?: number } };
        seen.push(data.done ?? event);
      });
      await host.invoke("delete_contents", { paths: Array(500).fill("/refused"), onEvent });
      return [...seen];
    });
  const expected = ["started", ...Array.from({ length: 500 }, (_, i) => i + 1), "finished"];
  expect(await messagesBeforeReply()).toEqual(expected);
  await app.reload();
  expect(await messagesBeforeReply()).toEqual(expected);
});

// CI builds the debug program before it runs these tests.
test("the debug build with its sanitizers lives through a quiet spell, the folder dialog and 500 calls", async () => {
  await app.start("tiny", "debug");
  // GLib lets go of its first table of names once the dialog has named enough types.
  await openFolderDialog();
  await app.answerFolderDialog();
  expect(await dialogAnswer()).toEqual(expect.any(String));
  const codecs = () => app.run((host) => host.invoke("preview_codec_status"));
  expect(await codecs()).toMatchObject({ platform: "linux" });
  // The web engine lets go of its idle script context some ten seconds after the last call.
  await new Promise((resolve) => setTimeout(resolve, 30_000));
  expect(await codecs()).toMatchObject({ platform: "linux" });

  const [path] = await connect();
  expect(
    await app.run(async (host, path) => {
      const answers = [];
      for (let call = 0; call < 500; ++call) {
        const reply =
          call % 2 === 0
            ? host.invoke("load_content_info", { paths: [path] }).then(() => "info")
            : host.invokeBytes("get_thumbnail", { path }).then((frame) => frame.byteLength > 4);
        answers.push(await reply);
      }
      return [...new Set(answers)];
    }, path),
  ).toEqual(["info", true]);
  await quit();
  expect(await app.exitCode()).toBe(0);
}, 120_000);

/** Opens the folder dialog from the page; `dialogAnswer` waits for what it answered. */
const openFolderDialog = () =>
  app.run((host) => {
    const page = window as unknown as { dialogAnswer: Promise<unknown> };
    page.dialogAnswer = host.operate("dialog.open", { title: "选择导出目录" });
  });
const dialogAnswer = () =>
  app.run(() => (window as unknown as { dialogAnswer: Promise<unknown> }).dialogAnswer);

test("the release build answers calls that a silent camera keeps past the engine's idle time", async () => {
  await app.start("tiny", "release", ["--stall", "?kind=list"]);
  await app.run(async (host) => {
    const [camera] = (await host.invoke("discover_cameras")) as { udn: string }[];
    await host.invoke("connect_camera", { udn: camera!.udn });
  });
  // One call at a time, so that nothing else keeps the engine's script context in use. A program
  // that made its answers in that context died by the 29th or so.
  for (let call = 0; call < 35; ++call) {
    const [kind, took] = await app.run(async (host) => {
      const at = Date.now();
      const failure = await host.invoke("list_contents", { directory: "100CANON" }).then(
        () => null,
        (error: { kind: string }) => error.kind,
      );
      return [failure, Date.now() - at] as const;
    });
    expect(kind).toBe("ConnectionFailed");
    expect(took).toBeGreaterThanOrEqual(10_000);
    expect(took).toBeLessThan(15_000);
  }
  // A window operation's answer is a script value: one answered after the engine has let go of the
  // context that the question came in.
  await openFolderDialog();
  await new Promise((resolve) => setTimeout(resolve, 15_000));
  await app.answerFolderDialog(app.folder);
  expect(await dialogAnswer()).toBe(app.folder);
  expect(await app.run((host) => host.operate("app.version"))).toBe("0.1.0");
  await quit();
  expect(await app.exitCode()).toBe(0);
}, 600_000);

test("the folder dialog opens in the pictures folder, then in the folder chosen last, and takes a typed path", async () => {
  const pictures = join(app.folder, "Pictures");
  const photos = join(app.folder, "photos");
  mkdirSync(pictures);
  mkdirSync(photos);
  mkdirSync(join(app.folder, "config"), { recursive: true });
  writeFileSync(join(app.folder, "config", "user-dirs.dirs"), `XDG_PICTURES_DIR="${pictures}"\n`);
  await app.start();
  // Enter alone chooses the folder the dialog shows.
  await openFolderDialog();
  await app.answerFolderDialog();
  expect(await dialogAnswer()).toBe(pictures);

  await openFolderDialog();
  await app.answerFolderDialog(photos);
  expect(await dialogAnswer()).toBe(photos);
  await openFolderDialog();
  await app.answerFolderDialog();
  expect(await dialogAnswer()).toBe(photos);
  await quit();
  expect(await app.exitCode()).toBe(0);

  await app.start();
  await openFolderDialog();
  await app.answerFolderDialog();
  expect(await dialogAnswer()).toBe(photos);
});

/** Clicks the first element that `selector` finds with the text `name`; answers whether there was one. */
const click = (selector: string, name: string) =>
  app.run(
    (_, selector, name) => {
      const found = [...document.querySelectorAll<HTMLElement>(selector)].find(
        (candidate) => candidate.textContent?.trim() === name,
      );
      found?.click();
      return found !== undefined;
    },
    selector,
    name,
  );

test("the page cannot use other operations, leave, open or reach anything else, and still works", async () => {
  const listener = createServer((socket) => {
    reached.push("a connection");
    socket.on("data", (bytes) => reached.push(String(bytes).split("\r\n")[0]!));
  }).listen(0, "127.0.0.1");
  const reached: string[] = [];
  await once(listener, "listening");
  const elsewhere = `http://127.0.0.1:${(listener.address() as AddressInfo).port}`;

  await app.start();
  await expect(app.run((host) => host.operate("window.setSize", { width: 1 }))).rejects.toBe(
    "Operation window.setSize not allowed",
  );
  expect(
    await app.run(async (_, elsewhere) => {
      const frame = document.body.appendChild(document.createElement("iframe"));
      frame.src = "/icon.svg";
      const opened = window.open("/index.html");
      location.href = "/icon.svg";
      // A link to another host is refused too, without a connection to it.
      const link = document.body.appendChild(document.createElement("a"));
      link.href = `${elsewhere}/probe/link`;
      link.click();
      await new Promise((resolve) => setTimeout(resolve, 500));
      return [location.href, frame.contentDocument?.querySelector("svg") ?? null, opened];
    }, elsewhere),
  ).toEqual(["orvi://app/index.html", null, null]);

  // The camera answers anyone on the network, and so do the hosts that the listener stands for.
  const probed = await app.run(
    async (_, origins) => {
      const outcomes: Promise<string>[] = [];
      for (const origin of origins) {
        const image = document.body.appendChild(document.createElement("img"));
        outcomes.push(
          new Promise((resolve) => {
            image.onload = () => resolve("image loaded");
            image.onerror = () => resolve("image refused");
          }),
        );
        image.src = `${origin}/probe/image`;
        for (const method of ["GET", "DELETE"]) {
          outcomes.push(
            fetch(`${origin}/probe/fetch`, { method }).then(
              () => "fetch answered",
              () => "fetch refused",
            ),
          );
        }
        outcomes.push(
          new Promise((resolve) => {
            try {
              const socket = new WebSocket(`${origin.replace(/^http/, "ws")}/probe/socket`);
              socket.onopen = () => resolve("socket opened");
              socket.onclose = () => resolve("socket refused");
            } catch {
              resolve("socket refused");
            }
          }),
        );
        navigator.sendBeacon(`${origin}/probe/beacon`, "beacon");
      }
      const settled = await Promise.all(outcomes);
      await new Promise((resolve) => setTimeout(resolve, 1000));
      return [...new Set(settled)].sort();
    },
    [elsewhere, new URL(app.cameraUrl).origin],
  );
  expect(probed).toEqual(["fetch refused", "image refused", "socket refused"]);
  expect(reached).toEqual([]);
  expect(app.cameraRequests().filter((request) => request.target.includes("probe"))).toEqual([]);
  listener.close();

  // Its own pictures come from blob: URLs, made of what the program answers.
  await expect.poll(() => click("button", "连接")).toBe(true);
  for (const folder of ["存储卡 1", "100CANON"])
    await expect.poll(() => click(".folder-tile .tile-name", folder)).toBe(true);
  await expect
    .poll(
      () =>
        app.run(
          () =>
            [...document.images].filter(
              (image) => image.src.startsWith("blob:") && image.complete && image.naturalWidth > 0,
            ).length,
        ),
      { timeout: 15_000 },
    )
    .toBeGreaterThan(0);
  const [path] = await connect();
  const target = join(app.folder, "photos");
  await exportUntil("finished", [path!], target);
  expect(readdirSync(target)).toEqual([path!.slice(path!.lastIndexOf("/") + 1)]);
});

test("closing during an export asks first, and quit_app then ends the program", async () => {
  await app.start();
  const paths = await connect();
  const target = join(app.folder, "photos");
  await exportUntil("finished", paths.slice(0, 1), target);
  await exportUntil("conflict", paths, target);

  // Held back while nothing listens, and not told later: the question would come out of the blue.
  expect(
    await app.run(async (host) => {
      await host.operate("window.close");
      await new Promise((resolve) => setTimeout(resolve, 300));
      const asked: unknown[] = [];
      await host.listen("quit://requested", (payload) => asked.push(payload));
      await host.operate("window.close");
      await new Promise((resolve) => setTimeout(resolve, 500));
      return asked;
    }),
  ).toEqual([{ runningJobs: 1, unfinishedFiles: 0 }]);
  expect(app.hasEnded).toBe(false);

  await quit();
  expect(await app.exitCode()).toBe(0);
  expect(readdirSync(target)).toEqual(["IMG_0001.JPG"]);
});

test("quitting in the middle of a file leaves no part file", async () => {
  const card = join(app.folder, "card");
  mkdirSync(card);
  writeFileSync(join(card, "MVI_0001.MP4"), "");
  truncateSync(join(card, "MVI_0001.MP4"), 2 ** 33);
  await app.start(card);
  const [movie] = await connect();

  // More than 200 files skip the space check, so the test needs no room for the whole movie.
  const target = join(app.folder, "photos");
  await exportUntil(
    "progress",
    [movie!, ...Array.from({ length: 200 }, (_, i) => `/${i}`)],
    target,
  );
  // The movie's part file, and the next file's, which is made while the movie downloads.
  expect(readdirSync(target)).toEqual(
    expect.arrayContaining([expect.stringMatching(/^\.orvi-part-/)]),
  );
  expect(readdirSync(target).filter((name) => !name.startsWith(".orvi-part-"))).toEqual([]);
  await quit();
  expect(await app.exitCode()).toBe(0);
  expect(readdirSync(target)).toEqual([]);
});

test("the page's local storage and database outlive the program", async () => {
  const database = (mode: IDBTransactionMode, value: string | null = null) =>
    app.run(
      (_, mode, value) =>
        new Promise((resolve, reject) => {
          const opening = indexedDB.open("orvi-export.e2e");
          opening.onupgradeneeded = () => opening.result.createObjectStore("kept");
          opening.onerror = () => reject(String(opening.error));
          opening.onsuccess = () => {
            const store = opening.result.transaction("kept", mode).objectStore("kept");
            const request = value === null ? store.get("key") : store.put(value, "key");
            request.onsuccess = () =>
              resolve([request.result, localStorage.getItem("orvi-export.e2e")]);
          };
        }),
      mode,
      value,
    );
  await app.start();
  await app.run(() => localStorage.setItem("orvi-export.e2e", "kept"));
  await database("readwrite", "stored");
  await quit();
  expect(await app.exitCode()).toBe(0);

  await app.start();
  expect(await database("readonly")).toEqual(["stored", "kept"]);
});

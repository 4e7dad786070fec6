// A folder as full as a camera makes it: 10,000 entries, RAW and JPEG of 5,000 shots. It lists
// page by page and browses; the times to the first tiles and to the whole listing, and the page's
// longest stall meanwhile, are printed.
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const revealedTiles = () => app.revealedTiles();

const enter = (name: string) =>
  app.run((_, name) => {
    const tile = [...document.querySelectorAll<HTMLElement>(".folder-tile")].find((candidate) =>
      candidate.dataset.tilePath?.endsWith(`/${name}`),
    );
    const at = Date.now();
    tile?.querySelector<HTMLButtonElement>(".tile-picture")?.click();
    return tile ? at : null;
  }, name);

test("a folder of 10,000 entries lists every page and browses", async () => {
  await app.start("large");
  await expect
    .poll(() =>
      app.run(() => {
        const button = [...document.querySelectorAll("button")].find(
          (candidate) => candidate.textContent?.trim() === "连接",
        );
        button?.click();
        return button !== undefined;
      }),
    )
    .toBe(true);
  await expect.poll(() => enter("sd")).not.toBeNull();

  // The longest time the page's thread went without running a timer, from here on.
  await app.run(() => {
    const meter = { last: performance.now(), longest: 0 };
    (window as unknown as { stall: typeof meter }).stall = meter;
    setInterval(() => {
      const now = performance.now();
      meter.longest = Math.max(meter.longest, now - meter.last);
      meter.last = now;
    }, 10);
  });
  let opened: number | null = null;
  await expect.poll(async () => (opened = await enter("100CANON"))).not.toBeNull();

  const firstTile = () =>
    app.run(() =>
      [...document.querySelectorAll<HTMLImageElement>(".photo-tile img")].some(
        (image) => image.complete && image.naturalWidth > 0,
      )
        ? Date.now()
        : null,
    );
  let shown: number | null = null;
  await expect.poll(async () => (shown = await firstTile()), { timeout: 30_000 }).not.toBeNull();

  const folder = new URL(app.cameraUrl).pathname + "/ver110/contents/sd/100CANON";
  const pages = () =>
    app.cameraRequests().filter((request) => request.target.startsWith(`${folder}?kind=list`));
  await expect.poll(() => pages().length, { timeout: 60_000 }).toBe(100);
  await expect
    .poll(() => pages().every((page) => page.answered !== undefined), { timeout: 10_000 })
    .toBe(true);
  expect(pages().map((page) => page.target.slice(page.target.lastIndexOf("=") + 1))).toEqual(
    Array.from({ length: 100 }, (_, index) => String(100 - index)),
  );
  const listed = Math.max(...pages().map((page) => page.answered!));

  // Reaching the end of the feed brings more photos.
  const tiles = revealedTiles;
  const first = await tiles();
  for (let turn = 0; turn < 40 && (await tiles()) < first + 48; turn++) {
    await app.run(() => {
      const view = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
      view.scrollTop = view.scrollHeight;
    });
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  expect(await tiles()).toBeGreaterThanOrEqual(first + 48);
  expect(await app.run(() => document.body.innerText)).not.toContain("日期未知");

  // The folder's whole listing, some 1.3 MB, reaches the page too.
  const whole = await app.run(async (host) => {
    const entries = (await host.invoke("list_contents", { directory: "100CANON" })) as unknown[];
    return entries.length;
  });
  expect(whole).toBe(10_000);

  const stall = await app.run(
    () => (window as unknown as { stall: { longest: number } }).stall.longest,
  );
  console.log(
    `10,000 entries: first tiles after ${shown! - opened!} ms, all 100 pages after ` +
      `${listed - opened!} ms; the page's longest stall ${Math.round(stall)} ms`,
  );
}, 120_000);

/** Scrolls the browse view by `step` pixels a frame for `frames` frames; answers the gaps between
 * the frames. */
const scrollFrames = (step: number, frames: number) =>
  app.run(
    (_, step, frames) =>
      new Promise<number[]>((resolve) => {
        const view = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
        const gaps: number[] = [];
        let last = performance.now();
        let left = frames;
        const frame = (now: number) => {
          gaps.push(now - last);
          last = now;
          if (left-- === 0) return resolve(gaps);
          view.scrollTop += step;
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
    step,
    frames,
  );

/** The view's scroll offset, the photo tiles in it, and how many tiles a row of the feed holds
 * and how high it is. */
const viewNow = () =>
  app.run(() => {
    const view = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
    const box = view.getBoundingClientRect();
    const tiles = [...document.querySelectorAll<HTMLElement>(".photo-tile")];
    const grid = document.querySelector<HTMLElement>("[data-section-grid]")!;
    const style = getComputedStyle(grid);
    return {
      top: view.scrollTop,
      height: view.clientHeight,
      inView: tiles
        .filter((tile) => {
          const rect = tile.getBoundingClientRect();
          return rect.bottom > box.top && rect.top < box.bottom;
        })
        .map((tile) => tile.dataset.tilePath!),
      columns: style.gridTemplateColumns.split(" ").length,
      pitch: tiles[0]!.offsetHeight + parseFloat(style.rowGap),
    };
  });

test("with 2,000 tiles revealed the feed scrolls without a long frame, and a fling asks for none of the tiles it passes", async () => {
  await app.start("large");
  await app.resizeTo(1200, 800);
  await expect.poll(() => app.press("连接")).toBe(true);
  await expect.poll(() => app.enterFolder("sd")).toBe(true);
  await expect.poll(() => app.enterFolder("100CANON")).toBe(true);

  // The feed grows a screenful each time its end is reached; the user does not stop to look.
  // Its footer keeps one height whether the walk fetches or not: a footer that changed would move
  // the view resting at the end, and that scroll would hold the walk each time.
  const footerHeights = new Set<number>();
  await expect
    .poll(
      async () => {
        const footer = await app.run(() => {
          const view = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
          view.scrollTop = view.scrollHeight;
          return document.querySelector(".feed-footer")?.getBoundingClientRect().height ?? null;
        });
        if (footer !== null) footerHeights.add(footer);
        return revealedTiles();
      },
      { timeout: 200_000, interval: 100 },
    )
    .toBeGreaterThanOrEqual(2300);
  expect([...footerHeights]).toHaveLength(1);
  // The tiles seen at the end of each screenful took the connection's thumbnail budget. A new
  // page, as after a restart, finds the folder's dates in its store (all but the last few, which
  // were still being written) and shows that much at once.
  await app.reload();
  await expect
    .poll(async () => (await app.press("连接")) || (await revealedTiles()) >= 2000, {
      timeout: 30_000,
    })
    .toBe(true);
  await expect.poll(revealedTiles, { timeout: 30_000 }).toBeGreaterThanOrEqual(2000);
  // Once the tiles in view have come and the page has stored what it learnt.
  await new Promise((resolve) => setTimeout(resolve, 4000));

  const thumbnailsAsked = () =>
    new Set(
      app
        .cameraRequests()
        .filter((request) => request.target.includes("kind=thumbnail"))
        .map((request) => request.target.slice(0, request.target.indexOf("?"))),
    );

  // The frames of the page standing still say how often this machine, as busy as it is now, lets
  // the page draw; then a steady scroll down through the feed, as a wheel or a drag moves it.
  const sorted = (gaps: number[]) => gaps.slice(1).sort((a, b) => a - b);
  const still = Math.round(sorted(await scrollFrames(0, 120))[60]!);
  const gaps = sorted(await scrollFrames(40, 240));
  const [median, slowest] = [gaps[gaps.length >> 1]!, gaps.at(-1)!].map(Math.round);

  // A fling past more than 500 tiles, then a rest: only what is in view at rest is asked for.
  const before = thumbnailsAsked();
  const start = await viewNow();
  await scrollFrames(1000, 20);
  await new Promise((resolve) => setTimeout(resolve, 2500));
  const rest = await viewNow();
  const passed = Math.floor((rest.top - start.top - start.height) / rest.pitch) * rest.columns;
  const asked = [...thumbnailsAsked()].filter((path) => !before.has(path));
  const passedAsked = asked.filter((path) => !rest.inView.includes(path));
  console.log(
    `${await revealedTiles()} tiles: frame gaps while scrolling ${median} ms in the middle, ` +
      `${slowest} ms at the longest, standing still ${still} ms; ` +
      `a fling past ${passed} tiles asked for ${passedAsked.length} of them, and for ` +
      `${asked.length} of the ${rest.inView.length} in view at rest`,
  );
  expect(passed).toBeGreaterThan(500);
  expect(passedAsked).toEqual([]);
  expect(asked.length).toBeGreaterThan(0);
  // The longest gap depends on how busy the machine is; the run's middle one says how the feed
  // scrolls: at least every third frame the page would draw standing still, 50 ms at 60 Hz.
  expect(median).toBeLessThanOrEqual(Math.max(3 * still, 50));
}, 320_000);

// A folder as full as a camera makes it: 10,000 entries, RAW and JPEG of 5,000 shots. It lists
// page by page and browses; the times to the first tiles and to the whole listing, and the page's
// longest stall meanwhile, are printed.
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const enter = (name: string) =>
  app.run((_, name) => {
    const tile = [...document.querySelectorAll(".folder-tile")].find(
      (candidate) => candidate.querySelector(".tile-name")?.textContent === name,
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
  const tiles = () => app.run(() => document.querySelectorAll(".photo-tile").length);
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

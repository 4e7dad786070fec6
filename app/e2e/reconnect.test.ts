// The camera switched off for a moment under the real program, and what the browse tab shows once
// it is back.
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const connection = () => app.run(() => document.querySelector(".pills .pill")?.textContent);
const title = () => app.title();

const everyTileShown = async () => {
  const tiles = await app.photoTilesInView();
  return tiles.length > 0 && tiles.every((tile) => tile.shown);
};

/** Whether each of `urls` still loads in the page: a revoked object URL does not. */
const stillLoads = (urls: string[]) =>
  app.run(
    (_, urls) =>
      Promise.all(
        urls.map(
          (url) =>
            new Promise<boolean>((done) => {
              const probe = new Image();
              probe.onload = () => done(true);
              probe.onerror = () => done(false);
              probe.src = url;
            }),
        ),
      ),
    urls,
  );

test("after the camera was off for 3 s every tile in view shows its picture again, and reload lists the folder", async () => {
  await app.start("demo");
  await app.resizeTo(1200, 800);
  await expect.poll(() => app.press("连接")).toBe(true);
  await expect.poll(title).toBe("浏览");
  await expect.poll(() => app.enterFolder("sd")).toBe(true);
  await expect.poll(() => app.enterFolder("100CANON")).toBe(true);
  // The feed has gone past the view.
  const revealed = () => app.run(() => document.querySelectorAll(".photo-tile").length);
  await expect
    .poll(async () => (await revealed()) >= 24 && (await everyTileShown()), {
      timeout: 30_000,
      interval: 200,
    })
    .toBe(true);
  await expect.poll(connection).toBe("已连接");

  await app.stopCamera();
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await app.restartCamera();
  await expect.poll(connection, { timeout: 20_000, interval: 100 }).toBe("重连中");
  await expect.poll(connection, { timeout: 30_000, interval: 100 }).toBe("已连接");
  const reconnected = Date.now();

  await expect.poll(everyTileShown, { timeout: 8000, interval: 200 }).toBe(true);
  const shownAfter = Date.now() - reconnected;
  const tiles = await app.photoTilesInView();
  expect(await stillLoads(tiles.map((tile) => tile.url!))).not.toContain(false);
  console.log(
    `camera drop: ${tiles.length} tiles in view shown ${shownAfter} ms after the reconnect`,
  );

  const folder = new URL(app.cameraUrl).pathname + "/ver110/contents/sd/100CANON?";
  const listings = () =>
    app.cameraRequests().filter((request) => request.target.startsWith(folder)).length;
  const before = listings();
  expect(await app.press("重新加载")).toBe(true);
  await expect.poll(listings, { timeout: 10_000 }).toBeGreaterThan(before);
  await expect.poll(everyTileShown, { timeout: 8000, interval: 200 }).toBe(true);

  // Up to the card and back: the folder shows from the caches, down to its last revealed tile.
  await app.run(() => document.querySelector<HTMLButtonElement>(".crumbs button")!.click());
  await expect.poll(() => app.enterFolder("100CANON")).toBe(true);
  await expect.poll(everyTileShown, { timeout: 8000, interval: 200 }).toBe(true);
  await app.run(() => {
    const scroller = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
    scroller.scrollTop = scroller.scrollHeight;
  });
  await expect.poll(everyTileShown, { timeout: 8000, interval: 200 }).toBe(true);
  const bottom = await app.photoTilesInView();
  expect(await stillLoads(bottom.map((tile) => tile.url!))).not.toContain(false);
});

test("after a short drop the card's folder keeps its place, less a file gone meanwhile, and drops the selection, for the card's free space changed", async () => {
  const card = join(app.folder, "card");
  mkdirSync(card);
  const picture = resolve(import.meta.dirname, "../public/donate/light.jpg");
  for (let number = 1; number <= 60; number += 1)
    copyFileSync(picture, join(card, `IMG_${String(number).padStart(4, "0")}.JPG`));
  await app.start(card);
  await app.resizeTo(1200, 800);
  await expect.poll(() => app.press("连接")).toBe(true);
  await expect.poll(title).toBe("浏览");
  await expect.poll(() => app.enterFolder("sd")).toBe(true);
  await expect.poll(() => app.enterFolder("100CANON")).toBe(true);
  await expect.poll(connection).toBe("已连接");
  const view = () =>
    app.run(() => {
      const scroller = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
      return {
        top: Math.round(scroller.scrollTop),
        room: scroller.scrollHeight - scroller.clientHeight,
      };
    });
  await expect.poll(async () => (await view()).room, { timeout: 20_000 }).toBeGreaterThan(250);
  await app.run(
    () =>
      new Promise((done) => {
        const scroller = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
        scroller.addEventListener("scroll", done, { once: true });
        scroller.scrollTop = 240;
      }),
  );
  const picks = ["IMG_0060", "IMG_0059", "IMG_0058"].map(
    (name) => `勾选「${name}」的全部 1 个格式`,
  );
  await app.run((_, picks) => {
    for (const label of picks)
      document.querySelector<HTMLButtonElement>(`[aria-label="${CSS.escape(label)}"]`)!.click();
  }, picks);
  const status = () => app.run(() => document.querySelector(".selection-status")?.textContent);
  await expect.poll(status).toMatch(/^已选择 3 个文件/);

  await app.stopCamera();
  rmSync(join(card, "IMG_0059.JPG"));
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await app.restartCamera();
  await expect.poll(connection, { timeout: 20_000, interval: 100 }).toBe("重连中");
  // Its dot blinks by a timer, not by an endless animation that redraws the window every frame.
  const dot = await app.run(async () => {
    const looks = new Set<string>();
    for (let sample = 0; sample < 6; sample += 1) {
      looks.add(document.querySelector(".pills .pill-dot")!.className);
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    return { looks: looks.size, animations: document.getAnimations().length };
  });
  expect(dot).toEqual({ looks: 2, animations: 0 });
  await expect.poll(connection, { timeout: 30_000, interval: 100 }).toBe("已连接");

  await expect
    .poll(() =>
      app.run(() => document.querySelector('[aria-label="勾选「IMG_0059」的全部 1 个格式"]')),
    )
    .toBeNull();
  // Another card of the same capacity would hold other photos of the same names.
  expect(await status()).toBe("未选择");
  expect((await view()).top).toBe(240);
});

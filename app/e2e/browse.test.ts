// The browse tab on the real program and the demo card: what it costs the camera while another tab
// is shown, and where it stands when the user comes back to it.
import { copyFileSync, mkdirSync, utimesSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const title = () => app.title();

const showTab = (name: string) => app.showTab(name);

const enter = (name: string) => app.enterFolder(name);

/**
 * Counts, from now on, the thumbnails the page asks of the program; each is one request to the
 * camera. The bridge sends them with the page's own `fetch`.
 */
const countThumbnailRequests = () =>
  app.run(() => {
    const counted = window as unknown as { thumbnailRequests: number };
    counted.thumbnailRequests = 0;
    const send = window.fetch.bind(window);
    window.fetch = (input, init) => {
      if (typeof init?.body === "string" && init.body.includes('"get_thumbnail"'))
        counted.thumbnailRequests += 1;
      return send(input, init);
    };
  });
const thumbnailRequests = () =>
  app.run(() => (window as unknown as { thumbnailRequests: number }).thumbnailRequests);

const photoTiles = () => app.revealedTiles();

const press = (name: string) => app.press(name);

const folderTiles = () =>
  app.run(() =>
    [...document.querySelectorAll(".folder-tile .tile-name")].map((name) => name.textContent),
  );

/** Connects to the card and shows its storage's top folder. */
async function connectToDemo(card = "demo", cameraOptions: string[] = []) {
  await app.start(card, "release", cameraOptions);
  await expect.poll(() => press("连接")).toBe(true);
  await expect.poll(title).toBe("浏览");
  await expect.poll(() => enter("sd")).toBe(true);
  await expect.poll(folderTiles).toContain("100CANON");
}

test("a folder left at once for the camera tab costs the camera no thumbnail until browse shows again", async () => {
  await connectToDemo();
  await countThumbnailRequests();
  // One script, so that nothing of the page runs between the two clicks.
  await app.run(() => {
    [...document.querySelectorAll(".folder-tile")]
      .find((tile) => tile.querySelector(".tile-name")?.textContent === "100CANON")!
      .querySelector<HTMLButtonElement>(".tile-picture")!
      .click();
    [...document.querySelectorAll<HTMLButtonElement>(".rail button")]
      .find((button) => button.textContent?.trim() === "相机")!
      .click();
  });
  await expect.poll(title).toBe("相机");
  await new Promise((resolve) => setTimeout(resolve, 4000));
  expect(await thumbnailRequests()).toBe(0);
  expect(await app.run(() => document.body.innerText)).not.toContain("相机重连中，请稍候");

  expect(await showTab("浏览")).toBe(true);
  await expect.poll(thumbnailRequests, { timeout: 15_000 }).toBeGreaterThan(0);
  await expect.poll(photoTiles, { timeout: 15_000 }).toBeGreaterThan(0);
});

test("the browse view keeps its scroll position across settings and the camera tab", async () => {
  await connectToDemo();
  await expect.poll(() => enter("100CANON")).toBe(true);
  await expect.poll(photoTiles, { timeout: 20_000 }).toBeGreaterThanOrEqual(24);
  const browseView = () =>
    app.run(() => {
      const view = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
      return { top: Math.round(view.scrollTop), room: view.scrollHeight - view.clientHeight };
    });
  const { room } = await browseView();
  const scrolled = Math.min(1500, room - 10);
  expect(scrolled).toBeGreaterThan(300);
  // As a user's scrolling does, and done once its scroll event has come.
  await app.run(
    (_, top) =>
      new Promise((done) => {
        const view = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
        view.addEventListener("scroll", done, { once: true });
        view.scrollTop = top;
      }),
    scrolled,
  );
  expect((await browseView()).top).toBe(scrolled);

  for (const away of ["设置", "相机"]) {
    expect(await showTab(away)).toBe(true);
    await expect.poll(title).toBe(away);
    // The other view has a position of its own.
    expect(
      await app.run(() =>
        Math.round(
          [...document.querySelectorAll<HTMLElement>(".view")].find((view) => !view.hidden)!
            .scrollTop,
        ),
      ),
    ).toBe(0);
    expect(await showTab("浏览")).toBe(true);
    await expect.poll(title).toBe("浏览");
    expect((await browseView()).top).toBe(scrolled);
  }
});

/** A card of one photo a day over `days` days, the newest with the highest number as cameras do. */
function cardOfDays(days: number): string {
  const folder = join(app.folder, "card");
  mkdirSync(folder);
  const picture = resolve(import.meta.dirname, "../public/donate/light.jpg");
  const newest = Date.UTC(2026, 0, 20, 12) / 1000;
  for (let day = 0; day < days; day += 1) {
    const path = join(folder, `IMG_${String(1000 + days - day)}.JPG`);
    copyFileSync(picture, path);
    utimesSync(path, newest - day * 86_400, newest - day * 86_400);
  }
  return folder;
}

test("with many days the rail sits below the bar, scrolls, shows every entry whole and follows the view", async () => {
  await connectToDemo(cardOfDays(56));
  await app.resizeTo(1000, 700);
  await expect.poll(() => enter("100CANON")).toBe(true);
  const view = ".browse-screen";
  // The user goes on to the end of the feed until every day is shown.
  await expect
    .poll(
      () =>
        app.run((_, view) => {
          const scroller = document.querySelector(view)!.closest<HTMLElement>(".view")!;
          scroller.scrollTop = scroller.scrollHeight;
          return document.querySelectorAll(".day-section").length;
        }, view),
      { timeout: 40_000, interval: 500 },
    )
    .toBe(56);
  const rail = (top: number) =>
    app.run(
      async (_, view, top) => {
        const scroller = document.querySelector(view)!.closest<HTMLElement>(".view")!;
        scroller.scrollTop = top;
        await new Promise((done) => setTimeout(done, 300));
        const nav = document.querySelector<HTMLElement>(".browse-rail")!;
        const shown = nav.getBoundingClientRect();
        const entries = [...nav.querySelectorAll<HTMLElement>(".rail-entry")];
        const current = nav.querySelector('[aria-current="true"]')!.getBoundingClientRect();
        return {
          belowBar:
            shown.top >= document.querySelector(".browse-bar")!.getBoundingClientRect().bottom,
          insideView: shown.bottom <= scroller.getBoundingClientRect().bottom,
          scrolls: nav.scrollHeight > nav.clientHeight,
          entries: entries.length,
          whole: entries.every(
            (entry) => entry.scrollWidth <= entry.clientWidth && entry.clientHeight >= 20,
          ),
          currentInView: current.top >= shown.top - 1 && current.bottom <= shown.bottom + 1,
        };
      },
      view,
      top,
    );
  const expected = {
    belowBar: true,
    insideView: true,
    scrolls: true,
    entries: 56,
    whole: true,
    currentInView: true,
  };
  expect(await rail(0)).toEqual(expected);
  expect(await rail(1e6)).toEqual(expected);
  expect(await rail(4000)).toEqual(expected);
});

/** Whether anything on the page moves, and the tiles that wait with their pictures asked for. */
const motion = () =>
  app.run(() => ({
    animations: document.getAnimations().length,
    waiting: document.querySelectorAll(".tile-waiting").length,
  }));

test("with nothing to do the browse screen stands still and costs the web process at most 2 % of a core more than the card's folders", async () => {
  await connectToDemo();
  // What the page costs with a few folder tiles shown once their pictures have come, on this
  // machine as busy as it is now.
  const baseline = await app.settledWebProcessLoad(0.02, 3000);
  await expect.poll(() => enter("100CANON")).toBe(true);
  await expect.poll(photoTiles, { timeout: 20_000 }).toBeGreaterThanOrEqual(24);
  // Done once the camera has been asked nothing about the card for a while (the watch for its
  // events goes on): every tile in view has its picture.
  await app.untilCardIsQuiet(3000, 40_000);
  expect(await motion()).toEqual({ animations: 0, waiting: 0 });
  // The last pictures are still being drawn and stored for a moment after their answers, a longer
  // one on a busy machine; a screen that keeps repainting never settles.
  const ceiling = baseline + 0.02;
  const load = await app.settledWebProcessLoad(ceiling, 5000);
  console.log(
    `web process with the browse screen idle: ${(load * 100).toFixed(1)} % of a core, ` +
      `with the card's folders ${(baseline * 100).toFixed(1)} %`,
  );
  expect(load).toBeLessThanOrEqual(ceiling);
});

test("a desktop that asks for less motion gets none, even while pictures are asked for", async () => {
  app.reducedMotion = true;
  // A slow camera, so that tiles wait a while for their pictures.
  await connectToDemo("demo", ["--latency", "300"]);
  await expect.poll(() => enter("100CANON")).toBe(true);
  await expect
    .poll(async () => (await motion()).waiting, { timeout: 20_000, interval: 20 })
    .toBeGreaterThan(0);
  expect((await motion()).animations).toBe(0);
});

// What one pointer move, one wheel notch and one tab switch cost the web view's process over a
// browsed folder of thousands of photos, measured against the same page left idle just before, in
// the same run. The machine draws in software, so a repaint of the whole view shows as seconds.
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const WINDOW_MS = 4000;

const pause = (milliseconds: number) => new Promise((resolve) => setTimeout(resolve, milliseconds));

/** The web process's CPU seconds over one window that starts with `action`. */
async function costOf(action: () => Promise<unknown>): Promise<number> {
  const before = app.webProcessSeconds();
  await action();
  await pause(WINDOW_MS);
  return app.webProcessSeconds() - before;
}

/** Waits until the camera has been asked nothing about the card for a few seconds. */
async function settled() {
  await app.untilCardIsQuiet(3000, 60_000);
  await pause(2000);
}

/** Waits until the web process has spent at most 5 % of a core over one second. */
async function quiet() {
  await expect
    .poll(() => app.webProcessLoad(1000), { timeout: 60_000, interval: 0 })
    .toBeLessThanOrEqual(0.05);
}

/** The middle of the first photo tile in view, in viewport pixels. */
const firstTileMiddle = () =>
  app.run(() => {
    const box = document.querySelector(".photo-tile .tile-picture")!.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  });

async function browseLargeFolder(width: number, height: number) {
  await app.start("large");
  await app.resizeTo(width, height);
  await expect.poll(() => app.press("连接")).toBe(true);
  await expect.poll(() => app.title()).toBe("浏览");
  await expect.poll(() => app.enterFolder("sd")).toBe(true);
  await expect.poll(() => app.enterFolder("100CANON")).toBe(true);
  await expect.poll(() => app.revealedTiles(), { timeout: 30_000 }).toBeGreaterThan(0);
  await settled();
}

test("a pointer move or a wheel notch over the photos costs the web process little more than idling", async () => {
  await browseLargeFolder(1200, 800);
  const { x, y } = await firstTileMiddle();
  await app.movePointer(x, y);
  await quiet();
  const idle = await costOf(async () => {});
  const move = await costOf(() => app.movePointer(x + 8, y));

  // A notch down that reaches rows never shown also fetches and decodes their pictures; the notch
  // measured goes back up over rows already drawn, so that it costs what moving the view costs.
  await app.turnWheel(x + 8, y, 120);
  await settled();
  await quiet();
  const idleAgain = await costOf(async () => {});
  const wheel = await costOf(() => app.turnWheel(x + 8, y, -120));
  console.log(
    `web process: idle ${idle.toFixed(2)} s, pointer move ${move.toFixed(2)} s; idle ${idleAgain.toFixed(2)} s, wheel notch ${wheel.toFixed(2)} s`,
  );
  expect(move - idle).toBeLessThanOrEqual(0.3);
  expect(wheel - idleAgain).toBeLessThanOrEqual(0.3);
});

test("a switch to another tab and back costs the web process little more than idling", async () => {
  await browseLargeFolder(360, 740);
  await quiet();
  const idle = await costOf(async () => {});
  const away = await costOf(() => app.showTab("相机"));
  const settings = await costOf(() => app.showTab("设置"));
  const back = await costOf(() => app.showTab("浏览"));
  console.log(
    `web process: idle ${idle.toFixed(2)} s, to 相机 ${away.toFixed(2)} s, to 设置 ${settings.toFixed(2)} s, back ${back.toFixed(2)} s`,
  );
  for (const cost of [away, settings, back]) expect(cost - idle).toBeLessThanOrEqual(0.5);
});

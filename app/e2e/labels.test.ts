// The words on the screens, as laid out in the real window: a card has one name everywhere, the
// free space says it is free, and labels break where a reader would, not inside a date or a host.
import { copyFileSync, mkdirSync, utimesSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const text = (selector: string) =>
  app.run(
    (_, selector) =>
      ((document.querySelector(selector) as HTMLElement | null)?.innerText ?? "").trim(),
    selector,
  );

/** A card whose days have the longest labels: two-digit months and days, two-digit counts. */
function decemberCard(): string {
  const folder = join(app.folder, "card");
  mkdirSync(folder);
  const picture = resolve(import.meta.dirname, "../public/donate/light.jpg");
  const days = [Date.UTC(2025, 11, 28, 12), Date.UTC(2025, 11, 27, 12)];
  for (let index = 0; index < 24; index += 1) {
    const path = join(folder, `IMG_${String(2000 - index)}.JPG`);
    copyFileSync(picture, path);
    const time = days[index < 12 ? 0 : 1]! / 1000 - index;
    utimesSync(path, time, time);
  }
  return folder;
}

/** Whether each element of `selector` lies on one line and ends inside its row's box. */
const whole = (selector: string, row: string) =>
  app.run(
    (_, selector, row) =>
      [...document.querySelectorAll<HTMLElement>(selector)].map((part) => {
        const box = part.closest(row)!.getBoundingClientRect();
        const rects = [...part.getClientRects()];
        return rects.length === 1 && rects[0]!.right <= box.right + 0.5;
      }),
    selector,
    row,
  );

test("a card has one name on every screen, its free space is named, and names and dates are not cut", async () => {
  await app.start(decemberCard());
  await app.resizeTo(360, 740);
  await expect.poll(() => text(".candidate-row .camera-name-text")).toMatch(/^http:\/\//);
  // The camera reached by its address is named by it, wrapped after "//" and "/", never cut.
  expect(
    await whole(".candidate-row .camera-name-text .path-part", ".candidate-row"),
  ).not.toContain(false);
  expect(await app.press("连接")).toBe(true);
  await expect.poll(() => text(".folder-tile .tile-name")).toBe("存储卡 1");
  expect(await app.enterFolder("存储卡 1")).toBe(true);
  await expect.poll(() => text(".crumb-current")).toBe("存储卡 1");

  await app.showTab("相机");
  await expect.poll(() => text(".storage-drive")).toBe("存储卡 1");
  expect(await text(".storage-line")).toMatch(/^可用 \d+\.\d\d GB \/ 共 \d+\.\d\d GB · 24 个文件$/);
  expect(await whole(".camera-name .path-part", ".camera-card-head")).not.toContain(false);

  await app.resizeTo(1200, 800);
  await app.showTab("浏览");
  await expect.poll(() => app.enterFolder("100CANON")).toBe(true);
  await expect.poll(() => app.run(() => document.querySelectorAll(".rail-entry").length)).toBe(2);
  expect(await text(".rail-entry-current")).toBe("2025年12月28日(12)");
  // The date stays on its line; only its count may go to the next.
  expect(await whole(".rail-entry .rail-part", ".browse-rail")).toEqual([true, true, true, true]);
});

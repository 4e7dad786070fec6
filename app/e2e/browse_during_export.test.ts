// Browsing while an export runs, on a camera that answers one request at a time and refuses
// another that comes meanwhile, as cameras of this kind do: what the page meets, and that no tile
// is left without its picture for good.
import { mkdtempSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const title = () => app.title();

const showTab = (name: string) => app.showTab(name);

/** The revealed photo tiles, and those of them that offer to ask again for a picture. */
const tiles = () =>
  app.run(() => ({
    revealed: document.querySelectorAll(".photo-tile").length,
    retry: document.querySelectorAll(".photo-tile .tile-retry").length,
  }));

const emptyInView = async () => (await app.photoTilesInView()).filter((tile) => !tile.shown).length;

/** The pick boxes of the photo tiles, in the order shown. */
const photoPicks = () =>
  app.run(() =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="checkbox"].pick-box')]
      .map((box) => box.getAttribute("aria-label") ?? "")
      .filter((label) => label.endsWith("个格式")),
  );

const scrollFeedToEnd = () =>
  app.run(() => {
    const scroller = document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!;
    scroller.scrollTop = scroller.scrollHeight;
  });

test("browsing during an export on a camera that refuses a second request leaves no tile empty", async () => {
  // Each answer waits a while, as a camera's do over Wi-Fi, so that the export begins while the
  // feed is still being fetched.
  await app.start("demo", "release", [
    "--serve",
    "refuse",
    "--rate",
    "40000000",
    "--latency",
    "60",
  ]);
  await app.resizeTo(1200, 800);
  await expect.poll(() => app.press("连接")).toBe(true);
  await expect.poll(title).toBe("浏览");
  await expect.poll(() => app.enterFolder("sd")).toBe(true);
  await expect.poll(() => app.enterFolder("100CANON")).toBe(true);
  await expect
    .poll(async () => (await photoPicks()).length, { timeout: 20_000 })
    .toBeGreaterThan(3);
  const target = mkdtempSync(join(app.folder, "photos-"));
  await app.answerFolderDialogWith(target);

  // Twelve photos, raw files among them, and the export starts while the feed is still being
  // fetched; the user goes on browsing the folder meanwhile.
  await app.run(
    (_, labels) => {
      for (const label of labels)
        document.querySelector<HTMLButtonElement>(`[aria-label="${CSS.escape(label)}"]`)!.click();
    },
    (await photoPicks()).slice(0, 12),
  );
  expect(await app.press("导出", ".selection-bar")).toBe(true);
  await expect.poll(title).toBe("导出");
  expect(await showTab("浏览")).toBe(true);
  const started = Date.now();
  const exportPill = () => app.run(() => document.querySelectorAll(".pills .pill")[1]?.textContent);
  await expect.poll(exportPill).toBe("导出中");
  // Along the feed while the export runs.
  while ((await exportPill()) === "导出中") {
    await scrollFeedToEnd();
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
  const exported = Date.now() - started;
  await expect
    .poll(() => app.run(() => document.querySelector(".export-summary")?.textContent), {
      timeout: 120_000,
    })
    .toMatch(/^成功 \d+ · 失败 0 · 跳过 0 · 取消 0$/);
  expect(readdirSync(target).some((name) => name.startsWith(".orvi-part-"))).toBe(false);

  // Once the export is done, every tile in view shows its picture, at the end of the feed and
  // back at its top, and none has given up.
  await expect.poll(emptyInView, { timeout: 20_000, interval: 500 }).toBe(0);
  const atEnd = (await app.photoTilesInView()).length;
  await app.run(() => {
    document.querySelector(".browse-screen")!.closest<HTMLElement>(".view")!.scrollTop = 0;
  });
  await expect.poll(emptyInView, { timeout: 20_000, interval: 500 }).toBe(0);
  const last = await tiles();
  expect(last.retry).toBe(0);

  // Whose request the camera refused: the page's go on connections that ask for thumbnails or
  // listings, the export's on those that download files.
  const requests = app.cameraRequests();
  const pages = new Set(
    requests
      .filter((request) => /kind=(thumbnail|number|list)/.test(request.target))
      .map((request) => request.connection),
  );
  const refused = requests.filter((request) => request.refused);
  const ofPage = refused.filter((request) => pages.has(request.connection));
  const count = (kind: string) =>
    ofPage.filter((request) => request.target.includes(`kind=${kind}`)).length;
  console.log(
    `browse during export: export ${exported} ms; busy answers ${refused.length}, ` +
      `${ofPage.length} of them to the page (thumbnail ${count("thumbnail")}, info ${count("info")}); ` +
      `tiles revealed ${last.revealed}, in view at the end of the feed ${atEnd}, ` +
      `empty at the end 0, with a retry control ${last.retry}`,
  );
});

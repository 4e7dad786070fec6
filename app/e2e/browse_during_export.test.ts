// Browsing while an export runs, on a camera that answers one request at a time and refuses
// another that comes meanwhile, as cameras of this kind do: the user enters another folder, opens
// a photo's full preview and asks what a selection weighs, each gets its answer, and neither the
// page nor the export meets a busy answer.
import { mkdtempSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const title = () => app.title();

/** The pick boxes of the photo tiles, in the order shown. */
const photoPicks = () =>
  app.run(() =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="checkbox"].pick-box')]
      .map((box) => box.getAttribute("aria-label") ?? "")
      .filter((label) => label.endsWith("个格式")),
  );

/** The pick boxes of the tiles that hold one JPEG file and nothing else, in the order shown. */
const jpegOnlyPicks = () =>
  app.run(() =>
    [...document.querySelectorAll<HTMLElement>('.photo-tile[data-tile-path$=".JPG"]')]
      .map((tile) => tile.querySelector(".pick-box")?.getAttribute("aria-label") ?? "")
      .filter((label) => label.endsWith("全部 1 个格式")),
  );

const pick = (labels: string[]) =>
  app.run((_, labels) => {
    for (const label of labels)
      document.querySelector<HTMLButtonElement>(`[aria-label="${CSS.escape(label)}"]`)!.click();
  }, labels);

const exportPill = () => app.run(() => document.querySelectorAll(".pills .pill")[1]?.textContent);

/** From now on, every notice that shows is kept, to be read later by `notices`. */
const keepNotices = () =>
  app.run(() => {
    const kept: string[] = [];
    Object.assign(window, { keptNotices: kept });
    new MutationObserver(() => {
      for (const toast of document.querySelectorAll(".toast"))
        if (!kept.includes(toast.textContent ?? "")) kept.push(toast.textContent ?? "");
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
const notices = () => app.run(() => (window as unknown as { keptNotices: string[] }).keptNotices);

/** Whether the folder shown has tiles to pick, or the text of its failure. */
const folderState = () =>
  app.run(() => {
    const failure = document.querySelector(".browse-notice");
    if (failure) return `failed: ${failure.textContent}`;
    if (document.querySelectorAll('[role="checkbox"].pick-box').length > 2) return "ready";
    return `waiting: ${document.querySelector(".browse-screen")?.textContent?.slice(0, 200)}`;
  });

test("entering a folder, a full preview and a selection's size are answered during an export on a camera that refuses a second request", async () => {
  // A Wi-Fi camera's link: each photo takes about 1.5 s to come, and every answer waits a little.
  await app.start("demo", "release", ["--serve", "refuse", "--rate", "2000000", "--latency", "20"]);
  await app.resizeTo(1200, 800);
  await expect.poll(() => app.press("连接")).toBe(true);
  await expect.poll(title).toBe("浏览");
  await expect.poll(() => app.enterFolder("sd")).toBe(true);
  await expect.poll(() => app.enterFolder("100CANON")).toBe(true);
  await expect
    .poll(async () => (await photoPicks()).length, { timeout: 20_000 })
    .toBeGreaterThan(8);
  const target = mkdtempSync(join(app.folder, "photos-"));
  await app.answerFolderDialogWith(target);

  // Photos of one format, no videos: a raw file or a movie would hold the camera longer than a
  // click may wait.
  await pick((await jpegOnlyPicks()).slice(0, 20));
  expect(await app.press("导出", ".selection-bar")).toBe(true);
  await expect.poll(title).toBe("导出");
  expect(await app.showTab("浏览")).toBe(true);
  await expect.poll(exportPill).toBe("导出中");
  await keepNotices();

  // A photo's full preview.
  await app.run(() =>
    document.querySelector<HTMLButtonElement>('.tile-picture[aria-label^="看大图：IMG_"]')!.click(),
  );
  const fullImage = () =>
    app.run(() => {
      const image = document.querySelector<HTMLImageElement>(".lightbox-image");
      if (image?.complete && image.naturalWidth > 0) return "shown";
      return document.querySelector(".lightbox") ? "waiting" : "closed";
    });
  await expect.poll(fullImage, { timeout: 20_000 }).toBe("shown");
  await app.pressKeys("\uE00C"); // Escape
  await expect.poll(() => app.run(() => document.querySelector(".lightbox") === null)).toBe(true);

  // What two photos weigh.
  await pick((await photoPicks()).slice(-2));
  await expect
    .poll(() => app.run(() => document.querySelector(".selection-bar")?.textContent ?? ""), {
      timeout: 20_000,
    })
    .toMatch(/已选择 \d+ 个文件，共 /);

  // Another folder: its count and its first page. Its tiles come once the export is done, as the
  // reveal walk rests while an export runs. The card's crumb leads to its folders.
  await expect
    .poll(() =>
      app.run(() => {
        const card = document.querySelector<HTMLButtonElement>(".breadcrumb .crumbs button.crumb");
        card?.click();
        return card !== null;
      }),
    )
    .toBe(true);
  const enterOrFailure = async (name: string) =>
    (await app.enterFolder(name)) || (await folderState());
  await expect.poll(() => enterOrFailure("101CANON"), { timeout: 20_000 }).toBe(true);
  const listed = () =>
    app
      .cameraRequests()
      .some((request) => /\/101CANON\?kind=list/.test(request.target) && request.answered);
  await expect.poll(listed, { timeout: 20_000 }).toBe(true);
  expect(await folderState()).not.toMatch(/^failed/);

  // All of it while the export ran, and none of it with a complaint.
  expect(await exportPill()).toBe("导出中");
  expect((await notices()).filter((text) => /忙|取不到|出错|失败|导出的文件/.test(text))).toEqual(
    [],
  );

  await expect.poll(exportPill, { timeout: 180_000 }).not.toBe("导出中");
  await expect
    .poll(() => app.run(() => document.querySelector(".export-summary")?.textContent))
    .toMatch(/^成功 \d+ · 失败 0 · 跳过 0 · 取消 0$/);
  expect(readdirSync(target).some((name) => name.startsWith(".orvi-part-"))).toBe(false);
  await expect.poll(folderState, { timeout: 20_000 }).toBe("ready");

  const requests = app.cameraRequests();
  const refused = requests.filter((request) => request.refused);
  expect(refused.map((request) => request.target)).toEqual([]);
  console.log(`browse during export: ${requests.length} requests, ${refused.length} answered busy`);
});

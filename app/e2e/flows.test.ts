// What the program is for, by the page's own buttons: export photos, meet a conflict, delete one;
// each checked against the disk and against what the simulated camera still holds.
import { randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application, type CameraRequest } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const press = (name: string, scope?: string) => app.press(name, scope);

const text = (scope = "body") =>
  app.run(
    (_, scope) => (document.querySelector(scope) as HTMLElement | null)?.innerText ?? "",
    scope,
  );

const dialog = '[role="alertdialog"]';

/** The names on the photo tiles' own pick boxes, in the order shown. */
const photoPicks = () =>
  app.run(() =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="checkbox"].pick-box')]
      .map((box) => box.getAttribute("aria-label") ?? "")
      .filter((label) => label.endsWith("个格式")),
  );

/** Ticks the pick boxes of the given tiles, as a user's clicks would. */
const pick = (labels: string[]) =>
  app.run((_, labels) => {
    for (const label of labels) {
      const box = document.querySelector<HTMLButtonElement>(
        `[role="checkbox"][aria-label="${CSS.escape(label)}"]`,
      );
      if (!box) throw new Error(`no pick box ${label}`);
      box.click();
    }
  }, labels);

const cameraRoot = () => new URL(app.cameraUrl).origin;

/** The paths the simulated camera still lists in its first folder. */
const cardListing = async (): Promise<string[]> => {
  const response = await fetch(`${cameraRoot()}/ccapi/ver110/contents/sd/100CANON`);
  return ((await response.json()) as { path: string[] }).path;
};

const cardBytes = async (path: string) =>
  Buffer.from(await (await fetch(cameraRoot() + path)).arrayBuffer());

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

const enter = (name: string) => app.enterFolder(name);

const stem = (path: string) => fileName(path).replace(/\.[^.]*$/, "");

/**
 * Connects from the camera's row, opens the card's first folder, waits until every photo of it has
 * its tile, and answers the camera's paths with their tiles' pick boxes, in the order shown.
 */
async function connectAndBrowse(
  ...start: Parameters<Application["start"]>
): Promise<{ path: string; box: string }[]> {
  await app.start(...start);
  await expect.poll(() => press("连接")).toBe(true);
  await expect.poll(() => enter("sd")).toBe(true);
  await expect.poll(() => enter("100CANON")).toBe(true);
  const card = await cardListing();
  await expect.poll(async () => (await photoPicks()).length, { timeout: 15_000 }).toBe(card.length);
  return (await photoPicks()).map((box) => ({
    box,
    path: card.find((path) => box === `勾选「${stem(path)}」的全部 1 个格式`)!,
  }));
}

const exportButton = () => press("导出", ".selection-bar");

/** From now on, every toast's text, in the order shown; read with `toastsSeen`. */
const recordToasts = () =>
  app.run(() => {
    const seen: string[] = [];
    (window as unknown as { toastsSeen: string[] }).toastsSeen = seen;
    new MutationObserver(() => {
      const shown = document.querySelector(".toast")?.textContent;
      if (shown && shown !== seen.at(-1)) seen.push(shown);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
const toastsSeen = () => app.run(() => (window as unknown as { toastsSeen: string[] }).toastsSeen);

/**
 * From now on, the connection pill's text in the frame that first paints each toast: read at the
 * animation frame after the toast came, which runs before that frame is drawn.
 */
const recordPillAtToasts = () =>
  app.run(() => {
    const pills: Record<string, string> = {};
    (window as unknown as { pillAtToast: Record<string, string> }).pillAtToast = pills;
    new MutationObserver(() => {
      const shown = document.querySelector(".toast")?.textContent;
      if (!shown || shown in pills) return;
      pills[shown] = "";
      requestAnimationFrame(() => {
        pills[shown] = document.querySelector(".pills .pill")?.textContent ?? "";
      });
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
const pillAtToast = () =>
  app.run(() => (window as unknown as { pillAtToast: Record<string, string> }).pillAtToast);

/** Each result row's file name and tag, in the order shown. */
const resultRows = () =>
  app.run(() =>
    [...document.querySelectorAll(".result-row")].map(
      (row) =>
        `${row.querySelector(".result-name")?.textContent} ${row.querySelector(".result-tag")?.textContent}`,
    ),
  );

/** The focused element's text, and whether it lies in a dialog. */
const focused = () =>
  app.run((_, dialog) => {
    const active = document.activeElement as HTMLElement;
    return active.closest(dialog) ? active.textContent?.trim() : null;
  }, dialog);

test("selected photos export equal to the camera's, and a second round skips every conflict", async () => {
  const tiles = (await connectAndBrowse()).slice(0, 2);
  const exported = tiles.map((tile) => tile.path);
  const target = mkdtempSync(join(app.folder, "photos-"));
  await app.answerFolderDialogWith(target);

  await pick(tiles.map((tile) => tile.box));
  await expect.poll(() => text(".selection-status")).toMatch(/^已选择 2 个文件/);
  expect(await exportButton()).toBe(true);
  await expect.poll(() => text("h1")).toBe("导出");
  await expect
    .poll(() => text(".export-summary"), { timeout: 20_000 })
    .toBe("成功 2 · 失败 0 · 跳过 0 · 取消 0");

  // Nothing else in the folder: no part file is left behind.
  expect(readdirSync(target).sort()).toEqual(exported.map(fileName).sort());
  for (const path of exported)
    expect(readFileSync(join(target, fileName(path)))).toEqual(await cardBytes(path));

  // Marked so that an overwrite would show.
  for (const path of exported) writeFileSync(join(target, fileName(path)), "kept");

  await press("浏览", ".rail");
  await expect.poll(() => text("h1")).toBe("浏览");
  await press("取消选择", ".selection-bar");
  await pick(tiles.map((tile) => tile.box));
  await expect.poll(() => text(".selection-status")).toMatch(/^已选择 2 个文件/);
  expect(await exportButton()).toBe(true);

  await expect.poll(() => text(dialog), { timeout: 20_000 }).toContain("是否要替换它？");
  expect(await text(dialog)).toContain(`“${fileName(exported[0]!)}”已存在于此位置。`);
  await app.run(() => document.querySelector<HTMLInputElement>(".conflict-apply input")!.click());
  expect(await press("跳过", dialog)).toBe(true);
  await expect
    .poll(() => text(".export-summary"), { timeout: 20_000 })
    .toBe("成功 0 · 失败 0 · 跳过 2 · 取消 0");
  expect(await text(dialog)).toBe("");
  // Skipped files need nothing more: the card counts them as settled and says so.
  expect(await text(".export-figure")).toBe("2/2");
  expect(await text(".export-skipped")).toBe("其中 2 个已跳过：目标文件夹里已有同名文件。");

  expect(readdirSync(target).sort()).toEqual(exported.map(fileName).sort());
  for (const path of exported)
    expect(readFileSync(join(target, fileName(path)), "utf8")).toBe("kept");
});

test("a photo deleted from browse, once confirmed, is gone from the camera and the page", async () => {
  const [tile, ...others] = await connectAndBrowse();

  await pick([tile!.box]);
  await expect.poll(() => text(".selection-status")).toMatch(/^已选择 1 个文件/);
  expect(await press("删除", ".selection-bar")).toBe(true);
  await expect.poll(() => text(dialog)).toContain("确定要删除这 1 个文件吗？");
  expect(await press("删除", dialog)).toBe(true);

  await expect.poll(cardListing).toEqual(others.map((other) => other.path).sort());
  await expect.poll(photoPicks).toEqual(others.map((other) => other.box));
  expect(await text(dialog)).toBe("");
});

const WATCH = "/event/polling?continue=on";

/** Waits until the camera has held a watch for events a while, with no other request open. */
const whileAWatchIsHeld = () =>
  expect
    .poll(
      () => {
        const open = app.cameraRequests().filter((request) => request.answered === undefined);
        return (
          open.length === 1 && open[0]!.target.endsWith(WATCH) && Date.now() - open[0]!.received
        );
      },
      { timeout: 20_000, interval: 100 },
    )
    .toBeGreaterThan(300);

/** Clicks the button that `selector` finds; answers when, by the page's clock. */
const clickAt = (selector: string) =>
  app.run((_, selector) => {
    const button = document.querySelector<HTMLButtonElement>(selector);
    if (!button) throw new Error(`no ${selector}`);
    const at = Date.now();
    button.click();
    return at;
  }, selector);

/** How long after `clickedAt` the camera had the first request for `path`. */
const cameraWaited = async (clickedAt: number, path: string) => {
  const first = () =>
    app
      .cameraRequests()
      .find((request) => request.received >= clickedAt && request.target.startsWith(path));
  await expect.poll(first).toBeDefined();
  return first()!.received - clickedAt;
};

test("after idle time a click reaches the camera at once, beside the held watch for events", async () => {
  await app.start();
  await expect.poll(() => press("连接")).toBe(true);
  await expect.poll(() => enter("sd")).toBe(true);
  const folder = new URL(app.cameraUrl).pathname + "/ver110/contents/sd/100CANON";
  const waits: Record<string, number> = {};

  await whileAWatchIsHeld();
  const opened = await app.run(() => {
    const tile = [...document.querySelectorAll(".folder-tile")].find(
      (candidate) => candidate.querySelector(".tile-name")?.textContent === "100CANON",
    );
    const at = Date.now();
    tile!.querySelector<HTMLButtonElement>(".tile-picture")!.click();
    return at;
  });
  waits["open a folder"] = await cameraWaited(opened, folder);
  const card = await cardListing();
  await expect.poll(async () => (await photoPicks()).length, { timeout: 15_000 }).toBe(3);

  await whileAWatchIsHeld();
  const photo = `[aria-label="看大图：${stem(card[0]!)}"]`;
  waits["open a photo"] = await cameraWaited(await clickAt(photo), card[0]!);
  await app.run(() => document.querySelector<HTMLElement>('[role="dialog"]')?.click());

  await pick([`勾选「${stem(card[1]!)}」的全部 1 个格式`]);
  expect(await press("删除", ".selection-bar")).toBe(true);
  await whileAWatchIsHeld();
  const confirm = `${dialog} button.button-danger`;
  waits["delete"] = await cameraWaited(await clickAt(confirm), card[1]!);
  await expect.poll(cardListing).toHaveLength(2);

  await pick([`勾选「${stem(card[2]!)}」的全部 1 个格式`]);
  await app.answerFolderDialogWith(mkdtempSync(join(app.folder, "photos-")));
  await whileAWatchIsHeld();
  const exportAt = Date.now();
  expect(await exportButton()).toBe(true);
  waits["export"] = await cameraWaited(exportAt, card[2]!);
  console.log("from a click to the camera, after idle time (goal 300 ms):", waits);
  for (const wait of Object.values(waits)) expect(wait).toBeLessThan(1500);

  // Until the export, which has requests of its own, the page's requests came one at a time
  // beside the watches, and the watches one at a time.
  const before = app.cameraRequests().filter((request) => request.received < exportAt);
  const isWatch = (request: CameraRequest) => request.target.endsWith(WATCH);
  const isRelease = (request: CameraRequest) =>
    request.method === "DELETE" && request.target.endsWith("/event/polling");
  const queued = before.filter((request) => !isWatch(request) && !isRelease(request));
  for (const lane of [queued, before.filter(isWatch)]) {
    for (const [index, request] of lane.entries()) {
      if (index > 0)
        expect(request.received).toBeGreaterThanOrEqual(lane[index - 1]!.answered! - 2);
    }
  }
});

test("the keyboard lands, visibly, on the first tile after connecting, on the folder's name after entering it, and on the card after exporting", async () => {
  const [enterKey, tab] = ["\uE007", "\uE004"];
  /** The focused element: its class, its text or label, and whether it draws a focus ring. */
  const focused = () =>
    app.run(() => {
      const active = document.activeElement as HTMLElement;
      return {
        className: active.className,
        text:
          active.getAttribute("aria-label") ||
          active.getAttribute("title") ||
          active.textContent?.trim(),
        visible: getComputedStyle(active).outlineStyle !== "none",
      };
    });
  /** Tabs to the button named `name` inside `scope`, as a user would, and presses Enter. */
  const pressByKeyboard = async (name: string, scope = "body") => {
    const onIt = () =>
      app.run(
        (_, name, scope) => {
          const active = document.activeElement as HTMLElement;
          return (
            active.closest(scope) !== null &&
            [active.textContent?.trim(), active.title, active.getAttribute("aria-label")].includes(
              name,
            )
          );
        },
        name,
        scope,
      );
    for (let tabs = 0; !(await onIt()); tabs += 1) {
      expect(tabs, `Tabs to ${name}`).toBeLessThan(40);
      await app.pressKeys(tab);
    }
    await app.pressKeys(enterKey);
  };

  await app.start();
  const hasButton = (name: string) =>
    app.run(
      (_, name) =>
        [...document.querySelectorAll("button")].some((b) => b.textContent?.trim() === name),
      name,
    );
  await expect.poll(() => hasButton("连接")).toBe(true);
  await pressByKeyboard("连接");
  await expect
    .poll(focused)
    .toEqual({ className: "tile-picture", text: "存储卡 1", visible: true });

  // Enter on the card's tile opens it; the heading of the place shown takes the focus.
  await app.pressKeys(enterKey);
  await expect
    .poll(focused)
    .toMatchObject({ className: expect.stringContaining("crumb-current"), visible: true });
  await pressByKeyboard("100CANON", ".folder-tile");
  await expect
    .poll(focused)
    .toMatchObject({ className: expect.stringContaining("crumb-current"), text: "100CANON" });
  // From there the first photo is a few Tabs away, not the whole page.
  await expect.poll(async () => (await photoPicks()).length).toBeGreaterThan(0);
  const photo = await app.run(() =>
    document.querySelector(".photo-tile .tile-picture")!.getAttribute("aria-label")!,
  );
  let tabs = 0;
  while ((await focused()).text !== photo && tabs < 8) {
    await app.pressKeys(tab);
    tabs += 1;
  }
  expect((await focused()).text).toBe(photo);

  await app.answerFolderDialogWith(mkdtempSync(join(app.folder, "photos-")));
  await pick([(await photoPicks())[0]!]);
  await pressByKeyboard("导出", ".selection-bar");
  await expect
    .poll(focused)
    .toMatchObject({ className: expect.stringContaining("export-progress"), visible: true });
});

test("the delete question and the lightbox hold the keyboard and give it back", async () => {
  const [tile] = await connectAndBrowse();
  const [tab, escape] = ["\uE004", "\uE00C"];
  const focus = () =>
    app.run(() => {
      const active = document.activeElement as HTMLElement;
      return {
        text: active.textContent?.trim() || active.getAttribute("aria-label"),
        inDialog: active.closest('[role="alertdialog"], [role="dialog"]') !== null,
        pageInert: [".rail", ".browse-bar"].every(
          (behind) => (document.querySelector(behind) as HTMLElement).inert,
        ),
      };
    });

  await pick([tile!.box]);
  await app.run(() => {
    const button = [...document.querySelectorAll<HTMLButtonElement>(".selection-bar button")].find(
      (candidate) => candidate.textContent === "删除",
    )!;
    button.focus();
    button.click();
  });
  await expect.poll(focus).toEqual({ text: "取消", inDialog: true, pageInert: true });
  // Tab goes round the dialog's two buttons; Escape cannot dismiss this question.
  await app.pressKeys(tab);
  expect(await focus()).toEqual({ text: "删除", inDialog: true, pageInert: true });
  await app.pressKeys(tab, escape);
  expect(await focus()).toEqual({ text: "取消", inDialog: true, pageInert: true });
  expect(await press("取消", dialog)).toBe(true);
  await expect.poll(focus).toEqual({ text: "删除", inDialog: false, pageInert: false });

  const opener = `看大图：${stem(tile!.path)}`;
  await app.run((_, opener) => {
    const picture = document.querySelector<HTMLButtonElement>(`[aria-label="${opener}"]`)!;
    picture.focus();
    picture.click();
  }, opener);
  await expect.poll(() => app.run(() => document.querySelector(".lightbox") !== null)).toBe(true);
  expect((await focus()).pageInert).toBe(true);
  await app.pressKeys(escape);
  await expect.poll(focus).toEqual({ text: opener, inDialog: false, pageInert: false });
});

test("a drop during an export waits for the camera, resumes without asking again, and ends once", async () => {
  // Slow enough that the camera can be switched off in the middle of the second file.
  const card = join(app.folder, "card");
  mkdirSync(card);
  for (const number of [1, 2, 3])
    writeFileSync(join(card, `IMG_000${number}.CR3`), randomBytes(3_000_000));
  const tiles = await connectAndBrowse(card, "release", ["--rate", "1500000"]);
  const target = mkdtempSync(join(app.folder, "photos-"));
  for (const { path } of tiles) writeFileSync(join(target, fileName(path)), "kept");
  await app.answerFolderDialogWith(target);
  await recordToasts();
  await recordPillAtToasts();

  await pick(tiles.map((tile) => tile.box));
  expect(await exportButton()).toBe(true);
  await expect.poll(() => text(dialog), { timeout: 20_000 }).toContain("是否要替换它？");
  // The choice that loses nothing has the focus, and this question cannot be waved away.
  expect(await focused()).toBe("跳过");
  await app.pressKeys("\uE00C");
  expect(await text(dialog)).toContain("是否要替换它？");
  await app.run(() => document.querySelector<HTMLInputElement>(".conflict-apply input")!.click());
  expect(await press("替换", dialog)).toBe(true);
  // Any question from here on would be counted.
  await app.run(() => {
    const asked = window as unknown as { questions: number };
    asked.questions = 0;
    new MutationObserver((changes) => {
      for (const change of changes)
        for (const node of change.addedNodes)
          if (node instanceof HTMLElement && node.querySelector('[role="alertdialog"]'))
            asked.questions += 1;
    }).observe(document.body, { childList: true });
  });

  const second = fileName(tiles[1]!.path);
  await expect.poll(() => text(".export-current"), { timeout: 20_000 }).toBe(second);
  await expect.poll(() => text(".export-bytes")).toMatch(/^已传/);
  await app.stopCamera();
  await expect.poll(() => text(".export-current"), { timeout: 20_000 }).toBe("等相机回来后继续传…");
  expect(await toastsSeen()).toContain("连接中断：等相机回来后继续传 2 个文件");
  // The header says the camera is gone as the notice does, not a poll later.
  await expect
    .poll(async () => (await pillAtToast())["连接中断：等相机回来后继续传 2 个文件"])
    .toBe("重连中");
  expect(await text(".export-progress")).not.toContain("取消导出");
  const [first, , third] = tiles.map((tile) => fileName(tile.path));
  // The two go on by themselves once the camera is back: no failure of theirs is shown.
  expect(await resultRows()).toEqual([`${first} 成功`, `${second} 等待`, `${third} 等待`]);
  expect(await text(".export-summary")).toBe("成功 1 · 失败 0 · 跳过 0 · 取消 0 · 待传 2");

  await new Promise((resolve) => setTimeout(resolve, 2000));
  await app.restartCamera();
  // The resumed round shows its files arriving, and no failure that it is about to mend.
  const resumed = { timeout: 40_000, interval: 50 };
  await expect
    .poll(resultRows, resumed)
    .toEqual([`${first} 成功`, `${second} 传输中`, `${third} 等待`]);
  expect(await text(".export-figure")).toBe("1/3");
  await expect
    .poll(resultRows, resumed)
    .toEqual([`${first} 成功`, `${second} 成功`, `${third} 传输中`]);
  expect(await text(".export-figure")).toBe("2/3");
  await expect
    .poll(() => text(".export-summary"), { timeout: 40_000 })
    .toBe("成功 3 · 失败 0 · 跳过 0 · 取消 0");
  await expect.poll(() => text(".export-current")).toBe("已结束");
  expect(await app.run(() => (window as unknown as { questions: number }).questions)).toBe(0);
  const ends = (await toastsSeen()).filter((toast) => toast.startsWith("导出结束"));
  expect(ends).toEqual(["导出结束：成功 3 · 失败 0 · 跳过 0 · 取消 0"]);
  // Compared as buffers: an element-wise comparison of megabytes takes the test's whole time.
  for (const { path } of tiles) {
    const name = fileName(path);
    expect(readFileSync(join(target, name)).equals(readFileSync(join(card, name))), name).toBe(
      true,
    );
  }
});

/** How the path in `selector` lies: on how many lines, and whether each part kept to one. */
const pathLayout = (selector: string) =>
  app.run((_, selector) => {
    const parts = [...document.querySelectorAll(`${selector} .path-part`)];
    return {
      lines: new Set(parts.map((part) => Math.round(part.getBoundingClientRect().top))).size,
      partsWhole: parts.every((part) => part.getClientRects().length === 1),
      text: document.querySelector(selector)?.textContent,
    };
  }, selector);

test("the quit question keeps exporting on Escape, and a stopped export reads as cancelled", async () => {
  const tiles = await connectAndBrowse();
  const target = join(mkdtempSync(join(app.folder, "photos-")), "Pictures", "Summer in the hills");
  mkdirSync(target, { recursive: true });
  writeFileSync(join(target, fileName(tiles[0]!.path)), "kept");
  // At 360 px the paths wrap, only after a "/", and the arrow stays with the path.
  await app.resizeTo(360, 720);
  await app.answerFolderDialogWith(target);
  await pick(tiles.map((tile) => tile.box));
  expect(await exportButton()).toBe(true);
  await expect.poll(() => text(dialog), { timeout: 20_000 }).toContain("是否要替换它？");
  const existing = join(target, fileName(tiles[0]!.path));
  expect(await pathLayout(".conflict-places dd:last-of-type")).toEqual({
    lines: expect.any(Number),
    partsWhole: true,
    text: existing,
  });
  expect((await pathLayout(".conflict-places dd:last-of-type")).lines).toBeGreaterThan(1);
  expect(await pathLayout(".export-target")).toEqual({
    lines: expect.any(Number),
    partsWhole: true,
    text: `→ ${target}`,
  });
  expect((await pathLayout(".export-target")).lines).toBeGreaterThan(1);

  await app.run((host) => void host.operate("window.close"));
  await expect.poll(() => text()).toContain("导出尚未完成。确定要退出吗？");
  expect(await focused()).toBe("继续导出");
  await recordToasts();
  await app.pressKeys("\uE00C");
  await expect.poll(toastsSeen).toEqual(["继续导出"]);
  expect(await text()).not.toContain("确定要退出吗？");
  expect(app.hasEnded).toBe(false);

  expect(await press("停止导出", dialog)).toBe(true);
  await expect.poll(() => text(".export-current"), { timeout: 20_000 }).toBe("已取消");
  expect(
    await app.run(() => [...document.querySelectorAll(".pill")].map((pill) => pill.textContent)),
  ).toEqual(["已连接", "已取消"]);
  expect(await text(".export-progress")).not.toContain("取消导出");
  expect(readFileSync(join(target, fileName(tiles[0]!.path)), "utf8")).toBe("kept");
});

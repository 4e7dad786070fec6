// The page's own screens on the real program: the steps a user takes, by their buttons.
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterEach, beforeEach, expect, test } from "vitest";
import { Application } from "./application";

let app: Application;
beforeEach(() => void (app = new Application()));
afterEach(() => app.stop());

const press = (name: string) => app.press(name);

const title = () => app.title();
const text = () => app.run(() => document.body.innerText);
const pills = () =>
  app.run(() => [...document.querySelectorAll(".pill")].map((pill) => pill.textContent));

test("the camera found is connected from its row, browsed, and the settings show the version", async () => {
  await app.start();
  await expect.poll(() => press("连接")).toBe(true);
  await expect.poll(title).toBe("浏览");
  await expect.poll(pills).toEqual(["已连接", "无导出"]);

  await press("设置");
  await expect.poll(title).toBe("设置");
  await expect.poll(text).toContain("版本 0.1.0 · CCAPI v1.4.0");

  await press("相机");
  await expect.poll(text).toContain("断开");
  await press("断开");
  await expect.poll(pills).toEqual(["未连接", "无导出"]);
  expect(
    await app.run(
      () => (document.querySelector(".rail button:nth-child(2)") as HTMLButtonElement).disabled,
    ),
  ).toBe(true);
});

test("the demo card's folder shows its photos by day, none of unknown date, a turned one upright", async () => {
  await app.start("demo");
  await expect.poll(() => press("连接")).toBe(true);
  const enter = (name: string) => app.enterFolder(name);
  await expect.poll(() => enter("sd")).toBe(true);
  await expect.poll(() => enter("100CANON")).toBe(true);

  const headings = () =>
    app.run(() =>
      [...document.querySelectorAll(".day-heading > span:first-of-type")].map(
        (day) => day.textContent ?? "",
      ),
    );
  await expect.poll(async () => (await headings()).length, { timeout: 20_000 }).toBeGreaterThan(1);
  for (const day of await headings())
    expect(day).toMatch(/^(\d{4}年)?\d{1,2}月\d{1,2}日$|^今天$|^昨天$/);
  expect(await text()).not.toContain("日期未知");

  // Taken with the camera turned: its preview stands upright in the lightbox, as its tile does.
  // The user scrolls down to its tile, which is drawn once it is near the view.
  const opened = () =>
    app.run(() => {
      const tile = document.querySelector<HTMLButtonElement>(
        '.tile-picture[aria-label="看大图：IMG_0115"]',
      );
      if (!tile) document.querySelector(".browse-screen")!.closest(".view")!.scrollTop += 300;
      tile?.click();
      return document.querySelector('[aria-label="大图预览"]') !== null;
    });
  await expect.poll(opened, { timeout: 20_000 }).toBe(true);
  const shape = () =>
    app.run(() => {
      const image = document.querySelector<HTMLImageElement>(".lightbox-image");
      return image?.complete ? { width: image.naturalWidth, height: image.naturalHeight } : null;
    });
  await expect.poll(shape, { timeout: 20_000 }).not.toBeNull();
  expect(await shape()).toEqual({ width: 800, height: 1200 });
});

test("below 600 px the rail becomes a bottom tab bar with 设置 as its fourth tab", async () => {
  await app.start();
  const layout = () =>
    app.run(() => {
      const rail = document.querySelector(".rail")!;
      const tabs = [...rail.querySelectorAll("button")].filter(
        (button) => getComputedStyle(button).display !== "none",
      );
      const { top, left } = rail.getBoundingClientRect();
      return {
        direction: getComputedStyle(rail).flexDirection,
        atBottom: top > window.innerHeight / 2,
        atLeft: left === 0,
        tabs: tabs.map((button) => button.textContent),
      };
    });
  await app.resizeTo(599, 720);
  await expect.poll(layout).toEqual({
    direction: "row",
    atBottom: true,
    atLeft: true,
    tabs: ["相机", "浏览", "导出", "设置"],
  });
  await app.resizeTo(600, 720);
  await expect.poll(layout).toMatchObject({ direction: "column", atBottom: false });
});

test("with a screen that failed to draw, the window's close button still asks and quits", async () => {
  await app.start();
  await expect.poll(() => press("连接")).toBe(true);
  await expect.poll(title).toBe("浏览");

  // An export held at a name conflict, so that closing has to ask first.
  const target = join(app.folder, "photos");
  mkdirSync(target);
  writeFileSync(join(target, "IMG_0001.JPG"), "kept");
  await app.run(async (host, path) => {
    const entries = (await host.invoke("list_contents", { directory: "100CANON" })) as {
      path: string;
    }[];
    const paths = entries.map((entry) => entry.path).filter((entry) => entry.endsWith("0001.JPG"));
    await new Promise((resolve, reject) => {
      const onEvent = host.channel((message) => {
        if ((message as { event: string }).event === "conflict") resolve(null);
      });
      host.invoke("start_export", { request: { paths, target: { kind: "path", path } }, onEvent });
      setTimeout(() => reject(new Error("no conflict")), 10_000);
    });
  }, target);

  // From here on the device screen gets a status it cannot draw.
  await app.run(() => {
    const post = window.fetch;
    window.fetch = async (input, init) => {
      const reply = await post(input, init);
      const call =
        typeof init?.body === "string" ? (JSON.parse(init.body) as { name?: string }) : {};
      if (call.name !== "get_device_status") return reply;
      const status = await reply.json();
      status.firmwareVersion = { major: 1 };
      return new Response(JSON.stringify(status), { headers: reply.headers });
    };
  });
  await press("相机");
  await expect
    .poll(() => app.run(() => document.querySelector(".error-card h1")?.textContent))
    .toBe("出错了");

  expect(await press("关闭")).toBe(true);
  await expect.poll(text).toContain("导出尚未完成。确定要退出吗？");
  expect(app.hasEnded).toBe(false);
  // The click is put off so that the driver gets its answer before the application is gone.
  await app.run(() => {
    const button = [
      ...document.querySelectorAll<HTMLButtonElement>('[role="alertdialog"] button'),
    ].find((candidate) => candidate.textContent === "退出");
    setTimeout(() => button!.click(), 50);
  });
  expect(await app.exitCode()).toBe(0);
});

test("at 360 px a long folder name ends in an ellipsis, the bar keeps to its line and a dialog keeps a margin, with no figure parted from its word", async () => {
  const name = "101_SUMMER_HOLIDAY_IN_THE_MOUNTAINS_WITH_FRIENDS";
  mkdirSync(join(app.folder, "card", name), { recursive: true });
  copyFileSync(
    resolve(import.meta.dirname, "../public/donate/light.jpg"),
    join(app.folder, "card", name, "IMG_0101.JPG"),
  );
  await app.start(join(app.folder, "card"));
  await expect.poll(() => press("连接")).toBe(true);
  await expect.poll(title).toBe("浏览");
  await app.resizeTo(360, 720);

  // The storage line may wrap between its parts, each of which keeps to one line, and its
  // separator stays on the line of the part before it.
  await press("相机");
  await expect.poll(() => app.run(() => document.querySelectorAll(".storage-part").length)).toBe(2);
  expect(
    await app.run(() => {
      const line = document.querySelector(".storage-line")!;
      const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      let separator: DOMRect | undefined;
      for (let node = walker.nextNode(); node && !separator; node = walker.nextNode()) {
        const at = node.textContent!.indexOf("·");
        if (at < 0) continue;
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + 1);
        separator = range.getBoundingClientRect();
      }
      const parts = [...line.querySelectorAll(".storage-part")];
      return {
        lines: parts.map((part) => part.getClientRects().length),
        separatorWithFirst: Math.abs(separator!.top - parts[0]!.getBoundingClientRect().top) < 2,
      };
    }),
  ).toEqual({ lines: [1, 1], separatorWithFirst: true });
  await press("浏览");
  await expect.poll(title).toBe("浏览");

  const openFolder = (label: string) =>
    app.run((_, label) => {
      const tile = [...document.querySelectorAll<HTMLElement>(".folder-tile .tile-picture")].find(
        (candidate) => candidate.title === label,
      );
      tile?.click();
      return tile !== undefined;
    }, label);
  await expect.poll(() => openFolder("存储卡 1")).toBe(true);
  await expect.poll(() => openFolder(name)).toBe(true);
  await expect.poll(() => app.run(() => document.querySelectorAll(".photo-tile").length)).toBe(1);

  expect(
    await app.run(() => {
      const current = document.querySelector<HTMLElement>(".crumb-current")!;
      const label = current.querySelector<HTMLElement>(".crumb-label")!;
      const filter = document.querySelector<HTMLElement>(".format-filter-button")!;
      const bar = document.querySelector(".breadcrumb")!.getBoundingClientRect();
      return {
        title: current.title,
        cut: label.scrollWidth > label.clientWidth,
        labelInside: label.getBoundingClientRect().right <= bar.right,
        filterOneLine: filter.scrollHeight <= filter.clientHeight + 1,
        barInside: bar.right <= window.innerWidth,
      };
    }),
  ).toEqual({ title: name, cut: true, labelInside: true, filterOneLine: true, barInside: true });

  await app.run(() => document.querySelector<HTMLButtonElement>(".tile-pick")!.click());
  await expect.poll(() => press("删除")).toBe(true);
  const box = await app.run(() => {
    const { left, right, width } = document
      .querySelector('[role="alertdialog"]')!
      .getBoundingClientRect();
    return { left, right: window.innerWidth - right, width };
  });
  expect(box.width).toBeLessThanOrEqual(352);
  expect(Math.min(box.left, box.right)).toBeGreaterThanOrEqual(12);
  // "1 个" stays on one line, and no clause of the title or body is wider than the dialog.
  expect(
    await app.run(() => {
      const dialog = document.querySelector<HTMLElement>('[role="alertdialog"]')!;
      const width = dialog.getBoundingClientRect().width;
      return {
        title: dialog.querySelector("h2")!.textContent,
        figures: [...dialog.querySelectorAll(".together")].map((piece) => [
          piece.textContent,
          piece.getClientRects().length,
        ]),
        clausesInside: [...dialog.querySelectorAll(".clause")].every(
          (clause) => clause.getBoundingClientRect().width <= width,
        ),
      };
    }),
  ).toEqual({
    title: "确定要删除这 1 个文件吗？",
    figures: [["这 1 个", 1]],
    clausesInside: true,
  });
});

test("a camera switched off keeps the reason on its row until the next try, and a video is called one", async () => {
  const card = join(app.folder, "card");
  mkdirSync(card);
  writeFileSync(join(card, "MVI_0001.MP4"), Buffer.alloc(50_000, 1));
  await app.start(card);
  await expect
    .poll(() => app.run(() => document.querySelector(".candidate-row") !== null))
    .toBe(true);
  await app.stopCamera();
  const row = () => app.run(() => document.querySelector<HTMLElement>(".candidate-row")?.innerText);
  expect(await press("连接")).toBe(true);
  await expect.poll(row).toContain("没连上：相机没有回应：可能已关机，或不在这个网络里");
  // Still there once the toast has gone.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  expect(await row()).toContain("没连上");

  await app.restartCamera();
  expect(await press("连接")).toBe(true);
  await expect.poll(title).toBe("浏览");
  const enter = (name: string) => app.enterFolder(name);
  await expect.poll(() => enter("sd")).toBe(true);
  await expect.poll(() => enter("100CANON")).toBe(true);
  const openVideo = () =>
    app.run(() => {
      document
        .querySelector<HTMLButtonElement>('.tile-picture[aria-label="看大图：MVI_0001"]')
        ?.click();
      return document.querySelector(".toast")?.textContent ?? null;
    });
  await expect.poll(openVideo, { timeout: 20_000 }).toBe("这段视频在这里放不了，导出后观看");
});

import { afterEach, describe, expect, test, vi } from "vitest";
import { formatBytes } from "./sizes";
import {
  readCodecNoticeDismissed,
  readLastDirectory,
  readTheme,
  storageKeys,
  writeCodecNoticeDismissed,
  writeLastDirectory,
  writeTheme,
} from "./storage";
import { fill } from "./texts";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("texts", () => {
  test("fills the placeholders it has values for and keeps the others", () => {
    expect(fill("{count} 个，共 {size}，{count}", { count: 3 })).toBe("3 个，共 {size}，3");
  });
});

describe("sizes", () => {
  test.each([
    [0, "0 字节"],
    [1023, "1023 字节"],
    [1024, "1.0 KB"],
    [1_572_864, "1.5 MB"],
    [1_610_612_736, "1.50 GB"],
    [null, "不可用"],
  ])("%s bytes reads %s", (bytes, text) => expect(formatBytes(bytes)).toBe(text));
});

describe("local storage", () => {
  test.each([
    ["dark", "dark"],
    ["light", "light"],
    ["sepia", "system"],
    [null, "system"],
  ])("a stored theme %s reads as %s", (stored, theme) => {
    if (stored) localStorage.setItem(storageKeys.theme, stored);
    expect(readTheme()).toBe(theme);
  });

  test("the last folder is taken only when absolute, and writing nothing removes it", () => {
    localStorage.setItem(storageKeys.lastDirectory, "DCIM");
    expect(readLastDirectory()).toBeNull();
    writeLastDirectory("/DCIM/100CANON");
    expect(readLastDirectory()).toBe("/DCIM/100CANON");
    writeLastDirectory(null);
    expect(localStorage.getItem(storageKeys.lastDirectory)).toBeNull();
  });

  test("the codec notice flag is on exactly for 1; clearing removes the key", () => {
    localStorage.setItem(storageKeys.codecNoticeDismissed, "true");
    expect(readCodecNoticeDismissed()).toBe(false);
    writeCodecNoticeDismissed(true);
    expect(localStorage.getItem(storageKeys.codecNoticeDismissed)).toBe("1");
    writeCodecNoticeDismissed(false);
    expect(localStorage.getItem(storageKeys.codecNoticeDismissed)).toBeNull();
  });

  test("a storage that throws gives defaults and drops writes", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(() => writeTheme("dark")).not.toThrow();
    expect(readTheme()).toBe("system");
    expect(readCodecNoticeDismissed()).toBe(false);
  });
});

import { expect, test } from "vitest";
import { storageLine, storageNameOf, usagePercent } from "./storage_line";

const GIB = 1_073_741_824;

test.each([
  [
    { spaceSize: 15 * GIB, maxSize: 60 * GIB, contentsNumber: 120 },
    "可用 15.00 GB / 共 60.00 GB · 120 个文件",
    75,
  ],
  [
    { spaceSize: 15 * GIB, maxSize: 60 * GIB, contentsNumber: null },
    "可用 15.00 GB / 共 60.00 GB · 容量与文件数不可用",
    75,
  ],
  [{ spaceSize: 15 * GIB, maxSize: null, contentsNumber: 120 }, "不可用 · 120 个文件", 0],
  [{ spaceSize: null, maxSize: null, contentsNumber: null }, "容量与文件数不可用", 0],
  [{ spaceSize: 5, maxSize: 0, contentsNumber: 0 }, "可用 0.00 GB / 共 0.00 GB · 0 个文件", 0],
  [
    { spaceSize: 70 * GIB, maxSize: 60 * GIB, contentsNumber: 1 },
    "可用 70.00 GB / 共 60.00 GB · 1 个文件",
    0,
  ],
])("storage %o reads %s, filled %i %", (storage, line, percent) => {
  expect(storageLine(storage)).toBe(line);
  expect(usagePercent(storage)).toBe(percent);
});

test("a card is named by its place in the camera's list, and an unlisted path has no name", () => {
  const storages = [{ path: "/ccapi/ver110/contents/sd" }, { path: "/ccapi/ver110/contents/sd2" }];
  expect(storageNameOf(storages, "/ccapi/ver110/contents/sd2")).toBe("存储卡 2");
  expect(storageNameOf(storages, "/ccapi/ver110/contents/cf")).toBeNull();
});

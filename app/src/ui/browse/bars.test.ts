import { expect, test } from "vitest";
import type { StorageRecord } from "../../adapters/commands";
import { crumbsOf, selectionStatus } from "./bars";

const storage = (name: string, path: string) => ({ name, path }) as StorageRecord;
const storages = [
  storage("SD1", "/ccapi/ver120/contents/sd"),
  storage("SD2", "/ccapi/ver120/contents/sd2"),
];

test.each([
  [null, []],
  ["/ccapi/ver120/contents/cf/100CANON", []],
  ["/ccapi/ver120/contents/sd2", [["/ccapi/ver120/contents/sd2", 2]]],
  [
    "/ccapi/ver120/contents/sd/100CANON",
    [
      ["/ccapi/ver120/contents/sd", 1],
      ["/ccapi/ver120/contents/sd/100CANON", undefined],
    ],
  ],
])("the crumbs of %s name the storage that holds it by its place", (directory, expected) => {
  expect(crumbsOf(directory, storages).map((crumb) => [crumb.path, crumb.storageNumber])).toEqual(
    expected,
  );
});

test.each([
  [false, 0, null, "未选择"],
  [true, 0, null, "当前格式范围内没有已选文件"],
  [true, 3, null, "已选择 3 个文件"],
  [true, 3, 1_572_864, "已选择 3 个文件，共 1.5 MB"],
])("the selection reads (%s, %i, %s) as %s", (any, count, size, text) => {
  expect(selectionStatus(any, count, size)).toBe(text);
});

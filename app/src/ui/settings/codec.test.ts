// @vitest-environment node
import { expect, test } from "vitest";
import { codecBlock, codecNoticeOpen, codecRows } from "./codec";

const status = (
  canDecodeHeif: boolean,
  heifInstalled: boolean | null,
  hevcInstalled: boolean | null,
) => ({
  platform: "windows",
  canDecodeHeif,
  heifInstalled,
  hevcInstalled,
});

test.each([
  [status(true, null, null), "bothInstalled", false],
  [status(true, true, false), "rows", false],
  [status(false, null, null), "rows", true],
  [status(false, true, true), "bothInstalled", true],
  [{ ...status(false, null, null), platform: "android" }, "rows", false],
])("%j shows block %s; notice open: %s", (given, block, open) => {
  expect(codecBlock(given, false)).toBe(block);
  expect(codecNoticeOpen(given, false, false)).toBe(open);
});

test("an unknown installed flag falls back to whether HEIF decodes", () => {
  expect(codecRows(status(false, true, null))).toEqual([
    { component: "heif", installed: true },
    { component: "hevc", installed: false },
  ]);
});

test("the block checks while no status is known or a probe runs; the notice stays shut once closed", () => {
  expect(codecBlock(null, false)).toBe("checking");
  expect(codecBlock(status(true, true, true), true)).toBe("checking");
  expect(codecNoticeOpen(status(false, null, null), true, false)).toBe(false);
  expect(codecNoticeOpen(status(false, null, null), false, true)).toBe(false);
  expect(codecNoticeOpen(null, false, false)).toBe(false);
});

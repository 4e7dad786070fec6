import { describe, expect, test } from "vitest";
import {
  clickSelection,
  dayLabel,
  mergeEntries,
  parseCameraDay,
  passesFilter,
  sortEntries,
  splitDays,
} from "./model";
import { groupPhotos } from "../content/photo_groups";
import type { EntryRecord, PhotoGroup } from "../content/records";

const file = (path: string, contentClass: EntryRecord["contentClass"] = "Photo"): EntryRecord => ({
  path,
  contentClass,
  isDirectory: false,
  size: null,
  lastModified: null,
});
const folder = (path: string): EntryRecord => ({ ...file(path, "Other"), isDirectory: true });
const paths = (entries: readonly { path: string }[]) => entries.map((entry) => entry.path);

describe("ordering and grouping", () => {
  test("folders ascend naturally before files, which descend naturally", () => {
    const sorted = sortEntries([
      file("/d/IMG_9.JPG"),
      folder("/d/101CANON"),
      file("/d/IMG_10.JPG"),
      folder("/d/99CANON"),
      folder("/d/100CANON"),
    ]);
    expect(paths(sorted)).toEqual([
      "/d/99CANON",
      "/d/100CANON",
      "/d/101CANON",
      "/d/IMG_10.JPG",
      "/d/IMG_9.JPG",
    ]);
  });

  test("a page merged into a sorted listing lands where a sort would put it", () => {
    const held = sortEntries(
      ["/d/IMG_0300.JPG", "/d/IMG_0200.JPG", "/d/img_0200.cr3", "/d/IMG_0100.JPG"].map((path) =>
        file(path),
      ),
    );
    const pages = [
      [file("/d/IMG_0050.JPG"), file("/d/IMG_0099.JPG")],
      [file("/d/IMG_1000.JPG"), folder("/d/B"), file("/d/IMG_0250.JPG"), folder("/d/A")],
      [file("/d/IMG_0200.CR3"), file("/d/IMG_200.JPG")],
      [],
    ];
    for (const page of pages)
      expect(paths(mergeEntries(held, page))).toEqual(paths(sortEntries([...held, ...page])));
    expect(mergeEntries([], pages[1]!)).toEqual(sortEntries(pages[1]!));
  });

  test("files differing by extension form one photo, previewed from the best format", () => {
    const groups = groupPhotos(
      sortEntries([file("/d/IMG_0001.JPG"), file("/d/IMG_0001.CR3"), file("/d/IMG_0002.HIF")]),
    );
    expect(
      groups.map((group) => [group.key, group.previewSource.path, group.files.length]),
    ).toEqual([
      ["/d/IMG_0002", "/d/IMG_0002.HIF", 1],
      ["/d/IMG_0001", "/d/IMG_0001.JPG", 2],
    ]);
  });

  test.each([
    [["/d/IMG_0003.WAV", "/d/IMG_0003.CR3"], "/d/IMG_0003.CR3"],
    [["/d/MVI_0004.MP4"], "/d/MVI_0004.MP4"],
    [["/d/IMG_0005.HEIF", "/d/IMG_0005.CR3"], "/d/IMG_0005.HEIF"],
  ])("the preview source of %j is %s", (names, source) => {
    const entries = names.map((name) =>
      file(name, name.endsWith(".MP4") ? "Video" : name.endsWith(".WAV") ? "Audio" : "Photo"),
    );
    expect(groupPhotos(entries)[0]!.previewSource.path).toBe(source);
  });

  test("a dot-file is its own group and passes no format filter", () => {
    expect(groupPhotos([file("/d/.hidden")])[0]!.key).toBe("/d/.hidden");
    expect(passesFilter("/d/.hidden", "raw")).toBe(false);
    expect(passesFilter("/d/.hidden", "jpegHeif")).toBe(false);
    expect(passesFilter("/d/.hidden", "all")).toBe(true);
    expect(passesFilter("/d/IMG.cr2", "raw")).toBe(true);
    expect(passesFilter("/d/IMG.HEIC", "jpegHeif")).toBe(true);
    expect(passesFilter("/d/IMG.", "jpegHeif")).toBe(false);
  });
});

describe("day sections", () => {
  const groupsOf = (...names: string[]) => groupPhotos(names.map((name) => file(name)));

  test("days split by the camera's own date, runs of one day stay apart, unknown dates join", () => {
    const groups = groupsOf("/d/A.JPG", "/d/B.JPG", "/d/C.JPG", "/d/D.JPG", "/d/E.JPG");
    const dates = new Map<string, string | null>([
      ["/d/A.JPG", "Wed, 06 Mar 2024 10:00:00 GMT"],
      ["/d/B.JPG", null],
      ["/d/C.JPG", "Tue, 5 Mar 2024 23:59:59"],
      ["/d/D.JPG", "Wed, 6 Mar 2024 00:00:01"],
    ]);
    const split = splitDays(groups, dates);
    expect(split.asked).toBe(4);
    expect(split.total).toBe(5);
    expect(
      split.sections.map((section) => [section.anchor, section.photos.length, section.unknown]),
    ).toEqual([
      ["/d/A.JPG", 2, 1],
      ["/d/C.JPG", 1, 0],
      ["/d/D.JPG", 1, 0],
    ]);
  });

  test.each([
    ["Mon, 05 Jan 2026 08:07:00 GMT", { year: 2026, month: 1, day: 5 }],
    ["  Tue, 5 Mar 2024 23:59:59 ", { year: 2024, month: 3, day: 5 }],
    ["Sun, 31 Dec 2023 23:30:00 +0900", { year: 2023, month: 12, day: 31 }],
    ["Sun, 31 Dec 2023 23:30:00 -0500", { year: 2023, month: 12, day: 31 }],
    ["Sun, 31 Dec 2023 23:30:00 UTC+9", null],
    ["Sun, 31 Dec 2023 23:30", null],
    ["2023-12-31T23:30:00Z", null],
    ["Sun, 31 Foo 2023 23:30:00 GMT", null],
  ])("the camera's date %j is read as written", (text, day) => {
    expect(parseCameraDay(text)).toEqual(day);
  });

  test("a leading unknown date opens a section of its own", () => {
    const split = splitDays(groupsOf("/d/A.JPG"), new Map([["/d/A.JPG", null]]));
    expect(split.sections).toEqual([
      expect.objectContaining({ date: null, anchor: "/d/A.JPG", unknown: 1 }),
    ]);
  });

  test("labels are judged against the local calendar day", () => {
    const now = new Date(2024, 2, 6, 9, 30).getTime();
    const label = (date: string | null) => dayLabel(date, now);
    expect(label("Wed, 06 Mar 2024 00:00:01 GMT")).toEqual({ kind: "today" });
    expect(label("Tue, 5 Mar 2024 23:59:59")).toEqual({ kind: "yesterday" });
    expect(label("Mon, 6 Mar 2023 08:00:00")).toEqual({
      kind: "yearMonthDay",
      year: 2023,
      month: 3,
      day: 6,
    });
    expect(label("Thu, 1 Feb 2024 08:00:00")).toEqual({ kind: "monthDay", month: 2, day: 1 });
    expect(label("not a date")).toEqual({ kind: "unknown" });
    expect(label(null)).toEqual({ kind: "unknown" });
    expect(dayLabel("Thu, 29 Feb 2024 08:00:00", new Date(2024, 2, 1).getTime())).toEqual({
      kind: "yesterday",
    });
  });
});

describe("selection", () => {
  const groups: PhotoGroup[] = groupPhotos(
    sortEntries(
      ["/d/IMG_4.JPG", "/d/IMG_4.CR3", "/d/IMG_3.JPG", "/d/IMG_2.JPG", "/d/IMG_1.JPG"].map((p) =>
        file(p),
      ),
    ),
  );
  const none = { selected: [], anchor: null };

  test("a plain click adds a whole photo, a second click removes it", () => {
    const once = clickSelection(none, groups, "/d/IMG_4.CR3", {});
    expect(once).toEqual({ selected: ["/d/IMG_4.JPG", "/d/IMG_4.CR3"], anchor: "/d/IMG_4.JPG" });
    expect(clickSelection(once, groups, "/d/IMG_4.JPG", {}).selected).toEqual([]);
  });

  test("shift selects the range to the anchor in either direction; with meta it adds", () => {
    const anchored = clickSelection(none, groups, "/d/IMG_2.JPG", {});
    const upward = clickSelection(anchored, groups, "/d/IMG_4.JPG", { shift: true });
    expect(upward).toEqual({
      selected: ["/d/IMG_4.JPG", "/d/IMG_4.CR3", "/d/IMG_3.JPG", "/d/IMG_2.JPG"],
      anchor: "/d/IMG_2.JPG",
    });
    const withOne = { selected: ["/d/IMG_1.JPG"], anchor: "/d/IMG_3.JPG" };
    expect(
      clickSelection(withOne, groups, "/d/IMG_2.JPG", { shift: true, meta: true }).selected,
    ).toEqual(["/d/IMG_1.JPG", "/d/IMG_3.JPG", "/d/IMG_2.JPG"]);
    expect(clickSelection(withOne, groups, "/d/IMG_2.JPG", { shift: true }).selected).toEqual([
      "/d/IMG_3.JPG",
      "/d/IMG_2.JPG",
    ]);
  });

  test("shift without a usable anchor selects just the photo", () => {
    const stray = { selected: [], anchor: "/elsewhere/X.JPG" };
    expect(clickSelection(stray, groups, "/d/IMG_3.JPG", { shift: true })).toEqual({
      selected: ["/d/IMG_3.JPG"],
      anchor: "/d/IMG_3.JPG",
    });
  });
});

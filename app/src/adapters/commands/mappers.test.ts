import { describe, expect, test } from "vitest";
import { toCameraChanges, toDonateOptions, toEntry, toQuitRequest } from "./mappers";

describe("records", () => {
  test("a directory entry becomes class Other with its directory flag", () => {
    expect(
      toEntry({
        path: "/100CANON",
        mediaType: "Directory",
        isDirectory: true,
        size: null,
        lastModified: null,
      }),
    ).toEqual({
      path: "/100CANON",
      contentClass: "Other",
      isDirectory: true,
      size: null,
      lastModified: null,
    });
  });

  test("camera changes: nothing when unsupported, no battery field when none came", () => {
    expect(toCameraChanges({ supported: false })).toBeNull();
    const changes = toCameraChanges({
      supported: true,
      battery: null,
      storages: null,
      currentStorage: null,
      added: ["/a"],
      deleted: [],
      updated: [],
    });
    expect(changes).toEqual({ added: ["/a"], deleted: [], updated: [] });
    expect(changes).not.toHaveProperty("battery");
  });

  test.each([
    [{ runningJobs: 2.7, unfinishedFiles: -1 }, 2, 0],
    [{ runningJobs: 0, unfinishedFiles: 5 }, 0, 5],
    [0, 1, 0],
    [3, 3, 0],
    ["2", 1, 0],
    [null, 1, 0],
  ])(
    "quit payload %j gives %i running and %i unfinished",
    (payload, runningJobs, unfinishedFiles) => {
      expect(toQuitRequest(payload)).toEqual({ runningJobs, unfinishedFiles });
    },
  );

  test("donate options take only the known words", () => {
    expect(toDonateOptions({ share: "yes", save: "cloud" })).toEqual({ share: false, save: null });
    expect(toDonateOptions({ share: true, save: "photos" })).toEqual({
      share: true,
      save: "photos",
    });
  });
});

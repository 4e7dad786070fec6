import { describe, expect, test } from "vitest";
import type { BrowseView } from "../../domain/browse/content_manager";
import { feedWork, gridMetrics, sectionAt, type FeedFrame, type FeedWork } from "./feed_layout";

const view = (changes: Partial<BrowseView> = {}) =>
  ({
    items: [],
    directory: "/sd/100CANON",
    formatFilter: "all",
    days: { sections: [], complete: false },
    ...changes,
  }) as unknown as BrowseView;

const base: FeedFrame = {
  view: view(),
  skeleton: false,
  tileCount: 10,
  railCount: 2,
  drawn: null,
  footer: null,
};

const none: FeedWork = {
  measure: false,
  reportRows: false,
  measureGrids: false,
  watchTiles: false,
  measureSections: false,
  watchFooter: false,
  checkEnd: false,
};

describe("the work a drawn frame calls for", () => {
  test("the first frame after attaching measures everything", () => {
    expect(Object.values(feedWork(null, base)).every(Boolean)).toBe(true);
  });

  const days = base.view.days;
  const sections = [{ anchor: "/a" }] as unknown as BrowseView["days"]["sections"];
  test.each<[string, Partial<FeedFrame>, Partial<BrowseView>, Partial<FeedWork>]>([
    ["nothing changed", {}, {}, {}],
    [
      "a new listing",
      {},
      { items: [] },
      { reportRows: true, watchTiles: true, measureSections: true },
    ],
    [
      "more tiles",
      { tileCount: 11 },
      {},
      {
        reportRows: true,
        measureGrids: true,
        watchTiles: true,
        measureSections: true,
        checkEnd: true,
      },
    ],
    ["another day", {}, { days: { ...days, sections } }, { measureGrids: true, checkEnd: true }],
    ["the feed's end", {}, { days: { ...days, complete: true } }, { checkEnd: true }],
    [
      "another filter",
      {},
      { formatFilter: "raw" },
      { measureGrids: true, watchTiles: true, measureSections: true },
    ],
    ["other rows drawn", { drawn: {} as FeedFrame["drawn"] }, {}, { watchTiles: true }],
    ["the skeleton gone", { skeleton: true }, {}, { measure: true, measureGrids: true }],
    ["another rail", { railCount: 3 }, {}, { measureSections: true }],
    ["a new footer", { footer: {} as HTMLElement }, {}, { watchFooter: true }],
  ])("%s", (_, frame, viewChange, work) => {
    const next = { ...base, ...frame, view: { ...base.view, ...viewChange } };
    expect(feedWork(base, next)).toEqual({ ...none, ...work });
  });
});

test.each([
  [[], 300, 0],
  [
    [
      { index: 2, top: 0 },
      { index: 3, top: 500 },
    ],
    0,
    2,
  ],
  [
    [
      { index: 2, top: 100 },
      { index: 3, top: 500 },
    ],
    0,
    2,
  ],
  [
    [
      { index: 2, top: 0 },
      { index: 3, top: 500 },
    ],
    494,
    3,
  ],
  [
    [
      { index: 2, top: 0 },
      { index: 3, top: 500 },
    ],
    493,
    2,
  ],
])("with section tops %j the view at %i is in section %i", (tops, scrollTop, index) => {
  expect(sectionAt(tops, scrollTop, 6)).toBe(index);
});

test.each([
  [0, 1],
  [158, 1],
  [1000, 5],
  [1018, 6],
])("a feed %i px wide lays out %i columns with 4:3 pictures and a name below", (width, columns) => {
  const metrics = gridMetrics(width);
  expect(metrics.columns).toBe(columns);
  expect(metrics.rowHeight).toBeCloseTo((width / columns) * 0.75 + 30);
});

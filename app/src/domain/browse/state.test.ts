import { describe, expect, test } from "vitest";
import type { EntryRecord } from "../content/records";
import { browseReducer, initialBrowseState, type BrowseAction, type BrowseState } from "./state";

const file = (path: string): EntryRecord => ({
  path,
  contentClass: "Photo",
  isDirectory: false,
  size: 10,
  lastModified: null,
});
const listed = (paths: string[], complete = true): BrowseAction => ({
  type: "listingSucceeded",
  items: paths.map(file),
  observedAt: 1,
  complete,
  keepFirstPreviews: true,
});
const run = (state: BrowseState, ...actions: BrowseAction[]) =>
  actions.reduce(browseReducer, state);
const inSession = () => run(initialBrowseState("/d"), { type: "sessionEstablished" });

describe("listings", () => {
  test("a photo keeps its date when the file it was dated by leaves and a sibling stays", () => {
    const state = run(
      inSession(),
      listed(["/d/IMG_1.JPG", "/d/IMG_1.CR3"]),
      {
        type: "datesLoaded",
        entries: [{ path: "/d/IMG_1.JPG", lastModified: "Wed, 6 Mar 2024 10:00:00" }],
      },
      { type: "clickPreview", path: "/d/IMG_1.JPG", meta: false, shift: false },
      listed(["/d/IMG_1.CR3"]),
    );
    expect([...state.dates]).toEqual([["/d/IMG_1.CR3", "Wed, 6 Mar 2024 10:00:00"]]);
    expect(state.selection).toEqual({ selected: ["/d/IMG_1.CR3"], anchor: null });
  });

  test("a partial listing keeps what it has not seen yet; a complete one drops it", () => {
    const base = run(inSession(), listed(["/d/A.JPG", "/d/B.JPG"]), {
      type: "sizesLoaded",
      entries: [{ path: "/d/A.JPG", size: 5 }],
    });
    expect(run(base, listed(["/d/B.JPG"], false)).sizes.get("/d/A.JPG")).toBe(5);
    expect(run(base, listed(["/d/B.JPG"])).sizes.has("/d/A.JPG")).toBe(false);
  });

  test("the listing epoch grows only when a shown path goes away", () => {
    const base = run(inSession(), listed(["/d/A.JPG"]));
    expect(run(base, listed(["/d/A.JPG", "/d/B.JPG"])).listingEpoch).toBe(base.listingEpoch);
    expect(run(base, listed(["/d/B.JPG"])).listingEpoch).toBe(base.listingEpoch + 1);
    expect(run(base, { type: "sessionLost" }).listingEpoch).toBe(base.listingEpoch + 1);
  });

  test("an unchanged listing keeps its items and only takes the new time", () => {
    const base = run(inSession(), listed(["/d/A.JPG"]));
    const again = run(base, { ...listed(["/d/A.JPG"]), observedAt: 9 } as BrowseAction);
    expect(again.listing).toEqual({
      kind: "ready",
      items: (base.listing as { items: EntryRecord[] }).items,
      observedAt: 9,
    });
  });
});

// What the browse screen reads from the content manager: one value, new after every change, and
// the phase of the screen derived from the state.
import type { CardRecord, EntryRecord, PhotoGroup } from "../content/records";
import type { DeleteTask } from "../export/delete_task";
import type { FullPreview, PreviewState } from "../content/previews_port";
import type { DaySection, FormatFilter } from "./model";
import type { RevealState } from "./reveal";
import type { BrowseState } from "./state";

export type BrowsePhase =
  | { kind: "noSession" }
  | { kind: "entering" }
  | { kind: "reloading" }
  | { kind: "unavailable"; reason: "storageMissing" | "listFailed"; message: string }
  | { kind: "empty"; reason: "noStorages" | "noContents" }
  | { kind: "preparing" }
  | { kind: "browsing"; count: number };

export interface ShownDays {
  sections: DaySection[];
  complete: boolean;
}

export interface BrowseView {
  phase: BrowsePhase;
  items: readonly EntryRecord[];
  photos: readonly PhotoGroup[];
  days: ShownDays;
  currentDate: number;
  directory: string | null;
  storages: readonly CardRecord[];
  formatFilter: FormatFilter;
  selected: readonly string[];
  exportSelection: readonly string[];
  selectedCount: number;
  selectedSize: number | null;
  previews: ReadonlyMap<string, PreviewState>;
  previewsPaused: "budget" | null;
  paused: boolean;
  deleteTask: DeleteTask;
  isDeleting: boolean;
  listRefreshed: boolean;
  listingComplete: boolean;
  fullPreview: FullPreview | null;
  reveal: RevealState;
}

export function phaseOf(state: BrowseState): BrowsePhase {
  const { listing } = state;
  if (!state.hasSession) return { kind: "noSession" };
  if (listing.kind === "idle" || (listing.kind === "loading" && !listing.previous))
    return { kind: "entering" };
  if (listing.kind === "loading") return { kind: "reloading" };
  if (listing.kind === "failed")
    return { kind: "unavailable", reason: listing.reason, message: listing.message };
  if (state.directory === null && state.storages.length === 0)
    return { kind: "empty", reason: "noStorages" };
  if (listing.items.length === 0) return { kind: "empty", reason: "noContents" };
  if (!state.firstPreviewsSettled) return { kind: "preparing" };
  return { kind: "browsing", count: listing.items.length };
}

/** The sum of the sizes of `paths` when every one is known; none for no paths. */
export function sizeOf(
  paths: readonly string[],
  sizes: ReadonlyMap<string, number>,
): number | null {
  if (paths.length === 0) return null;
  let total = 0;
  for (const path of paths) {
    const size = sizes.get(path);
    if (size === undefined) return null;
    total += size;
  }
  return total;
}

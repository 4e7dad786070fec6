// The content manager's pure rules: ordering a listing, splitting the photos into day sections by the camera's clock, the format filter and the selection.
import { strictExtension } from "../content/paths";
import type { EntryRecord, PhotoGroup } from "../content/records";

export interface DaySection {
  /** The camera's date text of the section's first photo, or null. */
  date: string | null;
  /** The preview source path of its first photo. */
  anchor: string;
  photos: PhotoGroup[];
  /** How many of its photos have a null date. */
  unknown: number;
}

export interface DaySplit {
  sections: DaySection[];
  /** How many leading photos have an entry in the dates map. */
  asked: number;
  total: number;
}

export type FormatFilter = "all" | "raw" | "jpegHeif";

export interface Selection {
  selected: string[];
  anchor: string | null;
}

// Digit runs by value, letters without case or accents; ties fall back to code units below.
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

function byCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function compareEntries(a: EntryRecord, b: EntryRecord): number {
  if (a.isDirectory !== b.isDirectory) return a.isDirectory ? -1 : 1;
  const natural = collator.compare(a.path, b.path);
  if (natural !== 0) return a.isDirectory ? natural : -natural;
  return byCodeUnits(a.path, b.path);
}

/** Folders first in ascending natural order, then files newest-name first. */
export function sortEntries(items: readonly EntryRecord[]): EntryRecord[] {
  return [...items].sort(compareEntries);
}

/**
 * `sorted` with `more` put in their places; none of `more` may share a path with `sorted`. Each
 * place is found by halving, so a page added to a folder of thousands costs few comparisons.
 */
export function mergeEntries(
  sorted: readonly EntryRecord[],
  more: readonly EntryRecord[],
): EntryRecord[] {
  const merged: EntryRecord[] = [];
  let from = 0;
  for (const entry of sortEntries(more)) {
    let low = from;
    let high = sorted.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (compareEntries(sorted[middle]!, entry) < 0) low = middle + 1;
      else high = middle;
    }
    while (from < low) merged.push(sorted[from++]!);
    merged.push(entry);
  }
  while (from < sorted.length) merged.push(sorted[from++]!);
  return merged;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
// Cameras end a file's date with "GMT"; one that writes its clock's offset instead ("+0900") is
// read the same way, the fields as written.
const DATE_TEXT =
  /^[A-Za-z]{3}, (\d{1,2}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\d{4}) (\d{2}):(\d{2}):(\d{2})( GMT| [+-]\d{4})?$/;

export interface CameraDay {
  year: number;
  month: number;
  day: number;
}

/** The camera's wall-clock day of a last-modified text, taken as written; null when it does not parse. */
export function parseCameraDay(text: string): CameraDay | null {
  const match = DATE_TEXT.exec(text.trim());
  if (!match) return null;
  return { year: Number(match[3]), month: MONTHS.indexOf(match[2]!) + 1, day: Number(match[1]) };
}

function dayKey(text: string): string {
  const day = parseCameraDay(text);
  if (!day) return text;
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${day.year}-${pad(day.month)}-${pad(day.day)}`;
}

export function splitDays(
  groups: readonly PhotoGroup[],
  dates: ReadonlyMap<string, string | null>,
): DaySplit {
  const sections: DaySection[] = [];
  let current: DaySection | null = null;
  let currentKey: string | null = null;
  let asked = 0;
  for (const group of groups) {
    const path = group.previewSource.path;
    if (!dates.has(path)) break;
    asked += 1;
    const date = dates.get(path) ?? null;
    if (date === null) {
      if (!current) {
        current = { date: null, anchor: path, photos: [], unknown: 0 };
        currentKey = null;
        sections.push(current);
      }
      current.photos.push(group);
      current.unknown += 1;
      continue;
    }
    const key = dayKey(date);
    if (current && currentKey === key) {
      current.photos.push(group);
      continue;
    }
    current = { date, anchor: path, photos: [group], unknown: 0 };
    currentKey = key;
    sections.push(current);
  }
  return { sections, asked, total: groups.length };
}

export type DayLabel =
  | { kind: "unknown" }
  | { kind: "today" }
  | { kind: "yesterday" }
  | { kind: "monthDay"; month: number; day: number }
  | { kind: "yearMonthDay"; year: number; month: number; day: number };

/** The day label of a section's date, judged against the local calendar day of `now`. */
export function dayLabel(date: string | null, now: number): DayLabel {
  const day = date === null ? null : parseCameraDay(date);
  if (!day) return { kind: "unknown" };
  const today = new Date(now);
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  const same = (other: Date) =>
    other.getFullYear() === day.year &&
    other.getMonth() + 1 === day.month &&
    other.getDate() === day.day;
  if (same(today)) return { kind: "today" };
  if (same(yesterday)) return { kind: "yesterday" };
  if (day.year === today.getFullYear()) return { kind: "monthDay", month: day.month, day: day.day };
  return { kind: "yearMonthDay", ...day };
}

const RAW = new Set(["CR3", "CR2", "CRW"]);
const JPEG_HEIF = new Set(["JPG", "JPEG", "HIF", "HEIC", "HEIF", "HDR"]);

export function passesFilter(path: string, filter: FormatFilter): boolean {
  if (filter === "all") return true;
  const extension = strictExtension(path);
  if (extension === null) return false;
  return (filter === "raw" ? RAW : JPEG_HEIF).has(extension);
}

export function groupPasses(group: PhotoGroup, filter: FormatFilter): boolean {
  return group.files.some((file) => passesFilter(file.path, filter));
}

function addMissing(selected: readonly string[], paths: readonly string[]): string[] {
  const held = new Set(selected);
  const next = [...selected];
  for (const path of paths) {
    if (held.has(path)) continue;
    held.add(path);
    next.push(path);
  }
  return next;
}

/** A click on a tile's pick box; answers the same value when nothing changes. */
export function clickSelection(
  selection: Selection,
  groups: readonly PhotoGroup[],
  path: string,
  modifiers: { meta?: boolean; shift?: boolean },
): Selection {
  const index = groups.findIndex((group) => group.files.some((file) => file.path === path));
  if (index < 0) return selection;
  const group = groups[index]!;
  const files = group.files.map((file) => file.path);
  const first = files[0]!;
  if (!modifiers.shift) {
    const held = new Set(selection.selected);
    const allSelected = files.every((file) => held.has(file));
    const selected = allSelected
      ? selection.selected.filter((file) => !files.includes(file))
      : addMissing(selection.selected, files);
    return { selected, anchor: first };
  }
  const anchorIndex =
    selection.anchor === null
      ? -1
      : groups.findIndex((candidate) =>
          candidate.files.some((file) => file.path === selection.anchor),
        );
  if (anchorIndex < 0) return { selected: files, anchor: first };
  const [from, to] = anchorIndex <= index ? [anchorIndex, index] : [index, anchorIndex];
  const range = groups.slice(from, to + 1).flatMap((each) => each.files.map((file) => file.path));
  return {
    selected: modifiers.meta ? addMissing(selection.selected, range) : range,
    anchor: selection.anchor,
  };
}

/** The day pick box: `paths` are kept only when they are files of the current items. */
export function selectManyPaths(
  selection: Selection,
  items: readonly EntryRecord[],
  paths: readonly string[],
  on: boolean,
): Selection {
  const files = new Set(items.filter((item) => !item.isDirectory).map((item) => item.path));
  const kept = paths.filter((path) => files.has(path));
  if (kept.length === 0) return selection;
  if (on) return { selected: addMissing(selection.selected, kept), anchor: kept[0]! };
  const removed = new Set(kept);
  return {
    selected: selection.selected.filter((path) => !removed.has(path)),
    anchor: selection.anchor,
  };
}

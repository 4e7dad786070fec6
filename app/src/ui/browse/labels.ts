// Texts the browse screen composes from the table.
import { dayLabel } from "../../domain/browse/model";
import { baseName, stem, strictExtension } from "../../domain/content/paths";
import { fill, texts } from "../../domain/texts";

export function dayLabelText(date: string | null, now: number): string {
  const label = dayLabel(date, now);
  switch (label.kind) {
    case "unknown":
      return texts.day.unknown;
    case "today":
      return texts.day.today;
    case "yesterday":
      return texts.day.yesterday;
    case "monthDay":
      return fill(texts.day.monthDay, label);
    case "yearMonthDay":
      return fill(texts.day.yearMonthDay, label);
  }
}

/** A tile's name: the file name without extension. */
export const tileName = (path: string) => stem(baseName(path));

/** The format tag of a file: its upper-cased extension, or the path when it has none. */
export const formatTagText = (path: string) => strictExtension(path) ?? path;

export function formatTagLabel(path: string, contentClass: string): string {
  return fill(texts.browse.formatTag, {
    ext: formatTagText(path),
    type: texts.browse.mediaType[contentClass] ?? texts.browse.mediaType.Other,
  });
}

// Grouping a listing into photos: the files that share a folder and a name without extension are
// one photo, shown by its preview source.
import { groupExtension, groupKeyOf } from "./paths";
import type { EntryRecord, PhotoGroup } from "./records";

const SOURCE_PREFERENCE = ["JPG", "JPEG", "HIF", "HEIF", "CR3"];

function pickPreviewSource(files: EntryRecord[]): EntryRecord {
  for (const extension of SOURCE_PREFERENCE) {
    const found = files.find((file) => groupExtension(file.path) === extension);
    if (found) return found;
  }
  return files.find((file) => file.contentClass === "Photo") ?? files[0]!;
}

/** Groups in the order their key first occurs in the sorted listing; folders never join. */
export function groupPhotos(items: readonly EntryRecord[]): PhotoGroup[] {
  const byKey = new Map<string, EntryRecord[]>();
  for (const item of items) {
    if (item.isDirectory) continue;
    const key = groupKeyOf(item.path);
    const files = byKey.get(key);
    if (files) files.push(item);
    else byKey.set(key, [item]);
  }
  return [...byKey].map(([key, files]) => ({
    key,
    files,
    previewSource: pickPreviewSource(files),
  }));
}

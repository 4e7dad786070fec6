// What a camera event poll means for browsing: the files it names are forgotten in the caches,
// the folders it touches lose their cached listings, and the folder shown is listed again when it
// is one of them.
import type { BrowseContext } from "./browse_context";
import type { FolderLoader } from "./folder_loader";
import { looksLikeFile, parentOf } from "../content/paths";

export interface EventChanges {
  added: readonly string[];
  deleted: readonly string[];
  updated: readonly string[];
}

/** The folders the changes touch, the files to forget and the folders that went away. */
export function changedPlaces({ added, deleted, updated }: EventChanges) {
  const affected = new Set<string>();
  const forget = new Set<string>();
  const deletedFolders: string[] = [];
  const touch = (raw: string, isDeleted: boolean) => {
    const path = raw.length > 1 && raw.endsWith("/") ? raw.slice(0, -1) : raw;
    if (looksLikeFile(path)) {
      forget.add(path);
    } else if (path) {
      affected.add(path);
      if (isDeleted) deletedFolders.push(path);
    }
    const parent = parentOf(path);
    if (parent) affected.add(parent);
  };
  for (const path of [...added, ...updated]) touch(path, false);
  for (const path of deleted) touch(path, true);
  return { affected, forget, deletedFolders };
}

export function applyEventChanges(
  context: BrowseContext,
  loader: FolderLoader,
  changes: EventChanges,
): void {
  const { affected, forget, deletedFolders } = changedPlaces(changes);
  const { caches } = context;
  for (const folder of affected) caches.listings.drop(context.camera(), folder);
  for (const path of forget) caches.forgetPath(path);
  for (const folder of deletedFolders) caches.forgetUnder(folder);
  const shown = context.state().directory;
  if (shown !== null && affected.has(shown)) void loader.load(shown, { paged: false });
}

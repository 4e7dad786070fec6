// Which storage card a folder lies on, and whether a card the camera reports is the one it
// reported before.
import type { StorageRecord } from "../../adapters/commands";

/** The longest storage whose path holds the folder; none for the root or a folder on none. */
export function cardOf(
  storages: readonly StorageRecord[],
  folder: string | null,
): StorageRecord | null {
  if (folder === null) return null;
  let card: StorageRecord | null = null;
  for (const candidate of storages) {
    const holds = folder === candidate.path || folder.startsWith(`${candidate.path}/`);
    if (holds && (!card || candidate.path.length > card.path.length)) card = candidate;
  }
  return card;
}

/**
 * Whether two reports are of the same card: the camera names a card by its slot, so a card put
 * in its place is told apart only by its capacity. Two unknown cards count as the same.
 */
export function sameCard(a: StorageRecord | null, b: StorageRecord | null): boolean {
  if (a === null || b === null) return a === b;
  return a.name === b.name && a.path === b.path && a.maxSize === b.maxSize;
}

// Which storage card a folder lies on, and whether a card the camera reports is the one it
// reported before. The camera names a card only by its slot, so another card put in its place is
// told apart by what it reports of itself: its capacity, and then its free space.
import type { CardRecord } from "../content/records";

/** The longest storage whose path holds the folder; none for the root or a folder on none. */
export function cardOf(storages: readonly CardRecord[], folder: string | null): CardRecord | null {
  if (folder === null) return null;
  let card: CardRecord | null = null;
  for (const candidate of storages) {
    const holds = folder === candidate.path || folder.startsWith(`${candidate.path}/`);
    if (holds && (!card || candidate.path.length > card.path.length)) card = candidate;
  }
  return card;
}

/**
 * Whether two reports may be of the same card: the same slot and capacity. Two unknown cards
 * count as the same.
 */
export function sameCard(a: CardRecord | null, b: CardRecord | null): boolean {
  if (a === null || b === null) return a === b;
  return a.name === b.name && a.path === b.path && a.maxSize === b.maxSize;
}

/**
 * Whether two reports show the same card with the same free space, which another card of the same
 * capacity would hardly have. A card or free space not known is not shown to be the same.
 */
export function sameFill(a: CardRecord | null, b: CardRecord | null): boolean {
  return (
    a !== null &&
    b !== null &&
    sameCard(a, b) &&
    typeof a.spaceSize === "number" &&
    a.spaceSize === b.spaceSize
  );
}

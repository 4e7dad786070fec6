// How the device screen words a storage card: capacity and file count on one line, and the share
// of the card in use.
import type { StorageRecord } from "../../adapters/commands";
import { fill, texts } from "../texts";

const GIB = 1_073_741_824;

const known = (value: number | null | undefined): value is number =>
  typeof value === "number" && Number.isFinite(value);

type StorageFigures = Pick<StorageRecord, "maxSize" | "spaceSize" | "contentsNumber">;

/**
 * The one name of a card on every screen, by its place in the camera's list (1-based): the camera's
 * own names ("sd") are not meant for people.
 */
export const storageName = (number: number) => fill(texts.device.storageLabel, { n: number });

/** The name of the storage at `path`, or null when the camera does not list it. */
export function storageNameOf(
  storages: readonly Pick<StorageRecord, "path">[],
  path: string,
): string | null {
  const at = storages.findIndex((storage) => storage.path === path);
  return at < 0 ? null : storageName(at + 1);
}

export const storageLine = (storage: StorageFigures) => storageLineParts(storage).join(" · ");

/** The parts of the line, which a narrow screen may put on lines of their own. */
export function storageLineParts(storage: StorageFigures): string[] {
  const { maxSize, spaceSize, contentsNumber } = storage;
  const capacity =
    known(spaceSize) && known(maxSize)
      ? fill(texts.device.capacityPair, {
          space: (spaceSize / GIB).toFixed(2),
          max: (maxSize / GIB).toFixed(2),
        })
      : null;
  const count = known(contentsNumber) ? `${contentsNumber} ${texts.device.files}` : null;
  if (capacity === null && count === null) return [texts.device.storageUnavailable];
  return [capacity ?? texts.browse.unavailable, count ?? texts.device.storageUnavailable];
}

/** The filled share of the usage bar, a whole percentage within 0 to 100. */
export function usagePercent(storage: Pick<StorageRecord, "maxSize" | "spaceSize">): number {
  const { maxSize, spaceSize } = storage;
  if (!known(maxSize) || !known(spaceSize) || maxSize <= 0) return 0;
  return wholePercent((maxSize - spaceSize) / maxSize);
}

/** A share (0 to 1) as a rounded whole percentage held within 0 to 100. */
export function wholePercent(share: number): number {
  return Math.min(100, Math.max(0, Math.round(share * 100)));
}

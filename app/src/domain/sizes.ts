import { texts } from "./texts";

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

/** A byte count for people; an unknown size (null, undefined, not finite) reads as unavailable. */
export function formatBytes(bytes: number | null | undefined): string {
  if (bytes == null || !Number.isFinite(bytes)) return texts.browse.unavailable;
  if (bytes < KIB) return `${bytes} ${texts.units.bytes}`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  if (bytes < GIB) return `${(bytes / MIB).toFixed(1)} MB`;
  return `${(bytes / GIB).toFixed(2)} GB`;
}

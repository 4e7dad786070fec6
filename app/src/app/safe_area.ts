// The window's safe-area insets, from its outer and inner rectangles. The page pads its header,
// rail, content and toasts by them; without usable values the style sheet falls back to the web
// view's own insets.
import type { Position, Size } from "../adapters/shell";

export interface Insets {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export interface WindowGeometry {
  scale: number;
  outerPosition: Position;
  innerPosition: Position;
  outerSize: Size;
  innerSize: Size;
}

const round = (value: number) => Math.round(Math.max(0, value) * 100) / 100;

/** Null when any value is unusable, an inset is below -1 or larger than half the window. */
export function computeInsets(geometry: WindowGeometry): Insets | null {
  const { scale, outerPosition, innerPosition, outerSize, innerSize } = geometry;
  const outerWidth = outerSize.width / scale;
  const outerHeight = outerSize.height / scale;
  const top = (innerPosition.y - outerPosition.y) / scale;
  const left = (innerPosition.x - outerPosition.x) / scale;
  const right = outerWidth - innerSize.width / scale - left;
  const bottom = outerHeight - innerSize.height / scale - top;
  const values = [top, right, bottom, left, outerWidth, outerHeight];
  if (!values.every(Number.isFinite)) return null;
  if ([top, right, bottom, left].some((inset) => inset < -1)) return null;
  if (top > outerHeight / 2 || bottom > outerHeight / 2) return null;
  if (left > outerWidth / 2 || right > outerWidth / 2) return null;
  return { top: round(top), right: round(right), bottom: round(bottom), left: round(left) };
}

const variables = ["top", "right", "bottom", "left"] as const;

export function applyInsets(insets: Insets | null, root: HTMLElement = document.documentElement) {
  for (const side of variables) {
    if (insets) root.style.setProperty(`--safe-${side}`, `${insets[side]}px`);
    else root.style.removeProperty(`--safe-${side}`);
  }
}

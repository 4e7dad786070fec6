// Which rows of each day's grid the feed draws: those within a screen of the view, in steps of a
// few rows so that scrolling redraws the feed now and then rather than every frame. A day's rows
// outside them are kept as room, so the feed's height and every tile's place stay as they were.
import type { BrowseView } from "../../domain/browse/content_manager";
import { groupPasses } from "../../domain/browse/model";

export interface GridGeometry {
  columns: number;
  /** A row's height and the gap below it. */
  pitch: number;
  gap: number;
}

export interface DrawnRows {
  geometry: GridGeometry;
  /** By section anchor: rows [first, last) are drawn. */
  sections: ReadonlyMap<string, { first: number; last: number }>;
}

/** A day that has just come is drawn from its top until its rows are placed. */
export const NEW_DAY_ROWS = { first: 0, last: 8 };

/** Rows are drawn and dropped in steps of this many. */
const ROW_STEP = 8;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The grids' geometry as a drawn tile shows it, or null when no tile is drawn. */
function geometryOf(screen: HTMLElement): GridGeometry | null {
  const tile = screen.querySelector<HTMLElement>("[data-section-grid] > .photo-tile");
  const grid = tile?.parentElement;
  if (!grid || !tile) return null;
  const style = getComputedStyle(grid);
  const columns = style.gridTemplateColumns.split(" ").filter(Boolean).length;
  const gap = parseFloat(style.rowGap) || 0;
  // The row's own height, fractions included: rounded, the room kept would drift from the rows.
  const height = tile.getBoundingClientRect().height;
  return columns > 0 && height > 0 ? { columns, pitch: height + gap, gap } : null;
}

/** Where each day's grid lies in the scrolled content, measured while the content is still. */
export interface GridLayout {
  geometry: GridGeometry;
  grids: { anchor: string; top: number; count: number }[];
}

/**
 * The grids' places and geometry; the geometry is the last one's when a jump has left no tile
 * drawn. Null before any tile could be measured.
 */
export function measureGrids(
  screen: HTMLElement,
  scroller: HTMLElement,
  last: GridGeometry | null,
): GridLayout | null {
  const measured = geometryOf(screen);
  // The same geometry stays the same value, so that days whose rows did not move are not redrawn.
  const geometry =
    measured && !(last && sameGeometry(last, measured)) ? measured : (last ?? measured);
  if (!geometry) return null;
  const base = scroller.getBoundingClientRect().top - scroller.scrollTop;
  const grids = [...screen.querySelectorAll<HTMLElement>("[data-section-grid]")].map((grid) => ({
    anchor: grid.dataset.sectionGrid!,
    top: grid.getBoundingClientRect().top - base,
    count: Number(grid.dataset.count),
  }));
  return { geometry, grids };
}

/** The rows of each day's grid within a screen above or below the view at `scrollTop`. */
export function rowsNear(layout: GridLayout, scrollTop: number, height: number): DrawnRows {
  const { columns, pitch } = layout.geometry;
  const top = scrollTop - height;
  const bottom = scrollTop + 2 * height;
  const sections = new Map<string, { first: number; last: number }>();
  for (const grid of layout.grids) {
    const rows = Math.ceil(grid.count / columns);
    const first = clamp(Math.floor((top - grid.top) / pitch / ROW_STEP) * ROW_STEP, 0, rows);
    const last = clamp(Math.ceil((bottom - grid.top) / pitch / ROW_STEP) * ROW_STEP, first, rows);
    sections.set(grid.anchor, { first, last });
  }
  return { geometry: layout.geometry, sections };
}

const sameGeometry = (a: GridGeometry, b: GridGeometry) =>
  a.columns === b.columns && a.pitch === b.pitch && a.gap === b.gap;

export function sameDrawnRows(a: DrawnRows | null, b: DrawnRows): boolean {
  if (!a || a.sections.size !== b.sections.size || a.geometry !== b.geometry) return false;
  for (const [anchor, rows] of b.sections) {
    const other = a.sections.get(anchor);
    if (other?.first !== rows.first || other.last !== rows.last) return false;
  }
  return true;
}

/** The tile paths of the feed in the order it shows them: folders, then each day's photos. */
export function feedTilePaths(view: BrowseView): string[] {
  const paths = view.items.filter((item) => item.isDirectory).map((item) => item.path);
  for (const section of view.days.sections) {
    for (const group of section.photos) {
      if (groupPasses(group, view.formatFilter)) paths.push(group.previewSource.path);
    }
  }
  return paths;
}

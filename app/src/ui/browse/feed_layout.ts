// The day feed's layout: it measures the feed in its scroll area, decides which rows of each day
// are drawn, tells the previews and the walk which tiles are in view and where the view stands,
// and finds the current day and the feed's end as the view moves. The browse screen attaches it
// to its elements while shown and hands it what each render drew; the layout compares that with
// what it last saw and measures only what the change can have moved.
//
// A hidden screen has no size, so a detached layout measures nothing; attached again, it measures
// everything once, as the view may have changed size meanwhile.
import type { BrowseView } from "../../domain/browse/content_manager";
import type { ViewRows } from "../../domain/preview/memory_cache";
import { SCROLL_HOLD_MS } from "../../domain/timing";
import {
  feedTilePaths,
  measureGrids,
  rowsNear,
  sameDrawnRows,
  type DrawnRows,
  type GridLayout,
} from "./drawn_rows";
import { TileWatcher } from "./tile_watcher";

/** What the layout tells the rest of the page. */
export interface FeedLayoutPorts {
  /** How many tiles make a screenful, so that the feed reveals enough to fill the view. */
  setScreenful(tiles: number): void;
  /** Holds the loading of dates while the user scrolls. */
  holdDayLoads(hold: boolean): void;
  /** The view is at the end of the feed. */
  endReached(): void;
  /** The paths of the tiles in view, or null when that cannot be known. */
  setInView(visible: ReadonlySet<string> | null): void;
  /** The tiles whose pictures memory keeps first. */
  setPinned(paths: readonly string[]): void;
  setViewRows(rows: ViewRows | null): void;
  setCurrentRow(row: number): void;
  /** The rows to draw changed. */
  drawRows(rows: DrawnRows): void;
  /** The `data-section-index` of the section at the top of the view. */
  setCurrentSection(index: number): void;
}

export interface FeedElements {
  /** The browse screen; the scroll area is its nearest scrolling ancestor, else itself. */
  screen: HTMLElement;
  /** The sticky bar, which covers the top of the scroll area. */
  bar: HTMLElement | null;
  /** The feed, whose width lays out the grids. */
  feed: HTMLElement | null;
}

/** What one render of the screen drew. */
export interface FeedFrame {
  view: BrowseView;
  /** The skeleton stands in for the feed. */
  skeleton: boolean;
  /** Folder and photo tiles drawn or kept room for. */
  tileCount: number;
  /** Entries of the timeline rail. */
  railCount: number;
  drawn: DrawnRows | null;
  /** The footer at the feed's end, when there is one. */
  footer: HTMLElement | null;
}

/** The work a new frame calls for, against the frame seen before (null: none seen). */
export interface FeedWork {
  /** The view's size and the grids' columns. */
  measure: boolean;
  /** The rows of each tile, for memory. */
  reportRows: boolean;
  /** Where the grids lie, after the next frame has placed them. */
  measureGrids: boolean;
  /** Which drawn tiles are watched for the view. */
  watchTiles: boolean;
  /** Where the sections begin, for the rail. */
  measureSections: boolean;
  /** The footer to watch for the feed's end. */
  watchFooter: boolean;
  /** Whether the view already stands at the feed's end. */
  checkEnd: boolean;
}

export function feedWork(last: FeedFrame | null, next: FeedFrame): FeedWork {
  if (!last) {
    return {
      measure: true,
      reportRows: true,
      measureGrids: true,
      watchTiles: true,
      measureSections: true,
      watchFooter: true,
      checkEnd: true,
    };
  }
  const { view } = next;
  const items = view.items !== last.view.items;
  const tiles = next.tileCount !== last.tileCount;
  const filter = view.formatFilter !== last.view.formatFilter;
  const skeleton = next.skeleton !== last.skeleton;
  return {
    measure: skeleton,
    reportRows: items || tiles,
    measureGrids: view.days.sections !== last.view.days.sections || filter || tiles || skeleton,
    watchTiles: items || tiles || filter || next.drawn !== last.drawn,
    measureSections: next.railCount !== last.railCount || items || filter || tiles,
    watchFooter: next.footer !== last.footer,
    checkEnd:
      view.days.sections.length !== last.view.days.sections.length ||
      view.days.complete !== last.view.days.complete ||
      tiles,
  };
}

/** Columns and row height of the grids for a feed `width` wide, as the grid's CSS lays them. */
export function gridMetrics(width: number): { columns: number; rowHeight: number } {
  const columns = Math.max(1, Math.floor((width + 12) / 170));
  return { columns, rowHeight: (width / columns) * (3 / 4) + 30 };
}

/** The section whose top the view at `scrollTop` has passed last; the first one before any. */
export function sectionAt(
  tops: readonly { index: number; top: number }[],
  scrollTop: number,
  slack: number,
): number {
  let current = tops[0]?.index ?? 0;
  for (const { index, top } of tops) if (top <= scrollTop + slack) current = index;
  return current;
}

const SECTION_TOP_SLACK = 6;

/** The content area that scrolls the feed: the nearest scrolling ancestor, else the screen. */
function scrollerOf(element: HTMLElement): HTMLElement {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const overflow = getComputedStyle(parent).overflowY;
    if (overflow === "auto" || overflow === "scroll") return parent;
  }
  return element;
}

export const atEnd = (scroller: HTMLElement, slack: number) =>
  scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - slack;

interface Attached {
  elements: FeedElements;
  scroller: HTMLElement;
  watcher: TileWatcher;
  /** Ends the observers and listeners of this attachment. */
  release: () => void;
  /** The frame measured against; null until the first one after attaching. */
  last: FeedFrame | null;
  footerObserver: IntersectionObserver | null;
  gridsFrame: number;
}

export class FeedLayout {
  private attached: Attached | null = null;
  /** The last frame seen, attached or not: a folder changed while hidden still opens at the top. */
  private lastFrame: FeedFrame | null = null;
  private metrics = { columns: 1, rowHeight: 0, height: 0 };
  private grids: GridLayout | null = null;
  private drawn: DrawnRows | null = null;
  /** The drawn sections, in order: a section with no photo under the filter is not drawn. */
  private sectionTops: { index: number; top: number }[] = [];

  constructor(private readonly ports: FeedLayoutPorts) {}

  /** Where the section `index` begins in the scroll area, as last measured. */
  sectionTop(index: number): number | undefined {
    return this.sectionTops.find((section) => section.index === index)?.top;
  }

  /** The scroll area, while attached. */
  get scroller(): HTMLElement | null {
    return this.attached?.scroller ?? null;
  }

  /** Whether the attached view stands within `slack` pixels of the feed's end. */
  atEnd(slack: number): boolean {
    return this.attached !== null && atEnd(this.attached.scroller, slack);
  }

  attach(elements: FeedElements): () => void {
    this.detach();
    const scroller = scrollerOf(elements.screen);
    const root = scroller === elements.screen ? null : scroller;
    const watcher = new TileWatcher((visible, drawnPaths) => {
      this.ports.setPinned(visible ? [...visible] : drawnPaths);
      this.ports.setInView(visible);
    }, root);

    let frame = 0;
    let holdTimer: ReturnType<typeof setTimeout> | null = null;
    const onScroll = () => {
      this.ports.holdDayLoads(true);
      if (holdTimer) clearTimeout(holdTimer);
      holdTimer = setTimeout(() => {
        holdTimer = null;
        this.ports.holdDayLoads(false);
      }, SCROLL_HOLD_MS);
      if (atEnd(scroller, 1)) this.ports.endReached();
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        this.scrolled();
      });
    };
    scroller.addEventListener("scroll", onScroll, { passive: true });
    const resizes =
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver(() => {
            this.measure();
            this.measureSections();
          });
    resizes?.observe(scroller);
    if (elements.bar) resizes?.observe(elements.bar);

    const attached: Attached = {
      elements,
      scroller,
      watcher,
      last: null,
      footerObserver: null,
      gridsFrame: 0,
      release: () => {
        scroller.removeEventListener("scroll", onScroll);
        if (frame) cancelAnimationFrame(frame);
        if (holdTimer) clearTimeout(holdTimer);
        this.ports.holdDayLoads(false);
        resizes?.disconnect();
        watcher.stop();
        attached.footerObserver?.disconnect();
        if (attached.gridsFrame) cancelAnimationFrame(attached.gridsFrame);
      },
    };
    this.attached = attached;
    return () => {
      if (this.attached === attached) this.detach();
    };
  }

  /** What the screen drew; called after each of its renders, attached or not. */
  drew(frame: FeedFrame): void {
    const seen = this.lastFrame;
    this.lastFrame = frame;
    const attached = this.attached;
    if (!attached) return;
    // A new folder's feed opens at the top rather than at the offset the previous one was left at.
    if (seen && frame.view.directory !== seen.view.directory) attached.scroller.scrollTop = 0;
    const work = feedWork(attached.last, frame);
    attached.last = frame;
    if (work.measure) this.measure();
    else if (work.reportRows) this.reportRows();
    if (work.measureGrids) {
      if (attached.gridsFrame) cancelAnimationFrame(attached.gridsFrame);
      attached.gridsFrame = requestAnimationFrame(() => {
        attached.gridsFrame = 0;
        this.measureGrids();
      });
    }
    if (work.watchTiles) {
      attached.watcher.watch(
        attached.elements.screen.querySelectorAll<HTMLElement>("[data-tile-path]"),
      );
    }
    if (work.measureSections) this.measureSections();
    if (work.watchFooter) this.watchFooter(frame.footer);
    if (work.checkEnd && atEnd(attached.scroller, 2)) this.ports.endReached();
  }

  private detach(): void {
    this.attached?.release();
    this.attached = null;
  }

  private measure(): void {
    const attached = this.attached;
    if (!attached) return;
    const { screen, bar, feed } = attached.elements;
    const width = (feed ?? screen).clientWidth;
    const height = attached.scroller.clientHeight;
    // The rail's place and room follow the sticky bar, whose height changes with the notice and
    // with the width.
    screen.style.setProperty("--browse-bar-height", `${bar?.offsetHeight ?? 0}px`);
    screen.style.setProperty("--browse-view-height", `${height}px`);
    const { columns, rowHeight } = gridMetrics(width);
    this.metrics = { columns, rowHeight, height };
    if (rowHeight > 0 && height > 0) {
      this.ports.setScreenful(columns * (Math.ceil(height / rowHeight) + 1));
    }
    this.reportRows();
    this.measureGrids();
  }

  // Tiles are numbered from the feed, not from the page, as a day's rows far from the view are
  // not drawn.
  private reportRows(): void {
    const attached = this.attached;
    const frame = this.lastFrame;
    if (!attached || !frame) return;
    const { columns, rowHeight } = this.metrics;
    const tiles = feedTilePaths(frame.view);
    if (tiles.length === 0 || !(rowHeight > 0)) {
      this.ports.setViewRows(null);
      return;
    }
    const rowOf = new Map<string, number>();
    tiles.forEach((path, index) => rowOf.set(path, Math.floor(index / columns)));
    this.ports.setViewRows({
      currentRow: attached.scroller.scrollTop / rowHeight,
      screenfulRows: Math.max(1, attached.scroller.clientHeight / rowHeight),
      rowOf,
    });
  }

  // Where the grids lie is measured when the feed or its size changes; scrolling only reads the
  // offset.
  private measureGrids(): void {
    const attached = this.attached;
    if (!attached) return;
    this.grids = measureGrids(
      attached.elements.screen,
      attached.scroller,
      this.grids?.geometry ?? null,
    );
    this.updateDrawn();
  }

  private updateDrawn(): void {
    const attached = this.attached;
    if (!attached || !this.grids) return;
    const next = rowsNear(this.grids, attached.scroller.scrollTop, this.metrics.height);
    if (sameDrawnRows(this.drawn, next)) return;
    this.drawn = next;
    this.ports.drawRows(next);
  }

  private measureSections(): void {
    const attached = this.attached;
    if (!attached) return;
    const { screen, bar } = attached.elements;
    const scroller = attached.scroller;
    // Tops are taken below the sticky bar, which covers the top of the scroll area.
    const base =
      scroller.getBoundingClientRect().top - scroller.scrollTop + (bar?.offsetHeight ?? 0);
    this.sectionTops = [...screen.querySelectorAll<HTMLElement>("[data-section-index]")].map(
      (section) => ({
        index: Number(section.dataset.sectionIndex),
        top: Math.max(0, section.getBoundingClientRect().top - base),
      }),
    );
  }

  private watchFooter(footer: HTMLElement | null): void {
    const attached = this.attached;
    if (!attached) return;
    attached.footerObserver?.disconnect();
    attached.footerObserver = null;
    if (!footer || typeof IntersectionObserver === "undefined") return;
    const root = attached.scroller === attached.elements.screen ? null : attached.scroller;
    attached.footerObserver = new IntersectionObserver(
      (changes) => {
        if (changes.some((change) => change.isIntersecting)) this.ports.endReached();
      },
      { root },
    );
    attached.footerObserver.observe(footer);
  }

  private scrolled(): void {
    const attached = this.attached;
    if (!attached) return;
    const { scrollTop } = attached.scroller;
    if (this.metrics.rowHeight > 0) this.ports.setCurrentRow(scrollTop / this.metrics.rowHeight);
    this.ports.setCurrentSection(sectionAt(this.sectionTops, scrollTop, SECTION_TOP_SLACK));
    this.updateDrawn();
  }
}

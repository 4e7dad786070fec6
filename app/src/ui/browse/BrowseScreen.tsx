// The tab "浏览": the sticky bar, the day feed with its timeline rail, the lightbox and the delete
// confirmation. It draws what the content manager exposes and walks the feed one photo at a time,
// so a folder of thousands of files costs camera requests only for what is about to be seen.
import { storageNameOf } from "../../domain/camera/storage_line";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from "react";
import type { ContentManager } from "../../domain/browse/content_manager";
import { groupPasses } from "../../domain/browse/model";
import type { PhotoGroup } from "../../domain/content/records";
import type { FullPreviewer } from "../../domain/preview/full_preview";
import type { PreviewMemoryCache } from "../../domain/preview/memory_cache";
import type { PreviewPipeline } from "../../domain/preview/pipeline";
import { fill, texts } from "../../domain/texts";
import { SCROLL_HOLD_MS } from "../../domain/timing";
import { Button, Dialog, focusTargets, focusWhenDrawn, useLatest } from "../common";
import { Breadcrumb, FormatFilterMenu, SelectionBar, TimelineRail, type RailEntry } from "./bars";
import {
  feedTilePaths,
  measureGrids,
  NEW_DAY_ROWS,
  rowsNear,
  sameDrawnRows,
  type DrawnRows,
  type GridLayout,
} from "./drawn_rows";
import { CropQueue } from "./crop_queue";
import { TileWatcher } from "./tile_watcher";
import { dayLabelText } from "./labels";
import { Lightbox } from "./Lightbox";
import { DaySectionView, FolderTile, Skeleton, type Crop, type Modifiers } from "./tiles";
import "./browse.css";

export interface BrowseScreenProps {
  manager: ContentManager;
  previews: PreviewPipeline;
  /** Told which rows the view shows, so that it lets go of what is far away first. */
  memory: PreviewMemoryCache;
  fullPreview: FullPreviewer;
  /**
   * The browse tab is shown. While it is not, the screen keeps its state but does nothing: no walk,
   * no reveal, no listeners, no notices; it goes on from where it was when shown again.
   */
  shown: boolean;
  onExport(paths: string[]): void;
  /** The camera is reconnecting: actions only tell the user so. */
  lost: boolean;
  onNeedsCamera(): void;
  exportDisabled: boolean;
  exportDisabledReason: string;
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

const atEnd = (scroller: HTMLElement, slack: number) =>
  scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - slack;

export function BrowseScreen({
  manager,
  previews,
  memory,
  fullPreview,
  shown,
  onExport,
  lost,
  onNeedsCamera,
  exportDisabled,
  exportDisabledReason,
}: BrowseScreenProps) {
  const view = useSyncExternalStore(manager.subscribe, manager.getSnapshot);
  const root = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLElement | null>(null);
  const footer = useRef<HTMLDivElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  const feed = useRef<HTMLDivElement>(null);
  const latestRef = useLatest({ shown, lost, onNeedsCamera, view });

  const [crops, setCrops] = useState<ReadonlyMap<string, Crop>>(new Map());
  const measured = useRef(new Set<string>());
  const [deleteOpen, setDeleteOpen] = useState(false);
  /** The `data-section-index` of the section at the top of the view. */
  const [currentSection, setCurrentSection] = useState(0);
  const layout = useRef({ columns: 1, rowHeight: 0, height: 0 });
  /** The drawn sections, in order: a section with no photo under the filter is not drawn. */
  const sectionTops = useRef<{ index: number; top: number }[]>([]);
  const lastShownFull = useRef<string | null>(null);
  /** The rows of each day's grid that are drawn; null until the grids could be measured. */
  const [drawn, setDrawn] = useState<DrawnRows | null>(null);
  const drawnNow = useRef<DrawnRows | null>(null);

  /** Every user action first checks the connection. */
  const guard = useCallback(
    (action: () => void) => {
      if (latestRef.current.lost) latestRef.current.onNeedsCamera();
      else action();
    },
    [latestRef],
  );

  const phase = view.phase.kind;
  const folders = useMemo(() => view.items.filter((item) => item.isDirectory), [view.items]);
  const skeleton =
    phase === "entering" ||
    phase === "preparing" ||
    phase === "reloading" ||
    (phase === "browsing" && view.photos.length > 0 && view.days.sections.length === 0);
  const selectedSet = useMemo(() => new Set(view.selected), [view.selected]);
  const shownPhotos = useMemo(
    () => view.days.sections.reduce((sum, section) => sum + section.photos.length, 0),
    [view.days.sections],
  );
  // What the rail lists: the drawn sections with the photos they draw under the filter, and how
  // many photos that the filter lets through lie beyond them.
  const rail = useMemo(() => {
    const passes = (group: PhotoGroup) => groupPasses(group, view.formatFilter);
    const sections = view.days.sections
      .map((section, index) => ({ section, index, count: section.photos.filter(passes).length }))
      .filter((entry) => entry.count > 0);
    const earlier = view.photos.slice(shownPhotos).filter(passes).length;
    return { sections, earlier };
  }, [view.days.sections, view.photos, view.formatFilter, shownPhotos]);

  // --- the reveal walk ------------------------------------------------------------------------

  // While shown, the screen is the walk's view: the walk runs by itself.
  useEffect(() => {
    if (!shown) return;
    return manager.walk.attach({
      lost,
      onNeedsCamera: () => latestRef.current.onNeedsCamera(),
      atEnd: () => scroller.current !== null && atEnd(scroller.current, 2),
    });
  }, [latestRef, manager, shown, lost]);
  const endReached = useCallback(() => manager.walk.endReached(), [manager]);

  // A new folder's feed opens at the top rather than at the offset the previous one was left at.
  const shownDirectory = useRef(view.directory);
  useLayoutEffect(() => {
    if (shownDirectory.current === view.directory) return;
    shownDirectory.current = view.directory;
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [view.directory]);

  // --- measuring the view ---------------------------------------------------------------------

  // A hidden screen has no size: what it would measure means nothing. Tiles are numbered from
  // the feed, not from the page, as a day's rows far from the view are not drawn.
  const reportRows = useCallback(() => {
    const element = scroller.current;
    if (!element || !latestRef.current.shown) return;
    const { columns, rowHeight } = layout.current;
    const tiles = feedTilePaths(latestRef.current.view);
    if (tiles.length === 0 || !(rowHeight > 0)) {
      memory.setViewRows(null);
      return;
    }
    const rowOf = new Map<string, number>();
    tiles.forEach((path, index) => rowOf.set(path, Math.floor(index / columns)));
    memory.setViewRows({
      currentRow: element.scrollTop / rowHeight,
      screenfulRows: Math.max(1, element.clientHeight / rowHeight),
      rowOf,
    });
  }, [latestRef, memory]);

  // The rows of each day within a screen of the view. Where the grids lie is measured when the
  // feed or its size changes; scrolling only reads the offset.
  const grids = useRef<GridLayout | null>(null);
  const updateDrawn = useCallback(() => {
    const element = scroller.current;
    if (!element || !grids.current || !latestRef.current.shown) return;
    const next = rowsNear(grids.current, element.scrollTop, layout.current.height);
    if (!sameDrawnRows(drawnNow.current, next)) {
      drawnNow.current = next;
      setDrawn(next);
    }
  }, [latestRef]);
  const measureDrawn = useCallback(() => {
    const element = scroller.current;
    const screen = root.current;
    if (!element || !screen || !latestRef.current.shown) return;
    grids.current = measureGrids(screen, element, grids.current?.geometry ?? null);
    updateDrawn();
  }, [latestRef, updateDrawn]);

  const measureSectionTops = useCallback(() => {
    const screen = root.current;
    const element = scroller.current;
    if (!screen || !element || !latestRef.current.shown) return;
    // Tops are taken below the sticky bar, which covers the top of the scroll area.
    const base =
      element.getBoundingClientRect().top - element.scrollTop + (bar.current?.offsetHeight ?? 0);
    sectionTops.current = [...screen.querySelectorAll<HTMLElement>("[data-section-index]")].map(
      (section) => ({
        index: Number(section.dataset.sectionIndex),
        top: Math.max(0, section.getBoundingClientRect().top - base),
      }),
    );
  }, [latestRef]);

  const measure = useCallback(() => {
    const element = scroller.current;
    const screen = root.current;
    if (!element || !screen || !latestRef.current.shown) return;
    const width = (feed.current ?? screen).clientWidth;
    const height = element.clientHeight;
    // The rail's place and room follow the sticky bar, whose height changes with the notice and
    // with the width.
    screen.style.setProperty("--browse-bar-height", `${bar.current?.offsetHeight ?? 0}px`);
    screen.style.setProperty("--browse-view-height", `${height}px`);
    const columns = Math.max(1, Math.floor((width + 12) / 170));
    const rowHeight = (width / columns) * (3 / 4) + 30;
    layout.current = { columns, rowHeight, height };
    if (rowHeight > 0 && height > 0) {
      manager.setScreenful(columns * (Math.ceil(height / rowHeight) + 1));
    }
    reportRows();
    measureDrawn();
  }, [latestRef, manager, reportRows, measureDrawn]);

  useLayoutEffect(() => {
    if (!root.current) return;
    scroller.current = scrollerOf(root.current);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      measure();
      measureSectionTops();
    });
    observer.observe(scroller.current);
    if (bar.current) observer.observe(bar.current);
    return () => observer.disconnect();
  }, [measure, measureSectionTops]);

  useLayoutEffect(() => {
    measure();
  }, [measure, skeleton, shown]);

  const tileCount = folders.length + shownPhotos;
  useLayoutEffect(() => {
    reportRows();
  }, [reportRows, view.items, tileCount, shown]);

  // The drawn rows follow the feed once it is laid out.
  useEffect(() => {
    const frame = requestAnimationFrame(measureDrawn);
    return () => cancelAnimationFrame(frame);
  }, [measureDrawn, view.days.sections, view.formatFilter, tileCount, skeleton, shown]);

  // Visible tiles pin their memory entries and are the walk's to fetch. One observer watches
  // the tiles drawn, which come and go as the view moves.
  const watcher = useRef<TileWatcher | null>(null);
  useEffect(() => {
    const screen = root.current;
    if (!screen || !shown) return;
    const report = (visible: ReadonlySet<string> | null, drawnPaths: string[]) => {
      previews.setPinned(visible ? [...visible] : drawnPaths);
      manager.walk.setInView(visible);
    };
    const created = new TileWatcher(report, scroller.current === screen ? null : scroller.current);
    watcher.current = created;
    return () => {
      created.stop();
      if (watcher.current === created) watcher.current = null;
    };
  }, [manager, previews, shown]);
  useEffect(() => {
    const screen = root.current;
    if (screen && shown)
      watcher.current?.watch(screen.querySelectorAll<HTMLElement>("[data-tile-path]"));
  }, [view.items, tileCount, view.formatFilter, drawn, shown]);

  // Section tops for the rail and the current section; a screen shown after being hidden
  // measures them again through the resize of its scroll area.
  const railCount = rail.sections.length + (rail.earlier > 0 ? 1 : 0);
  useLayoutEffect(() => {
    measureSectionTops();
  }, [measureSectionTops, railCount, view.items, view.formatFilter, tileCount, shown]);

  // --- scrolling --------------------------------------------------------------------------------

  useEffect(() => {
    const element = scroller.current;
    if (!element || !shown) return;
    let frame = 0;
    let holdTimer: ReturnType<typeof setTimeout> | null = null;
    const onScroll = () => {
      manager.holdDayLoads(true);
      if (holdTimer) clearTimeout(holdTimer);
      holdTimer = setTimeout(() => {
        holdTimer = null;
        manager.holdDayLoads(false);
      }, SCROLL_HOLD_MS);
      if (atEnd(element, 1)) endReached();
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        const { rowHeight } = layout.current;
        if (rowHeight > 0) memory.setCurrentRow(element.scrollTop / rowHeight);
        const tops = sectionTops.current;
        let current = tops[0]?.index ?? 0;
        for (const { index, top } of tops) {
          if (top <= element.scrollTop + SECTION_TOP_SLACK) current = index;
        }
        setCurrentSection(current);
        updateDrawn();
      });
    };
    element.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      element.removeEventListener("scroll", onScroll);
      if (frame) cancelAnimationFrame(frame);
      if (holdTimer) clearTimeout(holdTimer);
      manager.holdDayLoads(false);
    };
  }, [manager, memory, endReached, updateDrawn, shown]);

  // The end of the feed: when the footer shows, and when the feed changes while at its end.
  useEffect(() => {
    const element = footer.current;
    if (!element || !shown || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (changes) => {
        if (changes.some((change) => change.isIntersecting)) endReached();
      },
      { root: scroller.current === root.current ? null : scroller.current },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [endReached, skeleton, phase, shown]);

  useEffect(() => {
    const element = scroller.current;
    if (shown && element && atEnd(element, 2)) endReached();
  }, [endReached, view.days.sections.length, view.days.complete, tileCount, shown]);

  // --- tiles ----------------------------------------------------------------------------------

  // Each thumbnail's borders are measured once, a few at a time between frames.
  const [cropQueue] = useState(
    () => new CropQueue((found) => setCrops((held) => new Map([...held, ...found]))),
  );
  useEffect(() => () => cropQueue.stop(), [cropQueue]);
  const onLoaded = useCallback(
    (path: string, image: HTMLImageElement) => {
      if (measured.current.has(path)) return;
      measured.current.add(path);
      cropQueue.add(path, image);
    },
    [cropQueue],
  );

  // Stable handlers, so that a change of one tile does not draw every other tile again.
  const handlers = useMemo(
    () => ({
      onOpen: (group: PhotoGroup) => guard(() => fullPreview.open(group.key)),
      onPick: (path: string, modifiers: Modifiers) =>
        guard(() => manager.clickPreview(path, modifiers)),
      onRetry: (path: string) => guard(() => manager.retryPreview(path)),
      onRenderFailed: (path: string, url: string) => previews.renderFailed(path, url),
      onPickDay: (paths: string[], on: boolean) => guard(() => manager.selectMany(paths, on)),
      onLoaded,
    }),
    [guard, manager, previews, fullPreview, onLoaded],
  );
  const tileProps = { selected: selectedSet, filter: view.formatFilter, ...handlers };

  const enter = (path: string | null) =>
    guard(() => {
      focusWhenDrawn(focusTargets.folderHeading, { fresh: true });
      return manager.enter(path);
    });

  // --- the rail -------------------------------------------------------------------------------

  const scrollToSection = useCallback(
    (index: number) =>
      guard(() => {
        const element = scroller.current;
        const top = sectionTops.current.find((section) => section.index === index)?.top;
        if (!element || top === undefined) return;
        element.scrollTo({ top, behavior: "smooth" });
      }),
    [guard],
  );
  const showEarlier = useCallback(
    () =>
      guard(() => {
        manager.revealMore();
        footer.current?.scrollIntoView({ behavior: "smooth", block: "end" });
      }),
    [guard, manager],
  );
  // Before the first scroll the first drawn section is the current one.
  const current = rail.sections.some((entry) => entry.index === currentSection)
    ? currentSection
    : rail.sections[0]?.index;
  const railEntries = useMemo((): RailEntry[] => {
    const entries: RailEntry[] = rail.sections.map(({ section, index, count }) => ({
      key: section.anchor,
      label: fill(texts.browse.timelineItem, {
        day: dayLabelText(section.date, view.currentDate),
        count,
      }),
      current: index === current,
      onClick: () => scrollToSection(index),
    }));
    if (rail.earlier === 0) return entries;
    return [
      ...entries,
      {
        key: "earlier",
        label: fill(texts.browse.timelineEarlier, { count: rail.earlier }),
        current: false,
        onClick: showEarlier,
      },
    ];
  }, [rail, view.currentDate, current, scrollToSection, showEarlier]);

  // --- the body -------------------------------------------------------------------------------

  let body: React.ReactNode = null;
  if (skeleton) {
    body = <Skeleton />;
  } else if (view.phase.kind === "unavailable") {
    body =
      view.phase.reason === "storageMissing" ? (
        <div className="browse-notice">
          <p>{texts.browse.storageMissing}</p>
          <Button onClick={() => enter(null)}>{texts.browse.backToRoot}</Button>
        </div>
      ) : (
        <div className="browse-notice">
          <p>{texts.browse.failed}</p>
          {view.phase.message && <p>{view.phase.message}</p>}
          <Button onClick={() => guard(() => manager.reload())}>{texts.browse.retry}</Button>
        </div>
      );
  } else if (view.phase.kind === "empty") {
    body = (
      <div className="browse-notice">
        <p>{view.phase.reason === "noStorages" ? texts.browse.noStorages : texts.browse.empty}</p>
      </div>
    );
  } else if (view.phase.kind === "browsing") {
    body = (
      <>
        {folders.length > 0 && (
          <div className="tile-grid folder-grid">
            {folders.map((entry) => (
              <FolderTile
                key={entry.path}
                entry={entry}
                // At the top the folders are the cards, called as on every screen.
                name={
                  view.directory === null
                    ? (storageNameOf(view.storages, entry.path) ?? undefined)
                    : undefined
                }
                onEnter={enter}
              />
            ))}
          </div>
        )}
        {view.days.sections.map((section, index) => (
          <DaySectionView
            key={section.anchor}
            section={section}
            index={index}
            now={view.currentDate}
            previews={view.previews}
            crops={crops}
            geometry={drawn?.geometry ?? null}
            firstRow={(drawn?.sections.get(section.anchor) ?? NEW_DAY_ROWS).first}
            lastRow={(drawn?.sections.get(section.anchor) ?? NEW_DAY_ROWS).last}
            {...tileProps}
          />
        ))}
        {view.photos.length > 0 && (
          <div ref={footer} className="feed-footer">
            {view.days.complete ? (
              texts.browse.noMore
            ) : (
              <>
                <FetchingSpinner manager={manager} />
                {texts.browse.moreLoading}
              </>
            )}
          </div>
        )}
      </>
    );
  }

  const dimmed = lost || view.isDeleting;
  return (
    <div ref={root} className="browse-screen">
      <div ref={bar} className="browse-bar">
        {view.previewsPaused === "budget" && (
          <p className="browse-paused" role="status">
            {texts.browse.pausedBudget}
          </p>
        )}
        <Breadcrumb directory={view.directory} storages={view.storages} onEnter={enter}>
          <FormatFilterMenu
            value={view.formatFilter}
            onChange={(filter) => manager.setFormatFilter(filter)}
            guard={guard}
          />
          <Button
            variant="ghost"
            size="small"
            className="browse-reload"
            aria-label={texts.browse.retry}
            title={texts.browse.retry}
            onClick={() => guard(() => manager.reload())}
          >
            ↻
          </Button>
        </Breadcrumb>
        <SelectionBar
          selectedAny={view.selected.length > 0}
          count={view.selectedCount}
          size={view.selectedSize}
          browsing={phase === "browsing"}
          deleting={view.isDeleting}
          deleteProgress={{ done: view.deleteTask.done, total: view.deleteTask.total }}
          exportDisabled={exportDisabled}
          exportDisabledReason={exportDisabledReason}
          onClear={() => guard(() => manager.clearSelection())}
          onDelete={() => guard(() => setDeleteOpen(true))}
          onExport={() => guard(() => onExport([...view.exportSelection]))}
        />
      </div>
      <div
        ref={feed}
        className={`browse-feed${dimmed ? " browse-feed-dimmed" : ""}${view.isDeleting ? " browse-feed-frozen" : ""}`}
      >
        {body}
      </div>
      {!skeleton && railCount >= 2 && <TimelineRail entries={railEntries} />}
      {view.fullPreview && (
        <Lightbox
          preview={view.fullPreview}
          onClose={() => fullPreview.close()}
          onDecodeFailed={() => fullPreview.decodeFailed()}
          lastShownRef={lastShownFull}
        />
      )}
      <Dialog
        open={deleteOpen}
        title={fill(texts.browse.deleteConfirmTitle, { count: view.selectedCount })}
        footer={
          <>
            <Button
              variant="danger"
              onClick={() => {
                setDeleteOpen(false);
                void manager.deleteSelected();
              }}
            >
              {texts.browse.deleteConfirmAction}
            </Button>
            <Button autoFocus onClick={() => setDeleteOpen(false)}>
              {texts.browse.deleteConfirmCancel}
            </Button>
          </>
        }
      >
        {texts.browse.deleteConfirmBody}
      </Dialog>
    </div>
  );
}

/**
 * Turns only while the walk fetches something: a page with nothing to do draws nothing. Its own
 * component, so that the walk's starts and stops draw only it. Idle, it keeps its room: a footer
 * that grew and shrank with each walk would move a view resting at the feed's end, and that
 * scroll would hold the walk again.
 */
function FetchingSpinner({ manager }: { manager: ContentManager }) {
  const walking = useSyncExternalStore(manager.walk.subscribeWalking, () => manager.walk.walking);
  return <span className="spinner" data-idle={walking ? undefined : ""} aria-hidden="true" />;
}

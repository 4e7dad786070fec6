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
import { Button, Dialog, focusTargets, focusWhenDrawn, useLatest } from "../common";
import { Breadcrumb, FormatFilterMenu, SelectionBar, TimelineRail, type RailEntry } from "./bars";
import { NEW_DAY_ROWS, type DrawnRows } from "./drawn_rows";
import { CropQueue } from "./crop_queue";
import { FeedLayout } from "./feed_layout";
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
  const footer = useRef<HTMLDivElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  const feed = useRef<HTMLDivElement>(null);
  const latestRef = useLatest({ lost, onNeedsCamera });

  const [crops, setCrops] = useState<ReadonlyMap<string, Crop>>(new Map());
  const measured = useRef(new Set<string>());
  const [deleteOpen, setDeleteOpen] = useState(false);
  /** The `data-section-index` of the section at the top of the view. */
  const [currentSection, setCurrentSection] = useState(0);
  const lastShownFull = useRef<string | null>(null);
  /** The rows of each day's grid that are drawn; null until the grids could be measured. */
  const [drawn, setDrawn] = useState<DrawnRows | null>(null);
  const layout = useMemo(
    () =>
      new FeedLayout({
        setScreenful: (tiles) => manager.setScreenful(tiles),
        holdDayLoads: (hold) => manager.holdDayLoads(hold),
        endReached: () => manager.walk.endReached(),
        setInView: (visible) => manager.walk.setInView(visible),
        setPinned: (paths) => previews.setPinned(paths),
        setViewRows: (rows) => memory.setViewRows(rows),
        setCurrentRow: (row) => memory.setCurrentRow(row),
        drawRows: setDrawn,
        setCurrentSection,
      }),
    [manager, memory, previews],
  );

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
      atEnd: () => layout.atEnd(2),
    });
  }, [latestRef, manager, layout, shown, lost]);

  // --- the feed's layout -----------------------------------------------------------------------

  // While shown, the layout measures the feed in its scroll area and follows the view; after each
  // render it is told what was drawn.
  useLayoutEffect(() => {
    if (!shown || !root.current) return;
    return layout.attach({ screen: root.current, bar: bar.current, feed: feed.current });
  }, [layout, shown]);
  const tileCount = folders.length + shownPhotos;
  const railCount = rail.sections.length + (rail.earlier > 0 ? 1 : 0);
  useLayoutEffect(() => {
    layout.drew({ view, skeleton, tileCount, railCount, drawn, footer: footer.current });
  });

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
        const element = layout.scroller;
        const top = layout.sectionTop(index);
        if (!element || top === undefined) return;
        element.scrollTo({ top, behavior: "smooth" });
      }),
    [guard, layout],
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

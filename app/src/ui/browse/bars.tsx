// The browse screen's sticky bar (breadcrumb, format filter, selection bar) and its timeline rail.
import { useLayoutEffect, useRef, useState } from "react";
import { cardOf } from "../../domain/browse/cards";
import { storageName } from "../../domain/camera/storage_line";
import type { FormatFilter } from "../../domain/browse/model";
import type { StorageRecord } from "../../adapters/commands";
import { formatBytes } from "../../domain/sizes";
import { fill, texts } from "../../domain/texts";
import { Button, moveInMenu, useEscapeKey } from "../common";
import { CardIcon } from "./tiles";

export interface Crumb {
  path: string;
  label: string;
  /** 1-based position of the storage, for the first crumb only. */
  storageNumber?: number;
}

/** The longest storage that holds the folder gives the first crumb; each further segment adds one. */
export function crumbsOf(directory: string | null, storages: readonly StorageRecord[]): Crumb[] {
  const storage = cardOf(storages, directory);
  if (directory === null || !storage) return [];
  const crumbs: Crumb[] = [
    {
      path: storage.path,
      label: storage.name,
      storageNumber: storages.findIndex((candidate) => candidate.name === storage.name) + 1,
    },
  ];
  let path = storage.path;
  for (const segment of directory.slice(storage.path.length).split("/").filter(Boolean)) {
    path = `${path}/${segment}`;
    crumbs.push({ path, label: segment });
  }
  return crumbs;
}

/**
 * The card's name, as on every screen; on a narrow screen the card icon stands for its word, which
 * stays for screen readers, so that the folder shown keeps the room.
 */
function StorageCrumbName({ number }: { number: number }) {
  const name = storageName(number);
  const word = name.slice(0, name.lastIndexOf(String(number)));
  return (
    <span className="crumb-label">
      <span className="crumb-card-word">{word}</span>
      {name.slice(word.length)}
    </span>
  );
}

/**
 * A rail entry's label, which may break only before its count: a date cut in two ("2026年12" /
 * "月25日") reads as two dates.
 */
function RailLabel({ label }: { label: string }) {
  const at = label.lastIndexOf("(");
  if (at <= 0) return <span className="rail-part">{label}</span>;
  return (
    <>
      <span className="rail-part">{label.slice(0, at)}</span>
      <wbr />
      <span className="rail-part">{label.slice(at)}</span>
    </>
  );
}

export function Breadcrumb({
  directory,
  storages,
  onEnter,
  children,
}: {
  directory: string | null;
  storages: readonly StorageRecord[];
  onEnter(path: string | null): void;
  children?: React.ReactNode;
}) {
  const crumbs = crumbsOf(directory, storages);
  const line = useRef<HTMLSpanElement>(null);
  const [overflowing, setOverflowing] = useState(false);
  const [pressed, setPressed] = useState(false);

  useLayoutEffect(() => {
    const element = line.current;
    if (!element) return;
    element.scrollLeft = element.scrollWidth;
    setOverflowing(element.scrollWidth > element.clientWidth);
  }, [directory, crumbs.length]);

  return (
    <nav className="breadcrumb" aria-label={texts.browse.heading}>
      {directory === null ? (
        <span className="crumb-root">{texts.browse.pathRoot}</span>
      ) : (
        <button
          type="button"
          className="crumb crumb-root"
          aria-label={texts.browse.cameraRoot}
          onClick={() => onEnter(null)}
        >
          {texts.browse.pathRoot}
        </button>
      )}
      {overflowing && !pressed && (
        <span className="crumb-more" aria-hidden="true">
          …
        </span>
      )}
      <span
        ref={line}
        className="crumbs"
        onPointerDown={() => setPressed(true)}
        onPointerUp={() => setPressed(false)}
        onPointerLeave={() => setPressed(false)}
      >
        {crumbs.map((crumb, index) => {
          const last = index === crumbs.length - 1;
          const content =
            crumb.storageNumber !== undefined ? (
              <>
                <CardIcon />
                <StorageCrumbName number={crumb.storageNumber} />
              </>
            ) : (
              <span className="crumb-label">{crumb.label}</span>
            );
          // A long name is cut short with an ellipsis; the title still tells it whole.
          const title = crumb.storageNumber === undefined ? crumb.label : undefined;
          return (
            <span key={crumb.path} className="crumb-item">
              {index > 0 && <span className="crumb-separator">/</span>}
              {last ? (
                <span className="crumb crumb-current" aria-current="page" title={title}>
                  {content}
                </span>
              ) : (
                <button
                  type="button"
                  className="crumb"
                  title={title}
                  onClick={() => onEnter(crumb.path)}
                >
                  {content}
                </button>
              )}
            </span>
          );
        })}
      </span>
      {crumbs.length > 0 && <span className="crumb-separator">/</span>}
      {children}
    </nav>
  );
}

const FILTERS: { value: FormatFilter; label: string }[] = [
  { value: "all", label: texts.browse.formatFilterAll },
  { value: "raw", label: texts.browse.formatFilterRaw },
  { value: "jpegHeif", label: texts.browse.formatFilterJpegHeif },
];

export function FormatFilterMenu({
  value,
  onChange,
  guard,
}: {
  value: FormatFilter;
  onChange(filter: FormatFilter): void;
  /** Runs the action unless the camera is reconnecting. */
  guard(action: () => void): void;
}) {
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLSpanElement>(null);
  const close = () => {
    setOpen(false);
    if (menu.current?.contains(document.activeElement)) trigger.current?.focus();
  };
  useEscapeKey(open, close);
  // Opened, the menu has the focus on the current choice, so that the arrows start from there.
  useLayoutEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
  }, [open]);
  const current = FILTERS.find((filter) => filter.value === value) ?? FILTERS[0]!;
  return (
    <span className="format-filter">
      <button
        ref={trigger}
        type="button"
        className="format-filter-button"
        aria-label={texts.browse.formatFilterLabel}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => guard(() => setOpen(!open))}
        onKeyDown={(event) => {
          if (open || (event.key !== "ArrowDown" && event.key !== "ArrowUp")) return;
          event.preventDefault();
          guard(() => setOpen(true));
        }}
      >
        {current.label}
      </button>
      {open && (
        <>
          <button
            type="button"
            className="format-filter-layer"
            aria-label={texts.browse.formatFilterClose}
            onClick={() => setOpen(false)}
          />
          <span
            ref={menu}
            className="format-filter-menu"
            role="menu"
            aria-label={texts.browse.formatFilterLabel}
            onKeyDown={(event) => {
              if (event.key === "Tab") setOpen(false);
              else moveInMenu(event);
            }}
          >
            {FILTERS.map((filter) => (
              <button
                key={filter.value}
                type="button"
                role="menuitemradio"
                aria-checked={filter.value === value}
                className="format-filter-choice"
                onClick={() =>
                  guard(() => {
                    onChange(filter.value);
                    close();
                  })
                }
              >
                {filter.label}
              </button>
            ))}
          </span>
        </>
      )}
    </span>
  );
}

export interface SelectionBarProps {
  selectedAny: boolean;
  count: number;
  size: number | null;
  browsing: boolean;
  deleting: boolean;
  deleteProgress: { done: number; total: number };
  exportDisabled: boolean;
  exportDisabledReason: string;
  onClear(): void;
  onDelete(): void;
  onExport(): void;
}

export function selectionStatus(selectedAny: boolean, count: number, size: number | null): string {
  if (!selectedAny) return texts.browse.noneSelected;
  if (count === 0) return texts.browse.selectionOutOfScope;
  if (size === null) return fill(texts.browse.selectedCount, { count });
  return fill(texts.browse.selectedCountWithSize, { count, size: formatBytes(size) });
}

export function SelectionBar(props: SelectionBarProps) {
  const { count, browsing, deleting, exportDisabled } = props;
  const actionable = browsing && count > 0;
  return (
    <div className="selection-bar">
      <span className="selection-status" role="status">
        {selectionStatus(props.selectedAny, count, props.size)}
      </span>
      <span className="selection-actions">
        {props.selectedAny && (
          <Button
            variant="ghost"
            size="small"
            disabled={!actionable || deleting}
            onClick={props.onClear}
          >
            {texts.browse.clearSelection}
          </Button>
        )}
        {deleting ? (
          <Button variant="dangerOutline" size="small" disabled aria-busy="true">
            <span className="spinner" aria-hidden="true" />
            {fill(texts.browse.deleteRunning, props.deleteProgress)}
          </Button>
        ) : (
          <Button
            variant="dangerOutline"
            size="small"
            disabled={!actionable || exportDisabled}
            hint={exportDisabled ? texts.nav.readOnly : undefined}
            onClick={props.onDelete}
          >
            {texts.browse.delete}
          </Button>
        )}
        <Button
          variant="primary"
          size="small"
          disabled={!actionable || exportDisabled || deleting}
          hint={
            deleting
              ? texts.browse.deleteBusy
              : exportDisabled
                ? props.exportDisabledReason
                : undefined
          }
          onClick={props.onExport}
        >
          {texts.browse.exportSelected}
        </Button>
      </span>
    </div>
  );
}

export interface RailEntry {
  key: string;
  label: string;
  current: boolean;
  onClick(): void;
}

export function TimelineRail({ entries }: { entries: RailEntry[] }) {
  const nav = useRef<HTMLElement>(null);
  const current = entries.find((entry) => entry.current)?.key;
  // The current entry stays in view: the rail scrolls by itself, never the feed.
  useLayoutEffect(() => {
    const rail = nav.current;
    const entry = rail?.querySelector<HTMLElement>('[aria-current="true"]');
    if (!rail || !entry) return;
    const shown = rail.getBoundingClientRect();
    const box = entry.getBoundingClientRect();
    if (box.top < shown.top) rail.scrollTop -= shown.top - box.top;
    else if (box.bottom > shown.bottom) rail.scrollTop += box.bottom - shown.bottom;
  }, [current, entries.length]);
  return (
    <div className="browse-rail-column">
      <nav ref={nav} className="browse-rail" aria-label={texts.browse.timeline}>
        {entries.map((entry) => (
          <button
            key={entry.key}
            type="button"
            className={`rail-entry${entry.current ? " rail-entry-current" : ""}`}
            aria-current={entry.current ? "true" : undefined}
            title={entry.label}
            aria-label={entry.label}
            onClick={entry.onClick}
          >
            <RailLabel label={entry.label} />
          </button>
        ))}
      </nav>
    </div>
  );
}

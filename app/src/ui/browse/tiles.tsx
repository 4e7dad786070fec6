// The tiles of the day feed: photos, folders, day sections and the skeleton shown while loading.
import {
  memo,
  useMemo,
  type CSSProperties,
  type MouseEvent,
  type ReactNode,
  type SyntheticEvent,
} from "react";
import type { DaySection, FormatFilter } from "../../domain/browse/model";
import { groupPasses, passesFilter } from "../../domain/browse/model";
import type { EntryRecord, PhotoGroup } from "../../domain/content/records";
import type { PreviewState } from "../../domain/preview/previews";
import { fill, texts } from "../../domain/texts";
import { cropPlacement, detectBlackBars, type CropBox } from "./crop";
import type { GridGeometry } from "./drawn_rows";
import { dayLabelText, formatTagLabel, formatTagText, tileName } from "./labels";

export interface Crop {
  box: CropBox;
  /** Width over height of the thumbnail. */
  aspect: number;
}

export interface Modifiers {
  meta: boolean;
  shift: boolean;
}

const modifiersOf = (event: MouseEvent) => ({
  meta: event.metaKey || event.ctrlKey,
  shift: event.shiftKey,
});

/** How the thumbnail sits in its 4:3 picture area; turned thumbnails are never cropped. */
export function thumbnailStyle(rotation: number, crop: Crop | undefined): CSSProperties {
  const turns = ((rotation % 4) + 4) % 4;
  if (turns === 1 || turns === 3) {
    return {
      position: "absolute",
      width: "75%",
      height: "133.3333%",
      left: "12.5%",
      top: "-16.6667%",
      objectFit: "cover",
      transform: `rotate(${turns === 1 ? -90 : 90}deg)`,
    };
  }
  if (turns === 2)
    return { width: "100%", height: "100%", objectFit: "cover", transform: "rotate(180deg)" };
  if (!crop) return { width: "100%", height: "100%", objectFit: "cover" };
  return { position: "absolute", maxWidth: "none", ...cropPlacement(crop.box, crop.aspect) };
}

/** Reads the decoded thumbnail's pixels; any failure leaves the tile uncropped. */
export function measureCrop(image: HTMLImageElement): Crop | null {
  const width = image.naturalWidth;
  const height = image.naturalHeight;
  if (!(width > 0) || !(height > 0)) return null;
  try {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    if (!context) return null;
    context.drawImage(image, 0, 0);
    const box = detectBlackBars(context.getImageData(0, 0, width, height).data, width, height);
    return box ? { box, aspect: width / height } : null;
  } catch {
    return null;
  }
}

function PickBox({
  checked,
  label,
  onClick,
  className,
}: {
  checked: boolean | "mixed";
  label: string;
  onClick: (event: MouseEvent<HTMLButtonElement>) => void;
  className: string;
}) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={checked}
      aria-label={label}
      title={label}
      className={`pick-box ${className}`}
      onClick={onClick}
    >
      <span aria-hidden="true">{checked === true ? "✓" : checked === "mixed" ? "–" : ""}</span>
    </button>
  );
}

export interface PhotoTileProps {
  group: PhotoGroup;
  preview: PreviewState | undefined;
  selected: ReadonlySet<string>;
  filter: FormatFilter;
  crop: Crop | undefined;
  onOpen(group: PhotoGroup): void;
  onPick(path: string, modifiers: Modifiers): void;
  onRetry(path: string): void;
  onRenderFailed(path: string, url: string): void;
  onLoaded(path: string, image: HTMLImageElement): void;
}

export const PhotoTile = memo(function PhotoTile({
  group,
  preview,
  selected,
  filter,
  crop,
  onOpen,
  onPick,
  onRetry,
  onRenderFailed,
  onLoaded,
}: PhotoTileProps) {
  const source = group.previewSource.path;
  const name = tileName(source);
  const allSelected = group.files.every((file) => selected.has(file.path));
  const failed = (event: SyntheticEvent<HTMLImageElement>) => {
    if (preview?.kind !== "ready") return;
    URL.revokeObjectURL(preview.url);
    onRenderFailed(source, preview.url);
    event.currentTarget.removeAttribute("src");
  };
  const loaded = (image: HTMLImageElement | null) => {
    if (image?.complete && image.naturalWidth > 0) onLoaded(source, image);
  };

  let picture;
  if (preview?.kind === "ready") {
    picture = (
      <img
        ref={loaded}
        className="tile-image"
        src={preview.url}
        alt=""
        loading="lazy"
        draggable={false}
        style={thumbnailStyle(preview.rotation, preview.rotation % 4 === 0 ? crop : undefined)}
        onLoad={(event) => onLoaded(source, event.currentTarget)}
        onError={failed}
      />
    );
  } else if (preview === undefined || preview.kind === "loading" || preview.kind === "held") {
    // Only a tile whose picture is being asked for moves. One not asked for yet, or held back
    // (budget spent, camera busy), waits still, so a page with nothing to do draws nothing.
    picture = (
      <span className={`tile-placeholder${preview?.kind === "loading" ? " tile-waiting" : ""}`}>
        <span className="visually-hidden">{texts.browse.thumbnailLoading}</span>
      </span>
    );
  } else {
    picture = (
      <span className="tile-placeholder">
        <PhotoIcon />
        <span className="visually-hidden">{texts.browse.noThumbnail}</span>
      </span>
    );
  }

  return (
    <div
      className={`tile photo-tile${allSelected ? " tile-selected" : ""}`}
      data-tile-path={source}
    >
      <button
        type="button"
        className="tile-picture"
        aria-label={fill(texts.browse.openPhoto, { name })}
        onClick={() => onOpen(group)}
      >
        {picture}
      </button>
      {preview?.kind === "unavailable" && preview.reason === "gaveUp" && (
        <button
          type="button"
          className="tile-retry"
          aria-label={fill(texts.browse.retryThumbnailLabel, { name })}
          onClick={() => onRetry(source)}
        >
          {texts.browse.retryThumbnail}
        </button>
      )}
      <PickBox
        className="tile-pick"
        checked={allSelected}
        label={fill(texts.browse.pickPhoto, { name, count: group.files.length })}
        onClick={(event) => onPick(source, modifiersOf(event))}
      />
      <span className="tile-tags">
        {group.files
          .filter((file) => passesFilter(file.path, filter))
          .map((file) => (
            <span
              key={file.path}
              className={`tile-tag${selected.has(file.path) ? " tile-tag-selected" : ""}`}
              title={formatTagLabel(file.path, file.contentClass)}
            >
              {/* Read as "JPG（照片）": a label on a plain span is not read out. */}
              <span aria-hidden="true">{formatTagText(file.path)}</span>
              <span className="visually-hidden">
                {formatTagLabel(file.path, file.contentClass)}
              </span>
            </span>
          ))}
      </span>
      <span className="tile-name">{name}</span>
    </div>
  );
});

export function FolderTile({
  entry,
  name = tileName(entry.path),
  onEnter,
}: {
  entry: EntryRecord;
  /** What the tile is called; a folder's own name unless told. */
  name?: string;
  onEnter(path: string): void;
}) {
  return (
    <div className="tile folder-tile" data-tile-path={entry.path}>
      <button
        type="button"
        className="tile-picture"
        title={name}
        onClick={() => onEnter(entry.path)}
      >
        <span className="tile-placeholder">
          <FolderIcon />
          <span className="visually-hidden">{texts.browse.noThumbnail}</span>
        </span>
        <span className="tile-name">{name}</span>
      </button>
    </div>
  );
}

export interface DaySectionProps extends Omit<PhotoTileProps, "group" | "preview" | "crop"> {
  section: DaySection;
  index: number;
  now: number;
  previews: ReadonlyMap<string, PreviewState>;
  crops: ReadonlyMap<string, Crop>;
  /** Rows [firstRow, lastRow) are drawn; every row while the grids have not been measured. */
  geometry: GridGeometry | null;
  firstRow: number;
  lastRow: number;
  onPickDay(paths: string[], on: boolean): void;
}

/** The photos of a day's grid that are drawn, and the room kept for the rows that are not. */
function drawnPart(
  photos: PhotoGroup[],
  geometry: GridGeometry | null,
  firstRow: number,
  lastRow: number,
): { photos: PhotoGroup[]; style?: CSSProperties } {
  if (!geometry) return { photos };
  const { columns, pitch, gap } = geometry;
  const rows = Math.ceil(photos.length / columns);
  const first = Math.min(firstRow, rows);
  const last = Math.min(Math.max(lastRow, first), rows);
  const shown = photos.slice(first * columns, last * columns);
  if (shown.length === 0) return { photos: shown, style: { height: rows * pitch - gap } };
  return {
    photos: shown,
    style: { paddingTop: first * pitch, paddingBottom: (rows - last) * pitch },
  };
}

export const DaySectionView = memo(function DaySectionView({
  section,
  index,
  now,
  previews,
  crops,
  geometry,
  firstRow,
  lastRow,
  onPickDay,
  ...tile
}: DaySectionProps) {
  // A redraw as the view moves changes only the rows drawn.
  const { photos, files } = useMemo(() => {
    const photos = section.photos.filter((group) => groupPasses(group, tile.filter));
    return { photos, files: photos.flatMap((group) => group.files.map((file) => file.path)) };
  }, [section, tile.filter]);
  const count = useMemo(
    () => files.filter((path) => tile.selected.has(path)).length,
    [files, tile.selected],
  );
  if (photos.length === 0) return null;
  const checked = count === 0 ? false : count === files.length ? true : "mixed";
  const day = dayLabelText(section.date, now);
  const part = drawnPart(photos, geometry, firstRow, lastRow);
  return (
    <section className="day-section" data-section-index={index}>
      <h3 className="day-heading">
        <PickBox
          className="day-pick"
          checked={checked}
          label={fill(texts.browse.pickDay, { day })}
          onClick={() => onPickDay(files, checked !== true)}
        />
        <span>{day}</span>
        {section.unknown > 0 && (
          <span className="day-note">
            {fill(texts.browse.dayUnknownNote, { count: section.unknown })}
          </span>
        )}
      </h3>
      <div
        className="tile-grid"
        data-section-grid={section.anchor}
        data-count={photos.length}
        style={part.style}
      >
        {part.photos.map((group) => (
          <PhotoTile
            key={group.key}
            group={group}
            preview={previews.get(group.previewSource.path)}
            crop={crops.get(group.previewSource.path)}
            {...tile}
          />
        ))}
      </div>
    </section>
  );
});

export function Skeleton() {
  return (
    <div className="browse-skeleton">
      <span className="visually-hidden" role="status">
        {texts.browse.loading}
      </span>
      <div className="day-section" aria-hidden="true">
        <div className="day-heading skeleton-bar" />
        <div className="tile-grid">
          {Array.from({ length: 12 }, (_, index) => (
            <div key={index} className="tile skeleton-tile" />
          ))}
        </div>
      </div>
    </div>
  );
}

function LineIcon({ size, children }: { size: number; children: ReactNode }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width={size}
      height={size}
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.7"
    >
      {children}
    </svg>
  );
}

export const FolderIcon = () => (
  <LineIcon size={40}>
    <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
  </LineIcon>
);

export const PhotoIcon = () => (
  <LineIcon size={36}>
    <rect x="3" y="5" width="18" height="14" rx="2" />
    <circle cx="9" cy="10" r="1.6" />
    <path d="m4 17 5-5 4 4 3-3 4 4" />
  </LineIcon>
);

export const CardIcon = () => (
  <LineIcon size={16}>
    <path d="M7 3h8l4 4v12a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z" />
    <path d="M9 3v4M12 3v4M15 3v4" />
  </LineIcon>
);

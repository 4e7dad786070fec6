// The full-size preview over everything: the tile's thumbnail stands in while the camera sends the
// full image, and a slow camera gets a word of patience.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import type { FullPreview } from "../../domain/preview/full_preview";
import { texts } from "../../domain/texts";
import { useModalLayer } from "../common/modal_layers";

export const SLOW_AFTER_MS = 1500;

/** The stand-in turned as its tile turns it, so that it does not lie on its side. */
function turnedStyle(rotation: number): CSSProperties | undefined {
  const degrees = [0, -90, 180, 90][((rotation % 4) + 4) % 4]!;
  return degrees === 0 ? undefined : { transform: `rotate(${degrees}deg)` };
}

export function Lightbox({
  preview,
  onClose,
  onDecodeFailed,
  lastShownRef,
}: {
  preview: FullPreview;
  onClose(): void;
  onDecodeFailed(): void;
  /** The photo whose full image was shown last, kept by the screen across openings. */
  lastShownRef: { current: string | null };
}) {
  const layer = useRef<HTMLDivElement>(null);
  const [slowFor, setSlowFor] = useState<string | null>(null);
  const { photoKey, url } = preview;

  useModalLayer(layer, true, onClose);

  useEffect(() => {
    if (url) {
      lastShownRef.current = photoKey;
      return;
    }
    if (lastShownRef.current === photoKey) return;
    const timer = setTimeout(() => setSlowFor(photoKey), SLOW_AFTER_MS);
    return () => clearTimeout(timer);
  }, [photoKey, url, lastShownRef]);

  const slow = slowFor === photoKey && !url;
  return (
    <div
      ref={layer}
      className="lightbox"
      role="dialog"
      aria-modal="true"
      aria-label={texts.browse.photoPreview}
      tabIndex={-1}
      onClick={onClose}
    >
      {url ? (
        <>
          <img
            className="lightbox-image"
            src={url}
            alt=""
            draggable={false}
            onError={onDecodeFailed}
          />
          <button
            type="button"
            className="lightbox-close"
            aria-label={texts.browse.closePhoto}
            onClick={(event) => {
              event.stopPropagation();
              onClose();
            }}
          >
            ×
          </button>
        </>
      ) : (
        <div className="lightbox-waiting">
          {preview.thumbUrl && (
            <img
              className="lightbox-thumb"
              src={preview.thumbUrl}
              alt=""
              draggable={false}
              style={turnedStyle(preview.thumbRotation)}
            />
          )}
          <span
            className="spinner lightbox-spinner"
            role="status"
            aria-label={slow ? texts.browse.photoLoading : texts.browse.photoPreview}
          />
          {slow && <span className="lightbox-slow">{texts.browse.photoLoading}</span>}
        </div>
      )}
    </div>
  );
}

// The previews of the content manager: the caches, the thumbnail request path over them and the
// full-size preview, built with the manager as their host. The core keeps them for the screen and
// the settings; the manager sees them only through its port.
import type { ContentsPort } from "../domain/content/contents_port";
import type { PreviewParts, PreviewsHost } from "../domain/content/previews_port";
import { PreviewCaches } from "../domain/preview/caches";
import type { PreviewDatabase } from "../domain/preview/database";
import { FullPreviewer, type FullPreviewHost } from "../domain/preview/full_preview";
import { PreviewPipeline } from "../domain/preview/pipeline";

export interface Previews extends PreviewParts {
  previews: PreviewPipeline;
  caches: PreviewCaches;
  fullPreview: FullPreviewer;
}

export interface PreviewsOptions {
  /** The preview database; the web view's own when not given. */
  database?: PreviewDatabase;
  /** None of a photo's sources gave a full image; see `FullPreviewHost.unavailable`. */
  onFullPreviewUnavailable?: FullPreviewHost["unavailable"];
}

export function buildPreviews(
  contents: ContentsPort,
  host: PreviewsHost,
  options: PreviewsOptions = {},
): Previews {
  const caches = new PreviewCaches(options.database);
  const previews = new PreviewPipeline(contents, caches, host);
  const fullPreview = new FullPreviewer(contents, {
    groups: () => host.photos(),
    thumbnailOf: (path) => {
      const preview = previews.stateOf(path);
      return preview?.kind === "ready" ? { url: preview.url, rotation: preview.rotation } : null;
    },
    unavailable: (what, busy) => options.onFullPreviewUnavailable?.(what, busy),
    changed: () => host.changed(),
  });
  return { previews, caches, fullPreview };
}

// The full-size preview of one photo: its sources tried in order (the JPEG, the HEIF, the raw
// file's display image) until one gives an image the screen can show. The image's URL is revoked
// when another photo opens, when the preview closes and when an image comes for a photo no longer
// shown.
import type { ContentsPort } from "../content/contents_port";
import { groupExtension } from "../content/paths";
import type { FullImageKind, FullPreview } from "../content/previews_port";
import type { PhotoGroup, PreviewImage } from "../content/records";
import { isCameraBusy } from "../failure";
import { revokeImageUrl } from "./object_urls";

export type { FullImageKind, FullPreview } from "../content/previews_port";

export interface FullPreviewHost {
  groups(): readonly PhotoGroup[];
  /** The ready thumbnail of a path, if any. */
  thumbnailOf(path: string): { url: string; rotation: number } | null;
  /**
   * None of the photo's sources gave a full image; `video` for a group that is a video. `busy` is
   * the failure of a source that the camera was too busy to send, after which no other is tried.
   */
  unavailable(what: "photo" | "video", busy?: unknown): void;
  changed(): void;
}

/** The sources a group's full preview is tried from, in order. */
export function fullPreviewSources(group: PhotoGroup): { path: string; kind: FullImageKind }[] {
  const first = (extensions: string[]) =>
    group.files.find((file) => extensions.includes(groupExtension(file.path)));
  const sources: { path: string; kind: FullImageKind }[] = [];
  const jpeg = first(["JPG", "JPEG"]);
  if (jpeg) sources.push({ path: jpeg.path, kind: "main" });
  const heif = first(["HIF", "HEIF"]);
  if (heif) sources.push({ path: heif.path, kind: "main" });
  const raw = first(["CR3"]);
  if (raw) sources.push({ path: raw.path, kind: "display" });
  return sources;
}

export class FullPreviewer {
  private shown: FullPreview | null = null;
  private source = 0;
  /** Grows with every opening and closing, so that a late image knows it is no longer wanted. */
  private opening = 0;

  constructor(
    private readonly contents: Pick<ContentsPort, "fullImage">,
    private readonly host: FullPreviewHost,
  ) {}

  get current(): FullPreview | null {
    return this.shown;
  }

  open(photoKey: string): void {
    revokeImageUrl(this.shown?.url);
    const group = this.host.groups().find((candidate) => candidate.key === photoKey);
    const thumbnail = group ? this.host.thumbnailOf(group.previewSource.path) : null;
    this.opening += 1;
    this.shown = {
      photoKey,
      url: null,
      source: null,
      thumbUrl: thumbnail?.url ?? null,
      thumbRotation: thumbnail?.rotation ?? 0,
    };
    this.host.changed();
    void this.load(0);
  }

  /** The screen could not decode the image shown: the next source is tried. */
  decodeFailed(): void {
    if (!this.shown) return;
    void this.load(this.source + 1);
  }

  close(): void {
    if (!this.shown) return;
    revokeImageUrl(this.shown.url);
    this.shown = null;
    this.opening += 1;
    this.host.changed();
  }

  private async load(index: number, busy?: unknown): Promise<void> {
    const opening = this.opening;
    const photoKey = this.shown?.photoKey;
    const group = this.host.groups().find((candidate) => candidate.key === photoKey);
    if (!group) {
      this.close();
      return;
    }
    const source = busy === undefined ? fullPreviewSources(group)[index] : undefined;
    if (!source) {
      this.close();
      const what = group.previewSource.contentClass === "Video" ? "video" : "photo";
      if (busy === undefined) this.host.unavailable(what);
      else this.host.unavailable(what, busy);
      return;
    }
    // Any other failure counts as no image: the next source is tried.
    let refusal: unknown;
    const image: PreviewImage | null = await this.contents
      .fullImage(source.path, source.kind)
      .catch((reason: unknown) => {
        if (isCameraBusy(reason)) refusal = reason;
        return null;
      });
    if (opening !== this.opening || !this.shown) {
      revokeImageUrl(image?.url);
      return;
    }
    if (!image) {
      await this.load(index + 1, refusal);
      return;
    }
    revokeImageUrl(this.shown.url);
    this.source = index;
    this.shown = { ...this.shown, url: image.url, source };
    this.host.changed();
  }
}

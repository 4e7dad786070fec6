// Measures thumbnails' black bars a few at a time between frames, so that a screenful of tiles
// coming into view while the user scrolls does not read back every picture in one frame. The
// crops found are handed over together, at most once a frame, as each redraws the feed.
import { measureCrop, type Crop } from "./tiles";

/** The longest stretch of measuring before the page gets its turn again. */
const SLICE_MS = 4;

export class CropQueue {
  private readonly waiting = new Map<string, HTMLImageElement>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly crops: [string, Crop][] = [];
  private frame = 0;

  constructor(private readonly found: (crops: [string, Crop][]) => void) {}

  add(path: string, image: HTMLImageElement): void {
    this.waiting.set(path, image);
    this.timer ??= setTimeout(() => this.run(), 0);
  }

  stop(): void {
    if (this.timer) clearTimeout(this.timer);
    if (this.frame) cancelAnimationFrame(this.frame);
    this.timer = null;
    this.frame = 0;
    this.waiting.clear();
    this.crops.length = 0;
  }

  private run(): void {
    this.timer = null;
    const until = performance.now() + SLICE_MS;
    for (const [path, image] of this.waiting) {
      this.waiting.delete(path);
      const crop = measureCrop(image);
      if (crop) this.crops.push([path, crop]);
      if (performance.now() >= until) break;
    }
    if (this.crops.length > 0 && !this.frame) {
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.found(this.crops.splice(0));
      });
    }
    if (this.waiting.size > 0) this.timer = setTimeout(() => this.run(), 0);
  }
}

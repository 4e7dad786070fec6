// How far the day feed goes: the photos whose fetch began, how many photos the view asks for and
// how many day sections are shown, which never shrinks within a folder; the pause of the day loads;
// and the two kinds of step the reveal walk takes: the dates of photos about to be laid out, and
// the preview of one photo.
import { INFO_WAIT_MS } from "../timing";
import type { BrowseContext } from "./browse_context";
import type { EntryInformation } from "./entry_info";
import type { PhotoGroup } from "../content/records";
import type { DaySection } from "./model";

const DEFAULT_SCREENFUL = 24;
/** The reveal grows by whole multiples of this many photos. */
const REVEAL_STEP = 24;

export interface RevealState {
  revealed: number;
  started: number;
  hintEnd: number;
  cursor: number;
}

/** Sections needed to cover the first `count` photos. */
function sectionsCovering(sections: readonly DaySection[], count: number): number {
  let covered = 0;
  let needed = 0;
  for (const section of sections) {
    if (covered >= count) break;
    covered += section.photos.length;
    needed += 1;
  }
  return needed;
}

export class Reveal {
  private started = new Set<string>();
  private hintEnd = 0;
  private revealed = 0;
  private screenful = DEFAULT_SCREENFUL;
  private rootPaused = false;
  private held = false;
  constructor(
    private readonly context: BrowseContext,
    private readonly info: EntryInformation,
    /** Work may resume: the walk is woken. */
    private readonly wake: () => void,
  ) {}

  /** A new folder starts from nothing. */
  folderChanged(): void {
    this.started = new Set();
    this.hintEnd = 0;
    this.revealed = 0;
  }

  get paused(): boolean {
    return this.rootPaused || this.held;
  }

  get revealedSections(): number {
    return this.revealed;
  }

  state(): RevealState {
    return {
      revealed: this.revealed,
      started: this.started.size,
      hintEnd: this.hintEnd,
      cursor: this.context.split().asked,
    };
  }

  private step(): number {
    return Math.ceil((Math.max(1, this.screenful) + 1) / REVEAL_STEP) * REVEAL_STEP;
  }

  /** Keeps the reveal in step with a ready listing; answers whether the first day can show. */
  sync(): boolean {
    const split = this.context.split();
    const need = Math.min(this.started.size, split.asked);
    this.revealed = Math.max(this.revealed, sectionsCovering(split.sections, need));
    if (this.hintEnd === 0) this.hintEnd = this.step();
    return this.revealed > 0 || split.total === 0;
  }

  /** Asks for one more screenful of photos. */
  revealMore(): void {
    const total = this.context.photos().length;
    this.hintEnd = Math.max(
      this.hintEnd,
      Math.min(total, Math.max(this.hintEnd, this.context.split().asked) + this.step()),
    );
    this.wake();
    this.context.changed();
  }

  /** Tiles per screen as the screen measured them; answers the whole number kept. */
  setScreenful(tiles: number): number | null {
    if (!Number.isFinite(tiles) || tiles < 1) return null;
    this.screenful = Math.floor(tiles);
    return this.screenful;
  }

  /** The root's pause or the screen's scroll hold; answers whether `paused` changed. */
  setPause(rootPaused: boolean, held: boolean): boolean {
    const was = this.paused;
    this.rootPaused = rootPaused;
    this.held = held;
    if (was === this.paused) return false;
    if (!this.paused) this.wake();
    return true;
  }

  setRootPaused(paused: boolean): boolean {
    return this.setPause(paused, this.held);
  }

  hold(held: boolean): boolean {
    return this.setPause(this.rootPaused, held);
  }

  private markStarted(path: string): void {
    if (this.started.has(path)) return;
    this.started.add(path);
    this.context.changed();
  }

  isStarted(path: string): boolean {
    return this.started.has(path);
  }

  /** Waits for the folder's stored metadata; answers whether the folder is still the one shown. */
  private async storedMetaFor(folder: string | null): Promise<boolean> {
    await this.info.storedMetaSettled();
    return this.context.state().directory === folder;
  }

  /**
   * Starts the photos and asks the camera the dates that nothing knows yet; a date already being
   * asked is awaited, not asked twice. A failure is asked again the next time it is needed.
   */
  async fetchDates(groups: readonly PhotoGroup[]): Promise<void> {
    if (this.paused) return;
    const folder = this.context.state().directory;
    if (!(await this.storedMetaFor(folder))) return;
    const paths = groups.map((group) => group.previewSource.path);
    for (const path of paths) this.markStarted(path);
    this.info.applyKnownDates(paths);
    const unknown = paths.filter((path) => this.info.nothingKnown(path));
    const asking = unknown.filter((path) => this.info.isAsking(path));
    const ask = unknown.filter((path) => !this.info.isAsking(path));
    await Promise.all([
      this.info.whenAnswered(asking, INFO_WAIT_MS),
      ask.length > 0 ? this.info.ask(ask) : null,
    ]);
  }

  /** Asks the preview pipeline for one photo's preview and waits until it settles. */
  async fetchPreview(group: PhotoGroup): Promise<void> {
    if (this.paused) return;
    const { context } = this;
    const folder = context.state().directory;
    if (!(await this.storedMetaFor(folder))) return;
    const path = group.previewSource.path;
    if (context.previews.isSettled(path)) return;
    this.markStarted(path);
    await context.previews.ensurePreviews([path], { awaitSettle: true });
  }
}

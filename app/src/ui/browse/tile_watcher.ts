// Which drawn tiles intersect the view, kept across the redraws of a windowed feed: tiles that
// are drawn are watched, tiles that are no longer drawn are forgotten. Without intersection
// reports every drawn tile counts as visible (reported as null).
export class TileWatcher {
  private readonly observer: IntersectionObserver | null;
  private readonly watched = new Map<Element, string>();
  private readonly visible = new Set<string>();

  constructor(
    private readonly report: (visible: ReadonlySet<string> | null, drawn: string[]) => void,
    root: Element | null,
  ) {
    this.observer =
      typeof IntersectionObserver === "undefined"
        ? null
        : new IntersectionObserver((changes) => this.changed(changes), { root });
  }

  /** The tiles drawn now, each with its path in `data-tile-path`. */
  watch(tiles: Iterable<HTMLElement>): void {
    const current = new Map<Element, string>();
    for (const tile of tiles) current.set(tile, tile.dataset.tilePath!);
    let dropped = false;
    for (const [tile, path] of this.watched) {
      if (current.get(tile) === path) continue;
      this.observer?.unobserve(tile);
      this.watched.delete(tile);
      dropped = this.visible.delete(path) || dropped;
    }
    for (const [tile, path] of current) {
      if (this.watched.has(tile)) continue;
      this.watched.set(tile, path);
      this.observer?.observe(tile);
    }
    if (!this.observer) this.report(null, [...current.values()]);
    else if (dropped) this.report(this.visible, []);
  }

  stop(): void {
    this.observer?.disconnect();
    this.watched.clear();
    this.visible.clear();
  }

  private changed(changes: IntersectionObserverEntry[]): void {
    for (const change of changes) {
      const path = this.watched.get(change.target);
      if (path === undefined) continue;
      if (change.isIntersecting) this.visible.add(path);
      else this.visible.delete(path);
    }
    this.report(this.visible, []);
  }
}

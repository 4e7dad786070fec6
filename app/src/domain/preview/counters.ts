// The caches' counters, which the diagnostic report carries. They only grow and live as long as
// the page; `entries` is read from its layer at the moment of the snapshot.

export const CACHE_LAYERS = ["previewMemory", "previewDisk", "list", "local"] as const;
export type CacheLayer = (typeof CACHE_LAYERS)[number];
export type CounterName = "hit" | "miss" | "evict" | "write" | "dropped" | "refetch" | "skip";

export interface CacheLayerCounters {
  layer: CacheLayer;
  hit: number;
  miss: number;
  evict: number;
  write: number;
  dropped: number;
  refetch: number;
  skip: number;
  entries: number;
}

type Counts = Record<CounterName, number>;
const zero = (): Counts => ({
  hit: 0,
  miss: 0,
  evict: 0,
  write: 0,
  dropped: 0,
  refetch: 0,
  skip: 0,
});

export class CacheCounters {
  private readonly counts = new Map<CacheLayer, Counts>(
    CACHE_LAYERS.map((layer) => [layer, zero()]),
  );
  private readonly gauges = new Map<CacheLayer, () => number>();

  add(layer: CacheLayer, counter: CounterName, amount = 1): void {
    if (!(amount > 0)) return;
    this.counts.get(layer)![counter] += amount;
  }

  /** Where a layer's `entries` is read from; `local` has none and reads 0. */
  gauge(layer: CacheLayer, read: () => number): void {
    this.gauges.set(layer, read);
  }

  snapshot(): CacheLayerCounters[] {
    return CACHE_LAYERS.map((layer) => ({
      layer,
      ...this.counts.get(layer)!,
      entries: layer === "local" ? 0 : (this.gauges.get(layer)?.() ?? 0),
    }));
  }
}

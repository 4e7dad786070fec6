// The page's waits in one place (browsing, previews, the connection supervision), and the means to
// wait with an upper bound, for steps that must not hold the page up on a slow camera or store.

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export const TIMED_OUT = Symbol("timed out");

/** The work's result, or TIMED_OUT once `ms` have passed first; the timer goes either way. */
export function withinLimit<T>(work: Promise<T>, ms: number): Promise<T | typeof TIMED_OUT> {
  let timer: ReturnType<typeof setTimeout>;
  const limit = new Promise<typeof TIMED_OUT>(
    (resolve) => (timer = setTimeout(() => resolve(TIMED_OUT), ms)),
  );
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

/**
 * Lets a caller await a condition on state that others change: whoever changes that state calls
 * `notify`, and each waiter tests its condition again then, instead of looking at a clock.
 */
export class ChangeSignal {
  private readonly waiters = new Set<() => void>();

  notify(): void {
    for (const waiter of [...this.waiters]) waiter();
  }

  /** Resolves true once `holds()` is true, or false when `ms` have passed first. */
  until(holds: () => boolean, ms: number): Promise<boolean> {
    if (holds()) return Promise.resolve(true);
    return new Promise((resolve) => {
      const finish = (held: boolean) => {
        clearTimeout(timer);
        this.waiters.delete(test);
        resolve(held);
      };
      const test = () => {
        if (holds()) finish(true);
      };
      const timer = setTimeout(() => finish(false), ms);
      this.waiters.add(test);
    });
  }
}

// How long browsing waits, and for what.
/** For a folder's stored metadata before a photo is fetched. */
export const STORED_META_WAIT_MS = 1000;
/** Before a listing page that the camera refused as busy, twice already, is asked again. */
export const BUSY_PAGE_WAITS_MS = [1000, 2000, 4000];
/** For the preview memory to be warmed from the store before a folder is listed. */
export const WARM_UP_WAIT_MS = 1000;
/** For a date request already under way for a photo the reveal walk is about to fetch. */
export const INFO_WAIT_MS = 1500;
/** Scrolling holds the reveal walk until this long after the last scroll event. */
export const SCROLL_HOLD_MS = 200;
/** A drawn tile is asked for its picture once it has stayed in view this long. */
export const VIEW_DWELL_MS = 150;

// How long the previews wait, and for what.
/** Before a failed thumbnail is asked again, twice at most. */
export const THUMBNAIL_RETRY_MS = 400;
/** Before a camera that refused as busy is asked again the first time; each refusal doubles it, */
export const BUSY_RETRY_FIRST_MS = 1000;
/** up to this. */
export const BUSY_RETRY_MOST_MS = 8000;
/** Before a thumbnail that did not render is asked again, with the others that failed meanwhile. */
export const RENDER_RETRY_MS = 16;
/** For one lookup of a thumbnail in the page's database. */
export const STORE_LOOKUP_LIMIT_MS = 1000;
/** For the photo of a step of the reveal walk to be no longer asked for. */
export const SETTLE_LIMIT_MS = 1500;

// How long the connection supervision waits, and for what.
/** The silent discovery's and a search's own limit: the watchdog's less 1 s. */
export const DISCOVERY_TIME_LIMIT_MS = 6_000;
/** A search that has not answered by then shows that nothing was found. */
export const DISCOVERY_WATCHDOG_MS = 7_000;
/** Between two polls of the camera's events while connected. */
export const POLL_PERIOD_MS = 3_000;
/** Idle longer than this and a poll may hold the line open, waiting for the camera's events. */
export const WATCH_AFTER_IDLE_MS = 3_000;
/** Before the first reconnect step; later ones wait a multiple of it. */
export const RECONNECT_BASE_MS = 5_000;

// Waits with an upper bound, for steps that must not hold the page up on a slow camera or store.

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

// How long browsing waits, and for what.
/** For a folder's stored metadata before a photo is fetched. */
export const STORED_META_WAIT_MS = 1000;
/** For the preview memory to be warmed from the store before a folder is listed. */
export const WARM_UP_WAIT_MS = 1000;
/** For a date request already under way for a photo the reveal walk is about to fetch. */
export const INFO_WAIT_MS = 1500;
/** Scrolling holds the reveal walk until this long after the last scroll event. */
export const SCROLL_HOLD_MS = 200;
/** A drawn tile is asked for its picture once it has stayed in view this long. */
export const VIEW_DWELL_MS = 150;

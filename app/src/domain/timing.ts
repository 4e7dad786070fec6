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

// Handlers that outlive a render (a key listener, a walk, a dialog's buttons) read the props and
// callbacks of the last committed render through this, without re-running the effects that hold
// them whenever a parent passes a new function.
import { useLayoutEffect, useRef } from "react";

/** A ref to `value` as of the last commit. Read it in handlers and effects, never in render. */
export function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}

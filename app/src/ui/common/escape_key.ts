// Menus, dialogs and the lightbox close on Escape while they are open.
import { useEffect, useRef } from "react";

/** Calls the latest `onEscape` for each Escape key press while `active` holds. */
export function useEscapeKey(active: boolean, onEscape: (event: KeyboardEvent) => void) {
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") latest.current(event);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [active]);
}

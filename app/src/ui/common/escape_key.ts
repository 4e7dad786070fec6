// Menus, dialogs and the lightbox close on Escape while they are open.
import { useEffect, useEffectEvent } from "react";

/** Calls the latest `onEscape` for each Escape key press while `active` holds. */
export function useEscapeKey(active: boolean, onEscape: (event: KeyboardEvent) => void) {
  const escape = useEffectEvent(onEscape);
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") escape(event);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [active]);
}

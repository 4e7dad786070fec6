// Where the keyboard's focus goes when an action replaces the view: the control that was used
// (the camera's row, a folder tile, the selection bar's button) leaves the screen, and the focus
// would fall back to the page's body, many Tabs away from the new view. The new view's first
// useful control takes it instead, as soon as it is drawn.
//
// Only one such move waits at a time: a newer action's replaces it. A focus that the user has put
// somewhere meanwhile is left alone, and the wait ends after a while, so a view that never draws
// the control does not take the focus away later.

export const FOCUS_PATIENCE_MS = 10_000;

/** The first useful control of each view that an action opens. */
export const focusTargets = {
  /** After connecting: the first tile of the place the browse tab opens on. */
  firstTile: ".browse-screen .tile .tile-picture",
  /**
   * After entering a folder, or going up: the breadcrumb's name of the place now shown (asked for
   * fresh, as the name of the place left matches too).
   */
  folderHeading:
    '.browse-screen .breadcrumb [aria-current="page"], .browse-screen .breadcrumb span.crumb-root',
  /** After starting an export: the job's progress card. */
  exportCard: ".export-screen .export-progress",
} as const;

let pending: (() => void) | null = null;

function drawn(element: Element): element is HTMLElement {
  return (
    element instanceof HTMLElement &&
    element.closest("[hidden], [inert]") === null &&
    element.getClientRects().length > 0
  );
}

export interface FocusOptions {
  /** Only an element drawn after the call: the view still shows the place being left. */
  fresh?: boolean;
  patienceMs?: number;
}

/**
 * Focuses the first drawn element that matches `selector` once there is one. An element that
 * cannot take the focus by itself, such as a heading, is made focusable for this (tabindex -1).
 * Answers a function that gives the wait up.
 */
export function focusWhenDrawn(selector: string, options: FocusOptions = {}): () => void {
  const { fresh = false, patienceMs = FOCUS_PATIENCE_MS } = options;
  pending?.();
  const left = document.activeElement;
  const old = new Set(fresh ? document.querySelectorAll(selector) : []);
  // Focus on the body, still on the control that was used, or on one that a hidden view holds
  // (a dialog gives it back to its opener) has not been put anywhere yet.
  const free = () => {
    const active = document.activeElement;
    return active === null || active === document.body || active === left || !drawn(active);
  };

  let stopped = false;
  const attempt = () => {
    if (stopped) return;
    if (!free()) return stop();
    const target = [...document.querySelectorAll(selector)].find(
      (element): element is HTMLElement => !old.has(element) && drawn(element),
    );
    if (!target) return;
    if (target.tabIndex < 0 && !target.hasAttribute("tabindex"))
      target.setAttribute("tabindex", "-1");
    // The engine shows a focus moved by a script only after keyboard focus, and the control used
    // may have been clicked; the mark draws the ring whatever the user pressed, until the focus
    // moves on.
    target.dataset.focusMoved = "";
    target.addEventListener("blur", () => delete target.dataset.focusMoved, { once: true });
    target.focus();
    stop();
  };

  const observer = new MutationObserver(attempt);
  const timer = setTimeout(() => stop(), patienceMs);
  function stop() {
    stopped = true;
    observer.disconnect();
    clearTimeout(timer);
    if (pending === stop) pending = null;
  }
  pending = stop;
  observer.observe(document.body, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ["hidden", "inert"],
  });
  // The view may be drawn already, or be drawn in this very task.
  queueMicrotask(attempt);
  return stop;
}

// Dialogs and the lightbox are modal layers. While one is shown, the topmost shown layer alone
// takes the keyboard: it holds the focus, keeps Tab inside itself and answers Escape, and the rest
// of the page is inert. When it goes, the focus goes back to where it was before it came.
//
// A layer inside a hidden view (a tab not shown) is not shown: it neither takes the keyboard nor
// makes the page inert until its view is shown again.
import { useEffectEvent, useLayoutEffect, useState, type RefObject } from "react";

/** Elements with this attribute stay usable under every layer: the window's buttons, the toasts. */
export const ABOVE_MODALS = "data-above-modals";

interface Layer {
  element: HTMLElement;
  /** Called on Escape while this layer is on top. */
  onEscape: () => void;
  /** What had the focus when the layer opened. */
  openedFrom: Element | null;
  returnTo: Element | null;
  lastFocused: Element | null;
}

const layers: Layer[] = [];
const madeInert = new Set<Element>();
let top: Layer | null = null;
let watcher: MutationObserver | null = null;

const isShown = (layer: Layer) => layer.element.isConnected && !layer.element.closest("[hidden]");

function topmost(): Layer | null {
  for (let index = layers.length - 1; index >= 0; index--)
    if (isShown(layers[index]!)) return layers[index]!;
  return null;
}

function focusable(element: Element | null): element is HTMLElement {
  return (
    element instanceof HTMLElement &&
    element.isConnected &&
    !element.closest("[inert],[hidden]") &&
    !(element as HTMLButtonElement).disabled
  );
}

function focusInto(layer: Layer) {
  if (layer.element.contains(document.activeElement)) return;
  const last = layer.lastFocused;
  if (focusable(last) && layer.element.contains(last)) last.focus();
  else layer.element.focus();
}

/** Everything but the top layer, its ancestors and what stays above the layers is inert. */
function markInert(layer: Layer | null) {
  const wanted = new Set<Element>();
  for (let node: Element | null = layer?.element ?? null; node?.parentElement;) {
    if (node === document.body) break;
    const parent: Element = node.parentElement;
    for (const sibling of parent.children) {
      if (sibling === node || sibling.hasAttribute(ABOVE_MODALS)) continue;
      if (sibling instanceof HTMLScriptElement || sibling instanceof HTMLStyleElement) continue;
      // One made inert by someone else is theirs to keep.
      if (sibling.hasAttribute("inert") && !madeInert.has(sibling)) continue;
      wanted.add(sibling);
    }
    node = parent;
  }
  // Only what changes is touched: the page may add rows behind a layer many times a second.
  for (const element of madeInert)
    if (!wanted.has(element)) {
      element.removeAttribute("inert");
      madeInert.delete(element);
    }
  for (const element of wanted)
    if (!madeInert.has(element)) {
      element.setAttribute("inert", "");
      madeInert.add(element);
    }
}

function update() {
  const previous = top;
  const next = topmost();
  markInert(next);
  top = next;
  if (next === previous) return;
  if (next) {
    const active = document.activeElement;
    next.returnTo =
      active && active !== document.body && !next.element.contains(active)
        ? active
        : next.openedFrom;
    focusInto(next);
  } else if (
    previous &&
    (!document.activeElement ||
      document.activeElement === document.body ||
      previous.element.contains(document.activeElement) ||
      !previous.element.isConnected)
  ) {
    if (focusable(previous.returnTo)) previous.returnTo.focus();
  }
}

function tabbables(root: HTMLElement): HTMLElement[] {
  const candidates = root.querySelectorAll<HTMLElement>(
    'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])',
  );
  return [...candidates].filter(
    (element) =>
      focusable(element) &&
      element.tabIndex >= 0 &&
      (typeof element.checkVisibility !== "function" || element.checkVisibility()),
  );
}

function onKeyDown(event: KeyboardEvent) {
  const layer = top;
  if (!layer) return;
  if (event.key === "Escape") {
    // Only the top layer hears it, and nothing under it: not a menu, not a lower dialog.
    event.preventDefault();
    event.stopPropagation();
    layer.onEscape();
    return;
  }
  if (event.key !== "Tab") return;
  const items = tabbables(layer.element);
  const active = document.activeElement;
  const inside = active instanceof HTMLElement && layer.element.contains(active);
  let target: HTMLElement | undefined;
  if (items.length === 0) target = layer.element;
  else if (!inside) target = event.shiftKey ? items[items.length - 1] : items[0];
  else if (event.shiftKey && (active === items[0] || active === layer.element))
    target = items[items.length - 1];
  else if (!event.shiftKey && active === items[items.length - 1]) target = items[0];
  if (!target) return;
  event.preventDefault();
  target.focus();
}

function onFocusIn(event: FocusEvent) {
  for (const layer of layers)
    if (event.target instanceof Element && layer.element.contains(event.target))
      layer.lastFocused = event.target;
}

function add(layer: Layer) {
  if (layers.length === 0) {
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("focusin", onFocusIn, true);
    // A view shown or hidden changes which layer is on top; what the page adds behind the top
    // layer while it is open must be inert too.
    watcher = new MutationObserver(update);
    watcher.observe(document.body, {
      attributes: true,
      attributeFilter: ["hidden"],
      childList: true,
      subtree: true,
    });
  }
  layers.push(layer);
  update();
}

function remove(layer: Layer) {
  const index = layers.indexOf(layer);
  if (index >= 0) layers.splice(index, 1);
  update();
  if (layers.length === 0) {
    document.removeEventListener("keydown", onKeyDown, true);
    document.removeEventListener("focusin", onFocusIn, true);
    watcher?.disconnect();
    watcher = null;
  }
}

/**
 * Makes the element of `ref` a modal layer while `open` holds. `onEscape` is what Escape does
 * while it is the top layer; leave it out where the layer must not be dismissed.
 */
export function useModalLayer(
  ref: RefObject<HTMLElement | null>,
  open: boolean,
  onEscape?: () => void,
) {
  const escape = useEffectEvent(() => onEscape?.());
  // What had the focus before the render that opened the layer: a default button's autoFocus
  // moves it before any effect of ours runs.
  const [openedFrom, setOpenedFrom] = useState<Element | null>(null);
  const [wasOpen, setWasOpen] = useState(false);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) setOpenedFrom(document.activeElement);
  }
  useLayoutEffect(() => {
    const element = ref.current;
    if (!open || !element) return;
    const layer: Layer = {
      element,
      onEscape: () => escape(),
      openedFrom,
      returnTo: null,
      lastFocused: element.contains(document.activeElement) ? document.activeElement : null,
    };
    add(layer);
    return () => remove(layer);
  }, [open, openedFrom, ref]);
}

// Platforms with a back key call `__orviHandleBack`; it asks the handlers from the last registered
// to the first and stops at the first that consumes the key. Nothing calls it on desktops.
import { useEffect, useEffectEvent } from "react";

export type BackHandler = () => boolean;

const handlers: BackHandler[] = [];

export function registerBackHandler(handler: BackHandler): () => void {
  handlers.push(handler);
  return () => {
    const index = handlers.lastIndexOf(handler);
    if (index >= 0) handlers.splice(index, 1);
  };
}

export function handleBack(): boolean {
  for (let index = handlers.length - 1; index >= 0; index--) if (handlers[index]!()) return true;
  return false;
}

declare global {
  interface Window {
    __orviHandleBack?: () => boolean;
  }
}

export function installBackKey(): () => void {
  window.__orviHandleBack = handleBack;
  return () => {
    if (window.__orviHandleBack === handleBack) delete window.__orviHandleBack;
  };
}

/** Keeps `handler` registered while the component lives; the latest handler is always asked. */
export function useBackHandler(handler: BackHandler) {
  const onBack = useEffectEvent(handler);
  useEffect(() => registerBackHandler(() => onBack()), []);
}

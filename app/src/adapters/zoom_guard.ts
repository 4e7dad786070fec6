// The page is laid out for one scale: pinch gestures must not zoom it.
const gestures = ["gesturestart", "gesturechange", "gestureend"] as const;

const refuse = (event: Event) => {
  if (event.cancelable) event.preventDefault();
};

export function installZoomGuard(target: Document = document): () => void {
  for (const name of gestures) target.addEventListener(name, refuse, { passive: false });
  return () => {
    for (const name of gestures) target.removeEventListener(name, refuse);
  };
}

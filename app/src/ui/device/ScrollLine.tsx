// A one-line text that scrolls sideways instead of wrapping, with "…" marks on the side where more
// text lies. Long camera names and serial numbers stay readable without breaking the card's grid.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

/** After a finger lets go (or a touch is cancelled) the pressed look lasts this long. */
const TOUCH_RELEASE_MS = 350;

interface Marks {
  left: boolean;
  right: boolean;
}

export function ScrollLine({ text, className }: { text: ReactNode; className?: string }) {
  const box = useRef<HTMLSpanElement>(null);
  const [marks, setMarks] = useState<Marks>({ left: false, right: false });
  const [pressed, setPressed] = useState(false);
  const drag = useRef<{ x: number; scroll: number } | null>(null);
  const touchTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const measure = useCallback(() => {
    const element = box.current;
    if (!element) return;
    const left = element.scrollLeft > 1;
    const right = element.scrollWidth - element.clientWidth - element.scrollLeft > 1;
    setMarks((old) => (old.left === left && old.right === right ? old : { left, right }));
  }, []);

  // A new text starts at its beginning.
  useLayoutEffect(() => {
    if (box.current) box.current.scrollLeft = 0;
    measure();
  }, [text, measure]);

  useEffect(() => {
    const element = box.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [measure]);

  useEffect(
    () => () => {
      if (touchTimer.current) clearTimeout(touchTimer.current);
    },
    [],
  );

  const touched = () => {
    setPressed(true);
    if (touchTimer.current) clearTimeout(touchTimer.current);
    touchTimer.current = setTimeout(() => setPressed(false), TOUCH_RELEASE_MS);
  };

  useEffect(() => {
    if (!pressed || !drag.current) return;
    const onMove = (event: MouseEvent) => {
      const start = drag.current;
      if (!start || !box.current) return;
      box.current.scrollLeft = start.scroll - (event.clientX - start.x);
    };
    const onUp = () => {
      drag.current = null;
      setPressed(false);
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [pressed]);

  const classes = ["scroll-line", pressed ? "scroll-line-pressed" : "", className ?? ""];
  return (
    <span className="scroll-line-frame">
      <span
        ref={box}
        className={classes.filter(Boolean).join(" ")}
        onScroll={measure}
        onMouseDown={(event) => {
          if (event.button !== 0 || !box.current) return;
          drag.current = { x: event.clientX, scroll: box.current.scrollLeft };
          setPressed(true);
        }}
        onTouchStart={() => {
          if (touchTimer.current) clearTimeout(touchTimer.current);
          setPressed(true);
        }}
        onTouchMove={touched}
        onTouchEnd={touched}
        onTouchCancel={touched}
      >
        {text}
      </span>
      {!pressed && marks.left && (
        <span className="scroll-line-mark scroll-line-mark-left" aria-hidden="true">
          …
        </span>
      )}
      {!pressed && marks.right && (
        <span className="scroll-line-mark scroll-line-mark-right" aria-hidden="true">
          …
        </span>
      )}
    </span>
  );
}

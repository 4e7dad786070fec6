// The tip-code image, with a menu of what the platform can do with it. A click toggles the menu, a
// right click opens it on its first item, and on touch a long press opens it.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { DonateOptions } from "../../adapters/commands";
import { texts } from "../../domain/texts";
import { moveInMenu, useEscapeKey } from "../common";

const t = texts.settings;

export const LONG_PRESS_MS = 450;
export const LONG_PRESS_SLOP_PX = 10;
/** After a long press opened the menu, the click of the lifted finger must not close it. */
export const CLICK_AFTER_PRESS_MS = 800;
/** A second press this soon after the last one is ignored. */
export const REPEAT_PRESS_MS = 200;

export type TipAction = "share" | "save";

export function tipActions(options: DonateOptions | null): TipAction[] {
  if (!options) return [];
  const actions: TipAction[] = [];
  if (options.share) actions.push("share");
  if (options.save === "photos" || options.save === "downloads") actions.push("save");
  return actions;
}

export function TipCard({
  options,
  dark,
  onAction,
}: {
  options: DonateOptions | null;
  /** Whether the dark tokens are in force. */
  dark: boolean;
  onAction: (action: TipAction) => void;
}) {
  const actions = tipActions(options);
  const [open, setOpen] = useState(false);
  const card = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const firstItem = useRef<HTMLButtonElement>(null);
  const focusFirst = useRef(false);
  const press = useRef<{ x: number; y: number; timer: ReturnType<typeof setTimeout> } | null>(null);
  const lastPressAt = useRef(-Infinity);
  const openedByPressAt = useRef(-Infinity);

  const endPress = () => {
    if (press.current) clearTimeout(press.current.timer);
    press.current = null;
  };
  useEffect(() => endPress, []);

  useEffect(() => {
    if (!open) return;
    if (focusFirst.current) firstItem.current?.focus();
    focusFirst.current = false;
    const onOutside = (event: PointerEvent | MouseEvent) => {
      if (!card.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", onOutside);
    return () => document.removeEventListener("pointerdown", onOutside);
  }, [open]);
  useEscapeKey(open, () => {
    setOpen(false);
    trigger.current?.focus();
  });

  const images = (
    <>
      <img
        className="tip-image"
        src="/donate/light.jpg"
        alt={t.thanksAlt}
        hidden={dark}
        draggable={false}
      />
      <img
        className="tip-image"
        src="/donate/dark.jpg"
        alt={t.thanksAlt}
        hidden={!dark}
        draggable={false}
      />
    </>
  );

  if (actions.length === 0) return <div className="tip-card">{images}</div>;

  const onPointerDown = (event: ReactPointerEvent) => {
    if (event.pointerType !== "touch") return;
    const now = performance.now();
    if (now - lastPressAt.current < REPEAT_PRESS_MS) return;
    lastPressAt.current = now;
    endPress();
    press.current = {
      x: event.clientX,
      y: event.clientY,
      timer: setTimeout(() => {
        press.current = null;
        openedByPressAt.current = performance.now();
        setOpen(true);
      }, LONG_PRESS_MS),
    };
  };
  const onPointerMove = (event: ReactPointerEvent) => {
    const start = press.current;
    if (start && Math.hypot(event.clientX - start.x, event.clientY - start.y) > LONG_PRESS_SLOP_PX)
      endPress();
  };

  const choose = (action: TipAction) => {
    setOpen(false);
    onAction(action);
  };

  return (
    <div className="tip-card" ref={card}>
      <button
        ref={trigger}
        type="button"
        className="tip-trigger"
        aria-label={t.thanksActions}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          if (performance.now() - openedByPressAt.current < CLICK_AFTER_PRESS_MS) return;
          setOpen((shown) => !shown);
        }}
        onContextMenu={(event) => {
          event.preventDefault();
          if (open) firstItem.current?.focus();
          else {
            focusFirst.current = true;
            setOpen(true);
          }
        }}
        onKeyDown={(event) => {
          if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
          event.preventDefault();
          if (open) firstItem.current?.focus();
          else {
            focusFirst.current = true;
            setOpen(true);
          }
        }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endPress}
        onPointerCancel={endPress}
      >
        {images}
      </button>
      {open && (
        <div
          className="tip-menu"
          role="menu"
          aria-label={t.thanksActions}
          onKeyDown={(event) => {
            if (event.key === "Tab") setOpen(false);
            else moveInMenu(event);
          }}
        >
          {actions.map((action, index) => (
            <button
              key={action}
              ref={index === 0 ? firstItem : undefined}
              type="button"
              role="menuitem"
              onClick={() => choose(action)}
            >
              {action === "share"
                ? t.thanksShare
                : options?.save === "photos"
                  ? t.thanksSavePhotos
                  : t.thanksSaveDownloads}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

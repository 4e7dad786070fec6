import { useId, useRef, type ReactNode } from "react";
import { useModalLayer } from "./modal_layers";

export interface DialogProps {
  open: boolean;
  title: ReactNode;
  subtitle?: ReactNode;
  children?: ReactNode;
  /** The row of buttons. */
  footer?: ReactNode;
  /** Whether Escape and a click on the backdrop dismiss it. */
  dismissable?: boolean;
  onDismiss?: () => void;
  role?: "alertdialog" | "dialog";
}

/** The modal frame every dialog of the page uses. */
export function Dialog({
  open,
  title,
  subtitle,
  children,
  footer,
  dismissable = false,
  onDismiss,
  role = "alertdialog",
}: DialogProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);

  // A button the dialog marks as its default keeps the focus it took; else the panel takes it.
  useModalLayer(panel, open, dismissable ? () => onDismiss?.() : undefined);

  if (!open) return null;
  return (
    <div
      className="dialog-backdrop"
      onClick={(event) => {
        if (dismissable && event.target === event.currentTarget) onDismiss?.();
      }}
    >
      <div
        ref={panel}
        className="dialog"
        role={role}
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <h2 id={titleId} className="dialog-title">
          {title}
        </h2>
        {subtitle != null && <p className="dialog-subtitle">{subtitle}</p>}
        {children != null && <div className="dialog-content">{children}</div>}
        {footer != null && <div className="dialog-footer">{footer}</div>}
      </div>
    </div>
  );
}

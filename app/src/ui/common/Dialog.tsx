import { useId, useRef, type ReactNode } from "react";
import { useModalLayer } from "./modal_layers";
import { Phrases } from "./phrases";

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
        {/* Named by the plain text, whatever pieces it is drawn in. */}
        <h2
          id={titleId}
          className="dialog-title"
          aria-label={typeof title === "string" ? title : undefined}
        >
          {typeof title === "string" ? <Phrases text={title} /> : title}
        </h2>
        {subtitle != null && (
          <p className="dialog-subtitle">
            {typeof subtitle === "string" ? <Phrases text={subtitle} /> : subtitle}
          </p>
        )}
        {children != null && (
          <div className="dialog-content">
            {typeof children === "string" ? <Phrases text={children} /> : children}
          </div>
        )}
        {footer != null && <div className="dialog-footer">{footer}</div>}
      </div>
    </div>
  );
}

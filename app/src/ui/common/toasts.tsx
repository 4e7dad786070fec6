import { createContext, useCallback, useContext, useEffect, useMemo, useState } from "react";
import { failureNotice, failureText } from "../../domain/failure";
import { ABOVE_MODALS } from "./modal_layers";
import { Phrases } from "./phrases";

export interface Toast {
  id: number;
  text: string;
  error: boolean;
}

export const TOAST_MS = 2400;

/** At most one toast: a push of the text already shown is ignored, any other replaces it. */
export function pushToast(current: Toast | null, text: string, error: boolean): Toast | null {
  if (current?.text === text) return current;
  return { id: (current?.id ?? 0) + 1, text, error };
}

/** What every screen gets for short messages and for reporting a failed command. */
export interface Notices {
  notify(text: string): void;
  notifyError(text: string): void;
  /** The general error toast: "出错了：" and the failure's text. */
  reportFailure(failure: unknown): void;
  /** The plain error toast: the failure's text alone. */
  reportPlainFailure(failure: unknown): void;
}

export function useToasts() {
  const [toast, setToast] = useState<Toast | null>(null);
  const push = useCallback(
    (text: string, error: boolean) => setToast((current) => pushToast(current, text, error)),
    [],
  );
  const dismiss = useCallback(
    (id: number) => setToast((current) => (current?.id === id ? null : current)),
    [],
  );
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => dismiss(toast.id), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast, dismiss]);
  const notices = useMemo<Notices>(
    () => ({
      notify: (text) => push(text, false),
      notifyError: (text) => push(text, true),
      reportFailure: (failure) => push(failureNotice(failure), true),
      reportPlainFailure: (failure) => push(failureText(failure), true),
    }),
    [push],
  );
  return { toast, dismiss, notices };
}

const ignore = () => {};
const NoticesContext = createContext<Notices>({
  notify: ignore,
  notifyError: ignore,
  reportFailure: ignore,
  reportPlainFailure: ignore,
});

export const NoticesProvider = NoticesContext.Provider;
export const useNotices = () => useContext(NoticesContext);

export function ToastArea({
  toast,
  onDismiss,
}: {
  toast: Toast | null;
  onDismiss: (id: number) => void;
}) {
  return (
    // Plain text in the live region, so that it is read as the message it is; a click still
    // takes it away early, and it goes by itself for those who cannot click.
    <div
      className="toast-area"
      aria-live={toast?.error ? "assertive" : "polite"}
      role="status"
      {...{ [ABOVE_MODALS]: "" }}
    >
      {toast && (
        <div
          key={toast.id}
          className={toast.error ? "toast toast-error" : "toast"}
          onClick={() => onDismiss(toast.id)}
        >
          <Phrases text={toast.text} />
        </div>
      )}
    </div>
  );
}

import { Component, type ErrorInfo, type ReactNode } from "react";
import { texts } from "../domain/texts";
import { Button } from "../ui/common/Button";
import { Phrases } from "../ui/common/phrases";

/** What failed, as a developer reads it: the error's name and message. */
function describeError(error: unknown): string {
  if (error instanceof Error) return error.message ? `${error.name}: ${error.message}` : error.name;
  try {
    return String(error);
  } catch {
    return "";
  }
}

/**
 * A fault while drawing replaces the whole page with a card whose only way back is a reload. The
 * card shows what failed, since its hint asks the user to pass that on.
 */
export class ErrorBoundary extends Component<
  { children: ReactNode; reload?: () => void },
  { failed: boolean; message: string }
> {
  state = { failed: false, message: "" };

  static getDerivedStateFromError(error: unknown) {
    return { failed: true, message: describeError(error) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("[orvi] root error boundary caught:", error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    const reload = this.props.reload ?? (() => window.location.reload());
    return (
      <div className="error-page" data-drag-region>
        <div className="card error-card" role="alert">
          <h1>{texts.error.heading}</h1>
          {this.state.message && <pre className="error-message">{this.state.message}</pre>}
          <p className="muted">
            <Phrases text={texts.error.reloadHint} />
          </p>
          <Button variant="primary" onClick={reload}>
            {texts.error.reload}
          </Button>
        </div>
      </div>
    );
  }
}

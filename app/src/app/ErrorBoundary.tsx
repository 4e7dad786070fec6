import { Component, type ErrorInfo, type ReactNode } from "react";
import { texts } from "../domain/texts";
import { Button } from "../ui/common/Button";

/** A fault while drawing replaces the whole page with a card whose only way back is a reload. */
export class ErrorBoundary extends Component<
  { children: ReactNode; reload?: () => void },
  { failed: boolean }
> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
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
          <p className="muted">{texts.error.reloadHint}</p>
          <Button variant="primary" onClick={reload}>
            {texts.error.reload}
          </Button>
        </div>
      </div>
    );
  }
}

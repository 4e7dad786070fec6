import { createRoot } from "react-dom/client";
import { readTheme } from "../domain/storage";
import { applyTheme } from "../tokens/theme";
import { App } from "./App";
import "../tokens/tokens.css";
import "../ui/common/common.css";
import "./app.css";

// Before anything is drawn: the root's own effect comes only after its first paint, and a stored
// dark theme would flash light until then.
applyTheme(readTheme());

createRoot(document.getElementById("root")!).render(<App />);

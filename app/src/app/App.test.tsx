import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { App } from "./App";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

test("shows the version that the host reports", async () => {
  const operate = vi.fn().mockResolvedValue("9.8.7");
  vi.stubGlobal("__ORVI_HOST__", { operate });
  render(<App />);
  await screen.findByText("9.8.7");
  expect(operate).toHaveBeenCalledWith("app.version", undefined);
});

test("shows the name alone when there is no host to ask", async () => {
  const { container } = render(<App />);
  await screen.findByRole("heading");
  expect(container.textContent).toBe("OrviExport");
});

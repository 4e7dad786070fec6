import { afterEach, expect, test, vi } from "vitest";
import { storageKeys } from "../domain/storage";

const drawn = vi.hoisted(() => ({ themeAtRender: undefined as string | null | undefined }));
vi.mock("react-dom/client", () => ({
  createRoot: () => ({
    render: () => void (drawn.themeAtRender = document.documentElement.getAttribute("data-theme")),
  }),
}));

afterEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
});

test("a stored dark theme is in force before the page draws anything", async () => {
  localStorage.setItem(storageKeys.theme, "dark");
  document.body.innerHTML = '<div id="root"></div>';
  await import("./main");
  expect(drawn.themeAtRender).toBe("dark");
});

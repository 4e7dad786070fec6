import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { ScrollLine } from "./ScrollLine";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** jsdom lays nothing out: give the line a 100 px box around 300 px of text. */
function sized(element: HTMLElement) {
  Object.defineProperty(element, "scrollWidth", { configurable: true, value: 300 });
  Object.defineProperty(element, "clientWidth", { configurable: true, value: 100 });
}

const marks = (container: HTMLElement) =>
  [...container.querySelectorAll(".scroll-line-mark")].map((mark) =>
    mark.className.replace("scroll-line-mark ", ""),
  );

test("marks show on the side where text lies beyond the edge, and hide while pressed", () => {
  vi.useFakeTimers();
  const { container, rerender } = render(<ScrollLine text="EOS R5 Mark II · 0123456789" />);
  const line = container.querySelector<HTMLElement>(".scroll-line")!;
  sized(line);

  line.scrollLeft = 1;
  fireEvent.scroll(line);
  expect(marks(container)).toEqual(["scroll-line-mark-right"]);

  line.scrollLeft = 120;
  fireEvent.scroll(line);
  expect(marks(container)).toEqual(["scroll-line-mark-left", "scroll-line-mark-right"]);

  line.scrollLeft = 199;
  fireEvent.scroll(line);
  expect(marks(container)).toEqual(["scroll-line-mark-left"]);

  fireEvent.touchStart(line);
  fireEvent.touchEnd(line);
  expect(marks(container)).toEqual([]);
  act(() => vi.advanceTimersByTime(349));
  expect(marks(container)).toEqual([]);
  act(() => vi.advanceTimersByTime(1));
  expect(marks(container)).toEqual(["scroll-line-mark-left"]);

  // A new text starts from its beginning.
  rerender(<ScrollLine text="EOS R6 · 9876543210 · a long serial" />);
  expect(line.scrollLeft).toBe(0);
  expect(marks(container)).toEqual(["scroll-line-mark-right"]);
});

test("a mouse drag scrolls the line", () => {
  const { container } = render(<ScrollLine text="a long camera name" />);
  const line = container.querySelector<HTMLElement>(".scroll-line")!;
  sized(line);
  fireEvent.mouseDown(line, { button: 0, clientX: 200 });
  fireEvent.mouseMove(window, { clientX: 150 });
  expect(line.scrollLeft).toBe(50);
  fireEvent.mouseUp(window);
  expect(line.className).not.toContain("scroll-line-pressed");
});

import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { focusWhenDrawn } from "./focus_when_drawn";

// jsdom lays nothing out: an element counts as drawn here when it is not hidden.
beforeEach(() => {
  vi.spyOn(Element.prototype, "getClientRects").mockImplementation(function (this: Element) {
    const shown = this.closest("[hidden]") === null;
    return (shown ? [new DOMRect(0, 0, 10, 10)] : []) as unknown as DOMRectList;
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function add(html: string, into: Element = document.body): HTMLElement {
  into.insertAdjacentHTML("beforeend", html);
  return into.lastElementChild as HTMLElement;
}

test("the first drawn match takes the focus once it appears, a heading made focusable for it", async () => {
  const used = add("<button>used</button>");
  used.focus();
  focusWhenDrawn("h2.target");
  add('<section hidden><h2 class="target">hidden</h2></section>');
  used.remove();
  const heading = add('<h2 class="target">shown</h2>');
  await settle();
  expect(document.activeElement).toBe(heading);
  expect(heading.getAttribute("tabindex")).toBe("-1");
});

test("a focus the user put elsewhere meanwhile is left alone", async () => {
  const used = add("<button>used</button>");
  used.focus();
  focusWhenDrawn(".target");
  const chosen = add("<input />");
  chosen.focus();
  add('<button class="target">late</button>');
  await settle();
  expect(document.activeElement).toBe(chosen);
});

test("fresh waits for a new match, and a newer request replaces an older one", async () => {
  const leaving = add('<span class="name" tabindex="-1">old place</span>');
  focusWhenDrawn(".name", { fresh: true });
  await settle();
  expect(document.activeElement).toBe(document.body);
  const arrived = add('<span class="name">new place</span>');
  await settle();
  expect(document.activeElement).toBe(arrived);
  expect(leaving.isConnected).toBe(true);

  arrived.blur();
  focusWhenDrawn(".first");
  focusWhenDrawn(".second");
  add('<button class="first">first</button>');
  await settle();
  expect(document.activeElement).toBe(document.body);
  const second = add('<button class="second">second</button>');
  await settle();
  expect(document.activeElement).toBe(second);
});

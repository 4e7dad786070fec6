import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { TipCard, tipActions } from "./TipCard";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test.each([
  [null, []],
  [{ share: false, save: null }, []],
  [{ share: false, save: "downloads" }, ["save"]],
  [{ share: true, save: "photos" }, ["share", "save"]],
] as const)("options %j give the actions %j", (options, actions) => {
  expect(tipActions(options)).toEqual(actions);
});

test("without actions the image is shown plainly, the one of the theme in force", () => {
  render(<TipCard options={null} dark onAction={() => {}} />);
  expect(screen.queryByRole("button")).toBeNull();
  const shown = screen.getAllByAltText("赞赏码").filter((image) => !image.hidden);
  expect(shown.map((image) => image.getAttribute("src"))).toEqual(["/donate/dark.jpg"]);
});

const touch = (type: "pointerDown" | "pointerMove" | "pointerUp", x: number, y = 0) =>
  fireEvent[type](screen.getByRole("button", { name: "赞赏码操作" }), {
    pointerType: "touch",
    clientX: x,
    clientY: y,
  });

test("a press held 450 ms opens the menu, and the click of the lifted finger leaves it open", () => {
  vi.useFakeTimers();
  render(<TipCard options={{ share: true, save: "photos" }} dark={false} onAction={() => {}} />);
  touch("pointerDown", 10);
  touch("pointerMove", 18);
  act(() => vi.advanceTimersByTime(450));
  touch("pointerUp", 18);
  fireEvent.click(screen.getByRole("button", { name: "赞赏码操作" }));
  expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual([
    "分享",
    "保存到相册",
  ]);
});

test("a press that moves 11 px before 450 ms opens nothing", () => {
  vi.useFakeTimers();
  render(
    <TipCard options={{ share: false, save: "downloads" }} dark={false} onAction={() => {}} />,
  );
  touch("pointerDown", 10);
  touch("pointerMove", 21);
  act(() => vi.advanceTimersByTime(600));
  expect(screen.queryByRole("menu")).toBeNull();
});

test("a right click opens the menu on its first item; Escape closes it and gives the focus back", () => {
  const onAction = vi.fn();
  render(
    <TipCard options={{ share: false, save: "downloads" }} dark={false} onAction={onAction} />,
  );
  const trigger = screen.getByRole("button", { name: "赞赏码操作" });
  fireEvent.contextMenu(trigger);
  expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: "保存到本地" }));
  fireEvent.keyDown(document, { key: "Escape" });
  expect(screen.queryByRole("menu")).toBeNull();
  expect(document.activeElement).toBe(trigger);
  fireEvent.click(trigger);
  fireEvent.click(screen.getByRole("menuitem", { name: "保存到本地" }));
  expect(onAction).toHaveBeenCalledWith("save");
  expect(screen.queryByRole("menu")).toBeNull();
});

test("the arrow keys open the menu from its image and move round its items", () => {
  render(<TipCard options={{ share: true, save: "photos" }} dark={false} onAction={() => {}} />);
  const trigger = screen.getByRole("button", { name: "赞赏码操作" });
  fireEvent.keyDown(trigger, { key: "ArrowDown" });
  const [share, save] = screen.getAllByRole("menuitem");
  expect(document.activeElement).toBe(share);
  for (const [key, focused] of [
    ["ArrowDown", save],
    ["ArrowDown", share],
    ["ArrowUp", save],
    ["Home", share],
    ["End", save],
  ] as const) {
    fireEvent.keyDown(document.activeElement!, { key });
    expect(document.activeElement).toBe(focused);
  }
});

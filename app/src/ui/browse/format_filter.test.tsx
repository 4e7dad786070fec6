import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, expect, test } from "vitest";
import type { FormatFilter } from "../../domain/browse/model";
import { FormatFilterMenu } from "./bars";

afterEach(cleanup);

function Filter() {
  const [value, setValue] = useState<FormatFilter>("raw");
  return <FormatFilterMenu value={value} onChange={setValue} guard={(action) => action()} />;
}

test("the format menu opens on the current choice, moves with the arrows and gives the focus back", () => {
  render(<Filter />);
  const button = screen.getByRole("button", { name: "格式范围" });
  button.focus();
  fireEvent.keyDown(button, { key: "ArrowDown" });
  const focused = () => document.activeElement?.textContent;
  expect(focused()).toBe("RAW");
  for (const [key, choice] of [
    ["ArrowDown", "JPEG/HEIF"],
    ["ArrowDown", "所有格式"],
    ["ArrowUp", "JPEG/HEIF"],
    ["Home", "所有格式"],
    ["End", "JPEG/HEIF"],
  ] as const) {
    fireEvent.keyDown(document.activeElement!, { key });
    expect(focused()).toBe(choice);
  }
  fireEvent.click(document.activeElement!);
  expect(screen.queryByRole("menu")).toBeNull();
  expect(document.activeElement).toBe(button);
  expect(button.textContent).toBe("JPEG/HEIF");

  fireEvent.click(button);
  fireEvent.keyDown(document.activeElement!, { key: "Escape" });
  expect(screen.queryByRole("menu")).toBeNull();
  expect(document.activeElement).toBe(button);
});

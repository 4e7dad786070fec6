import { describe, expect, test } from "vitest";
import { cropPlacement, detectBlackBars } from "./crop";

/** A bright 160 × 120 picture with dark lines where `dark` says. */
function picture(dark: (x: number, y: number) => boolean, width = 160, height = 120) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const value = dark(x, y) ? 5 : 200;
      data.set([value, value, value, 255], (y * width + x) * 4);
    }
  }
  return data;
}

const rows = (top: number, bottom: number) => (_: number, y: number) =>
  y < top || y >= 120 - bottom;
const columns = (left: number, right: number) => (x: number) => x < left || x >= 160 - right;

describe("black bars", () => {
  test("16:9 bars are found after the thinner candidates fail", () => {
    expect(detectBlackBars(picture(rows(15, 15)), 160, 120)).toEqual({
      x: 0,
      y: 15 / 120,
      w: 1,
      h: 90 / 120,
    });
  });

  test.each([
    [
      "13 rows at both ends, by the free scan",
      rows(13, 13),
      { x: 0, y: 13 / 120, w: 1, h: 94 / 120 },
    ],
    ["rows differing by 3", rows(13, 10), null],
    [
      "columns 20 and 19, by the free scan",
      columns(20, 19),
      { x: 20 / 160, y: 0, w: 121 / 160, h: 1 },
    ],
    [
      "columns 20 and 20, the square candidate",
      columns(20, 20),
      { x: 20 / 160, y: 0, w: 120 / 160, h: 1 },
    ],
    ["no bars", () => false, null],
    ["an all-dark picture", () => true, null],
  ])("%s", (_, dark, expected) => {
    expect(detectBlackBars(picture(dark), 160, 120)).toEqual(expected);
  });

  test("a few bright pixels in a bar still count as dark, too many do not", () => {
    const speckled = (x: number, y: number) => rows(15, 15)(x, y) && !(x < 8 && y === 3);
    expect(detectBlackBars(picture(speckled), 160, 120)?.y).toBe(15 / 120);
    const noisy = (x: number, y: number) => rows(15, 15)(x, y) && !(x < 9 && y === 3);
    expect(detectBlackBars(picture(noisy), 160, 120)).toBeNull();
  });

  test("short pixel data gives no crop", () => {
    expect(detectBlackBars(new Uint8ClampedArray(10), 160, 120)).toBeNull();
    expect(detectBlackBars(new Uint8ClampedArray(0), 0, 120)).toBeNull();
  });
});

test("a crop box places the image so its 4:3 centre fills the tile", () => {
  // A 16:9 picture inside a 4:3 thumbnail: the box is the middle 75 % of the height.
  expect(cropPlacement({ x: 0, y: 0.125, w: 1, h: 0.75 }, 4 / 3)).toEqual({
    width: "133.3333%",
    height: "133.3333%",
    left: "-16.6667%",
    top: "-16.6667%",
  });
});

test("a turned thumbnail is sized to cover the tile and never cropped", async () => {
  const { thumbnailStyle } = await import("./tiles");
  const crop = { box: { x: 0, y: 0.125, w: 1, h: 0.75 }, aspect: 4 / 3 };
  expect(thumbnailStyle(1, crop)).toMatchObject({
    width: "75%",
    height: "133.3333%",
    transform: "rotate(-90deg)",
  });
  expect(thumbnailStyle(3, crop).transform).toBe("rotate(90deg)");
  expect(thumbnailStyle(2, crop)).toMatchObject({ width: "100%", transform: "rotate(180deg)" });
  expect(thumbnailStyle(0, crop)).toMatchObject({ position: "absolute", width: "133.3333%" });
});

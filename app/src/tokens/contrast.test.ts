// Every pair of text and ground that the style sheets use, measured from the token sheet itself in
// both themes against the 4.5:1 that small text needs. Disabled controls are left out, as the rule
// for contrast leaves them out.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";

type Oklch = [number, number, number];
type Rgb = [number, number, number];

const sheet = readFileSync(join(import.meta.dirname, "tokens.css"), "utf8");

/** The value of `--name` in the theme, with light-dark() and var() resolved. */
function token(name: string, theme: "light" | "dark"): Oklch {
  const match = new RegExp(`--${name}:\\s*([^;]+);`).exec(sheet);
  if (!match) throw new Error(`no token ${name}`);
  return colour(match[1]!.trim(), theme);
}

function colour(text: string, theme: "light" | "dark"): Oklch {
  const pair = /^light-dark\((.+)\)$/.exec(text);
  if (pair) {
    const [light, dark] = splitTopLevel(pair[1]!);
    return colour(theme === "light" ? light! : dark!, theme);
  }
  const reference = /^var\(--([\w-]+)\)$/.exec(text);
  if (reference) return token(reference[1]!, theme);
  const value = /^oklch\(([\d.]+)%\s+([\d.]+)\s+([\d.]+)\)$/.exec(text);
  if (!value) throw new Error(`cannot read ${text}`);
  return [Number(value[1]) / 100, Number(value[2]), Number(value[3])];
}

function splitTopLevel(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let index = 0; index < text.length; index++) {
    if (text[index] === "(") depth++;
    else if (text[index] === ")") depth--;
    else if (text[index] === "," && depth === 0) {
      parts.push(text.slice(start, index).trim());
      start = index + 1;
    }
  }
  parts.push(text.slice(start).trim());
  return parts;
}

/** Gamma-encoded sRGB of an oklch colour, clipped to the gamut. */
function srgb([lightness, chroma, hue]: Oklch): Rgb {
  const a = chroma * Math.cos((hue * Math.PI) / 180);
  const b = chroma * Math.sin((hue * Math.PI) / 180);
  const l = (lightness + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (lightness - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (lightness - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const linear = [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ];
  return linear.map((v) => {
    const c = Math.min(1, Math.max(0, v));
    return c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055;
  }) as Rgb;
}

const luminance = (rgb: Rgb) => {
  const [r, g, b] = rgb.map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
};

const ratio = (one: Rgb, other: Rgb) => {
  const [high, low] = [luminance(one), luminance(other)].sort((x, y) => y - x);
  return (high! + 0.05) / (low! + 0.05);
};

/** `share` of `top` laid over `ground`, as `color-mix(in oklch, top N%, transparent)` paints. */
const tint = (top: Rgb, share: number, ground: Rgb) =>
  top.map((v, index) => v * share + ground[index]! * (1 - share)) as Rgb;

/** The page: the text mixed 6 % into the background, in oklch. */
function page(theme: "light" | "dark"): Rgb {
  const text = token("color-text", theme);
  const background = token("color-background", theme);
  return srgb([0.06 * text[0] + 0.94 * background[0], 0, 0]);
}

describe.each(["light", "dark"] as const)("the %s theme", (theme) => {
  const c = (name: string) => srgb(token(`color-${name}`, theme));
  const white = srgb([1, 0, 0]);
  const pairs: [string, Rgb, Rgb][] = [
    ["text on the page", c("text"), page(theme)],
    ["text on a card", c("text"), c("surface")],
    ["muted text on the page", c("muted"), page(theme)],
    ["muted text on a card", c("muted"), c("surface")],
    ["a toast", c("background"), c("text")],
    ["a primary button", c("accent-text"), c("accent-fill")],
    ["a danger button or error toast", c("danger-text"), c("danger")],
    ["a danger outline button", c("danger-ink"), c("surface")],
    ["a danger outline button on the page", c("danger-ink"), page(theme)],
    ["the preview-pause notice", c("danger-ink"), tint(c("danger"), 0.12, page(theme))],
    ["a link or a chosen format", c("accent-ink"), c("surface")],
    ["a device tag", c("accent-ink"), tint(c("accent"), 0.16, c("surface"))],
    ["a succeeded result", c("accent-ink"), tint(c("accent-ink"), 0.12, c("surface"))],
    ["a failed result", c("danger-ink"), tint(c("danger-ink"), 0.12, c("surface"))],
    ["a cancelled result", c("warning-ink"), tint(c("warning-ink"), 0.12, c("surface"))],
    ["a skipped result", c("muted"), tint(c("muted"), 0.12, c("surface"))],
    ["a selected format tag", c("accent-text"), c("accent-fill")],
    ["a rail item", c("rail-text"), c("rail")],
    ["the current rail item", c("rail-accent"), tint(c("rail-text"), 0.16, c("rail"))],
    ["a format tag over a white picture", white, tint(srgb([0, 0, 0]), 0.55, white)],
  ];
  test.each(pairs)("%s reaches 4.5:1", (_, text, ground) =>
    expect(ratio(text, ground)).toBeGreaterThanOrEqual(4.5),
  );
});

// Thumbnails of pictures shot in another aspect often come letterboxed; a tile should show the
// picture, not the bars. Detection runs once per thumbnail on its decoded pixels.

/** Fractions of the image. */
export interface CropBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

const DARK_LEVEL = 24;
const BRIGHT_SHARE = 0.05;
const CANDIDATE_RATIOS = [3 / 2, 1.6, 16 / 9, 4 / 3, 1];
const FREE_SCAN_SHARE = 0.35;

/** Rows or columns of `width` × `height` RGBA pixels. */
function lineReader(data: ArrayLike<number>, width: number, height: number) {
  const level = (x: number, y: number) => {
    const at = (y * width + x) * 4;
    return (data[at]! + data[at + 1]! + data[at + 2]!) / 3;
  };
  const dark = (count: number, levelAt: (index: number) => number) => {
    let sum = 0;
    let bright = 0;
    for (let index = 0; index < count; index += 1) {
      const value = levelAt(index);
      sum += value;
      if (value > DARK_LEVEL) bright += 1;
    }
    return sum / count <= DARK_LEVEL && bright <= count * BRIGHT_SHARE;
  };
  return {
    row: (y: number) => dark(width, (x) => level(x, y)),
    column: (x: number) => dark(height, (y) => level(x, y)),
  };
}

export function detectBlackBars(
  data: ArrayLike<number>,
  width: number,
  height: number,
): CropBox | null {
  if (!(width > 0) || !(height > 0) || data.length < width * height * 4) return null;
  const lines = lineReader(data, width, height);
  const ratio = width / height;

  const candidates: { rows: boolean; bar: number }[] = [];
  for (const candidate of CANDIDATE_RATIOS) {
    if (Math.abs(candidate - ratio) < 1e-9) continue;
    const bar =
      candidate > ratio
        ? Math.floor((height - width / candidate) / 2)
        : Math.floor((width - height * candidate) / 2);
    if (bar > 0) candidates.push({ rows: candidate > ratio, bar });
  }
  candidates.sort((a, b) => a.bar - b.bar);

  const box = (rows: boolean, start: number, end: number): CropBox | null => {
    const crop = rows
      ? { x: 0, y: start / height, w: 1, h: (height - start - end) / height }
      : { x: start / width, y: 0, w: (width - start - end) / width, h: 1 };
    return crop.w >= 1 && crop.h >= 1 ? null : crop;
  };

  for (const { rows, bar } of candidates) {
    const size = rows ? height : width;
    const isDark = rows ? lines.row : lines.column;
    if (bar * 2 >= size) continue;
    let holds = !isDark(bar) && !isDark(size - 1 - bar);
    for (let line = 0; holds && line < bar; line += 1) {
      holds = isDark(line) && isDark(size - 1 - line);
    }
    if (holds) return box(rows, bar, bar);
  }

  const count = (size: number, isDark: (line: number) => boolean, fromEnd: boolean) => {
    let dark = 0;
    while (dark < size && isDark(fromEnd ? size - 1 - dark : dark)) dark += 1;
    return dark;
  };
  for (const rows of [true, false]) {
    const size = rows ? height : width;
    const isDark = rows ? lines.row : lines.column;
    const start = count(size, isDark, false);
    const end = count(size, isDark, true);
    const limit = Math.floor(FREE_SCAN_SHARE * size);
    if (start > 0 && end > 0 && Math.abs(start - end) <= 2 && start <= limit && end <= limit) {
      return box(rows, start, end);
    }
  }
  return null;
}

const round4 = (value: number) => Math.round(value * 10_000) / 10_000;

/** Where the image sits in a 4:3 picture area so that the largest centred 4:3 part of `box` fills it. */
export function cropPlacement(box: CropBox, aspect: number) {
  const boxWidth = box.w * aspect;
  const boxHeight = box.h;
  let width: number;
  let height: number;
  if (boxWidth / boxHeight > 4 / 3) {
    height = boxHeight;
    width = boxHeight * (4 / 3);
  } else {
    width = boxWidth;
    height = boxWidth / (4 / 3);
  }
  const left = box.x * aspect + (boxWidth - width) / 2;
  const top = box.y + (boxHeight - height) / 2;
  return {
    width: `${round4((100 * aspect) / width)}%`,
    height: `${round4(100 / height)}%`,
    left: `${round4((-100 * left) / width)}%`,
    top: `${round4((-100 * top) / height)}%`,
  };
}

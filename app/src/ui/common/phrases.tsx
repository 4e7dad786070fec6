import { Fragment, type ReactNode } from "react";

// Chinese may break between any two characters, and a space is a break too, so a word could be
// split ("校/验") and a count parted from the word it counts ("成功 11", "3 个文件"). A text
// drawn through here is set in clauses, each ending at its punctuation, that go to the next line
// whole when they do not fit (only a clause longer than a line wraps inside itself); WebKit's
// word-break: keep-all, with breaks marked after the punctuation, strands a clause's first
// character on a line by itself. Each space beside a figure is bound, with the character on
// either side of it, into a piece that does not wrap; a separator binds to what it follows, so
// that it ends a line rather than starting the next. The text itself is left as it is.

const FIGURE = /^\d[\d.,]*%?$/;
const SEPARATORS = new Set(["·", "/", "—"]);

/** The text cut into pieces, each marked whether it must stay on one line. */
export function figurePieces(text: string): { text: string; together: boolean }[] {
  const characters = [...text];
  const words = text.split(" ");
  // Ranges of character indices, inclusive, that stay together.
  const ranges: [number, number][] = [];
  let at = 0;
  for (let index = 0; index < words.length - 1; index++) {
    at += [...words[index]!].length;
    const before = words[index]!;
    const after = words[index + 1]!;
    const binds = FIGURE.test(before) || FIGURE.test(after) || SEPARATORS.has(after);
    if (binds && before !== "" && after !== "") {
      // A figure stays whole; of a word, only the character next to the space is taken.
      const start = FIGURE.test(before) ? at - [...before].length : at - 1;
      const end = FIGURE.test(after) ? at + [...after].length : at + 1;
      const last = ranges.at(-1);
      if (last && last[1] >= start - 1) last[1] = end;
      else ranges.push([start, end]);
    }
    at += 1;
  }
  const pieces: { text: string; together: boolean }[] = [];
  let from = 0;
  for (const [start, end] of ranges) {
    if (start > from)
      pieces.push({ text: characters.slice(from, start).join(""), together: false });
    pieces.push({ text: characters.slice(start, end + 1).join(""), together: true });
    from = end + 1;
  }
  if (from < characters.length)
    pieces.push({ text: characters.slice(from).join(""), together: false });
  return pieces;
}

const BREAK_AFTER = new Set([..."，。：；！？、）”」』"]);
const BREAK_BEFORE = new Set([..."（“「『"]);

/** The text cut after each punctuation mark where a line may end, and before each opening one. */
export function clauses(text: string): string[] {
  const found: string[] = [];
  let run = "";
  for (const character of text) {
    // Closing marks in a row ("）。") end one clause together.
    const ends = run !== "" && BREAK_AFTER.has(run.at(-1)!) && !BREAK_AFTER.has(character);
    if (ends || (BREAK_BEFORE.has(character) && run !== "")) {
      found.push(run);
      run = "";
    }
    run += character;
  }
  if (run !== "") found.push(run);
  return found;
}

/** `text` as it reads, wrapping between clauses and with its figures kept beside their words. */
export function Phrases({ text }: { text: string }): ReactNode {
  return clauses(text).map((clause, index) => (
    <span key={index} className="clause">
      {figurePieces(clause).map((piece, index) =>
        piece.together ? (
          <span key={index} className="together">
            {piece.text}
          </span>
        ) : (
          <Fragment key={index}>{piece.text}</Fragment>
        ),
      )}
    </span>
  ));
}

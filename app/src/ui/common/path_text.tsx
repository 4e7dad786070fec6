import { Fragment } from "react";

// A folder path is read by its folders, so a line may end only after a "/": a folder's name split
// across two lines ("Pictur" / "es") reads as two names. Each part, up to and including its "/",
// goes to the next line whole; only a part longer than a line wraps inside itself.

/** The path cut after each "/". */
export function pathParts(path: string): string[] {
  return path.match(/[^/]*\/|[^/]+$/g) ?? [];
}

/**
 * `text` with the `{path}` placeholder of its template filled by `path` and drawn in parts; what
 * stands before the placeholder (an arrow, a label) stays on the line of the path's first part.
 */
export function PathText({ template = "{path}", path }: { template?: string; path: string }) {
  const at = template.indexOf("{path}");
  const before = at < 0 ? template : template.slice(0, at);
  const after = at < 0 ? "" : template.slice(at + "{path}".length);
  const parts = pathParts(path);
  if (parts.length === 0) return <>{before + after}</>;
  return parts.map((part, index) => (
    <Fragment key={index}>
      {index > 0 && <wbr />}
      <span className="path-part">
        {index === 0 && before}
        {part}
        {index === parts.length - 1 && after}
      </span>
    </Fragment>
  ));
}

// How the page reads camera paths: names, extensions, photo group keys and parents. The camera's
// paths always begin with "/", and files that differ only by extension are one photo.

/** The last segment of a path, ignoring a trailing "/". */
export function baseName(path: string): string {
  const trimmed = path.endsWith("/") ? path.slice(0, -1) : path;
  return trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

/** The name without its extension; a leading "." does not start one (".hidden" stays whole). */
export function stem(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The extension as the grouping rule sees it (after a "." that is not the name's first), upper-cased. */
export function groupExtension(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toUpperCase() : "";
}

/**
 * The extension of the last segment, upper-cased, or null when the name has no "." or the "." is
 * its first or last character.
 */
export function strictExtension(path: string): string | null {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || dot === name.length - 1) return null;
  return name.slice(dot + 1).toUpperCase();
}

/** Folder part, "/", and the name without extension: all files of one photo share it. */
export function groupKeyOf(path: string): string {
  const slash = path.lastIndexOf("/");
  const folder = slash >= 0 ? path.slice(0, slash) : "";
  return `${folder}/${stem(path.slice(slash + 1))}`;
}

/** Event paths count as files when their last segment carries an extension. */
export function looksLikeFile(path: string): boolean {
  return strictExtension(path) !== null;
}

/** The path cut before its last "/"; a path whose only "/" is its first character is its own parent. */
export function parentOf(path: string): string {
  const trimmed = path.endsWith("/") ? path.slice(0, -1) : path;
  const slash = trimmed.lastIndexOf("/");
  return slash > 0 ? trimmed.slice(0, slash) : trimmed;
}

/** Whether `path` lies somewhere below `folder`. */
export function isUnder(path: string, folder: string): boolean {
  return path.startsWith(folder.endsWith("/") ? folder : `${folder}/`);
}

/** Whether `path` is an entry of `folder` itself, not of one of its subfolders. */
export function isDirectlyIn(path: string, folder: string): boolean {
  const prefix = folder.endsWith("/") ? folder : `${folder}/`;
  return (
    path.length > prefix.length && path.startsWith(prefix) && !path.includes("/", prefix.length)
  );
}

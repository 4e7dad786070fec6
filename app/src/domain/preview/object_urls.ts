// Object URLs of in-memory images. Whoever drops an image revokes its URL at once.

export function createImageUrl(blob: Blob): string {
  return URL.createObjectURL(blob);
}

export function revokeImageUrl(url: string | undefined | null): void {
  if (!url) return;
  try {
    URL.revokeObjectURL(url);
  } catch {
    // A URL that was never ours, or a page without object URLs: nothing to free.
  }
}

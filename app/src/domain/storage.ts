// The page's few remembered values. Local storage may be missing or may throw (a full quota, a
// locked-down web view): then every read gives its default and every write is dropped, and the
// page works as on its first start.

export const storageKeys = {
  theme: "orvi-export.theme",
  lastConnectedUdn: "orvi-export.last-connected-udn",
  lastCameraAddress: "orvi-export.last-camera-address",
  lastDirectory: "orvi-export.last-directory",
  codecNoticeDismissed: "orvi-export.codec-notice-dismissed",
} as const;

function read(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    const storage = globalThis.localStorage;
    if (!storage) return;
    if (value === null) storage.removeItem(key);
    else storage.setItem(key, value);
  } catch {
    // Dropped on purpose: see above.
  }
}

const nonEmpty = (value: string | null) => (value ? value : null);

export type Theme = "system" | "light" | "dark";
const themes: readonly string[] = ["system", "light", "dark"];

export function readTheme(): Theme {
  const value = read(storageKeys.theme);
  return value !== null && themes.includes(value) ? (value as Theme) : "system";
}
export const writeTheme = (theme: Theme) => write(storageKeys.theme, theme);

export const readLastConnectedUdn = () => nonEmpty(read(storageKeys.lastConnectedUdn));
export const writeLastConnectedUdn = (udn: string) => write(storageKeys.lastConnectedUdn, udn);

export const readLastCameraAddress = () => nonEmpty(read(storageKeys.lastCameraAddress));
export const writeLastCameraAddress = (address: string) =>
  write(storageKeys.lastCameraAddress, address);

export function readLastDirectory(): string | null {
  const value = read(storageKeys.lastDirectory);
  return value?.startsWith("/") ? value : null;
}
/** Null removes the remembered folder. */
export const writeLastDirectory = (directory: string | null) =>
  write(storageKeys.lastDirectory, directory);

export const readCodecNoticeDismissed = () => read(storageKeys.codecNoticeDismissed) === "1";
/** False removes the flag. */
export const writeCodecNoticeDismissed = (dismissed: boolean) =>
  write(storageKeys.codecNoticeDismissed, dismissed ? "1" : null);

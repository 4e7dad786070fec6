// Whether the web view keeps the page's stored data (the preview caches, the remembered camera)
// when the disk runs short. It is asked once, at the start of the page; the answer goes into the
// diagnostic report.

export type PersistAnswer = "granted" | "denied" | "failed" | "unsupported";

export interface StoragePersistence {
  /** Asks the web view; every later call shares the first call's answer. */
  request(): Promise<PersistAnswer>;
  /** The answer, or undefined while none has come. */
  answer(): PersistAnswer | undefined;
}

export function createStoragePersistence(
  storage: Pick<StorageManager, "persist"> | undefined = globalThis.navigator?.storage,
): StoragePersistence {
  let asked: Promise<PersistAnswer> | null = null;
  let answer: PersistAnswer | undefined;
  const ask = async (): Promise<PersistAnswer> => {
    if (typeof storage?.persist !== "function") return "unsupported";
    try {
      return (await storage.persist()) ? "granted" : "denied";
    } catch {
      return "failed";
    }
  };
  return {
    request: () => (asked ??= ask().then((given) => (answer = given))),
    answer: () => answer,
  };
}

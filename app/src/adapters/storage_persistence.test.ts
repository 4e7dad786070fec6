import { describe, expect, test, vi } from "vitest";
import { createStoragePersistence } from "./storage_persistence";

describe("storage persistence", () => {
  test.each([
    [{ persist: () => Promise.resolve(true) }, "granted"],
    [{ persist: () => Promise.resolve(false) }, "denied"],
    [{ persist: () => Promise.reject(new Error("no")) }, "failed"],
    [{}, "unsupported"],
    [undefined, "unsupported"],
  ])("storage %o answers %s", async (storage, answer) => {
    const persistence = createStoragePersistence(storage as Pick<StorageManager, "persist">);
    await expect(persistence.request()).resolves.toBe(answer);
    expect(persistence.answer()).toBe(answer);
  });

  test("callers share one request, and the answer is there only once it came", async () => {
    let grant!: (value: boolean) => void;
    const persist = vi.fn(() => new Promise<boolean>((resolve) => (grant = resolve)));
    const persistence = createStoragePersistence({ persist });
    const first = persistence.request();
    const second = persistence.request();
    await Promise.resolve();
    expect(persistence.answer()).toBeUndefined();
    grant(true);
    expect(await Promise.all([first, second])).toEqual(["granted", "granted"]);
    expect(persist).toHaveBeenCalledTimes(1);
    expect(persistence.answer()).toBe("granted");
    await expect(persistence.request()).resolves.toBe("granted");
    expect(persist).toHaveBeenCalledTimes(1);
  });

  test("each page's request is its own", async () => {
    const persist = vi.fn(() => Promise.resolve(true));
    await createStoragePersistence({ persist }).request();
    await createStoragePersistence({ persist }).request();
    expect(persist).toHaveBeenCalledTimes(2);
  });
});

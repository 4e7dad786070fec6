import { describe, expect, test } from "vitest";
import { failureText, toCommandFailure } from "./failure";

describe("failure text", () => {
  test.each([
    ["boom", "Unknown", "boom", "操作失败"],
    [
      { kind: "InsufficientSpace", message: "需要 3 GB，只剩 1 GB" },
      "InsufficientSpace",
      "需要 3 GB，只剩 1 GB",
      "需要 3 GB，只剩 1 GB",
    ],
    [{ kind: "DeviceBusy", message: "busy" }, "DeviceBusy", "busy", "相机正忙"],
    [{ kind: "Martian", message: "m" }, "Martian", "m", "操作失败"],
    [{ kind: 3, message: "m" }, "Unknown", "[object Object]", "操作失败"],
  ])("%j is kind %s with message %s and shows %s", (reason, kind, message, text) => {
    expect(toCommandFailure(reason)).toEqual({ kind, message });
    expect(failureText(reason)).toBe(text);
  });
});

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
    // A request that waited behind an export's file for as long as it may take.
    [
      { kind: "DeviceBusy", message: "相机暂时不可用：相机正在发送导出的文件，这个请求没有发出" },
      "DeviceBusy",
      "相机暂时不可用：相机正在发送导出的文件，这个请求没有发出",
      "相机正在发送导出的文件，稍后再试",
    ],
    [
      { kind: "ListFailed", message: "相机暂时不可用：相机正在发送导出的文件，这个请求没有发出" },
      "ListFailed",
      "相机暂时不可用：相机正在发送导出的文件，这个请求没有发出",
      "相机正在发送导出的文件，稍后再试",
    ],
    [{ kind: "Martian", message: "m" }, "Martian", "m", "操作失败"],
    [{ kind: 3, message: "m" }, "Unknown", "[object Object]", "操作失败"],
  ])("%j is kind %s with message %s and shows %s", (reason, kind, message, text) => {
    expect(toCommandFailure(reason)).toEqual({ kind, message });
    expect(failureText(reason)).toBe(text);
  });
});

import { beforeAll, describe, expect, test } from "vitest";
import { toCommandFailure } from "../../domain/failure";
import { decodeFrame } from "./frames";

// jsdom has no object URLs.
beforeAll(() => {
  let next = 0;
  URL.createObjectURL ??= () => `blob:test/${++next}`;
});

function frame(header: string | Uint8Array, body: number[] = [], length?: number) {
  const head = typeof header === "string" ? new TextEncoder().encode(header) : header;
  const bytes = new Uint8Array(4 + head.length + body.length);
  new DataView(bytes.buffer).setUint32(0, length ?? head.length, false);
  bytes.set(head, 4);
  bytes.set(body, 4 + head.length);
  return bytes;
}

// jsdom's Blob has no arrayBuffer().
const bytesOf = (blob: Blob) =>
  new Promise<ArrayBuffer>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.readAsArrayBuffer(blob);
  });

describe("image frames", () => {
  test.each([
    ["3 bytes", new Uint8Array(3), "缩略图响应太短，读不出帧头"],
    ["header length 0", frame("", [1, 2]), "缩略图响应帧不合法"],
    ["header length 513", frame("x".repeat(513)), "缩略图响应帧不合法"],
    ["header past the end", frame("{}", [], 40), "缩略图响应帧不合法"],
  ])("a thumbnail of %s fails", (_, bytes, text) => {
    expect(() => decodeFrame(bytes, "thumbnail")).toThrow(text);
  });

  test("the full image's texts name the full image", () => {
    expect(() => decodeFrame(new Uint8Array(2), "full")).toThrow("大图响应太短，读不出帧头");
  });

  test("a header of 512 bytes and nothing after it is an empty image", () => {
    const header = JSON.stringify({ mime: "image/png" }).padEnd(512, " ");
    const image = decodeFrame(frame(header), "thumbnail");
    expect(image.blob.size).toBe(0);
    expect(image.blob.type).toBe("image/png");
    expect(image.url).toMatch(/^blob:/);
  });

  test.each([
    [{ rotation: 7 }, 3, "image/jpeg"],
    [{ rotation: "1", mime: "image/heic" }, 0, "image/heic"],
    [{ rotation: 1 }, 1, "image/jpeg"],
  ])("header %j gives rotation %i and type %s", async (header, rotation, type) => {
    const image = decodeFrame(frame(JSON.stringify(header), [9, 8, 7]), "full");
    expect(image.rotation).toBe(rotation);
    expect(image.blob.type).toBe(type);
    expect([...new Uint8Array(await bytesOf(image.blob))]).toEqual([9, 8, 7]);
  });

  test("a header that is not JSON fails, and normalises to an unknown failure", () => {
    let thrown: unknown;
    try {
      decodeFrame(frame("{nope"), "thumbnail");
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(SyntaxError);
    expect(toCommandFailure(thrown).kind).toBe("Unknown");
  });
});

// The image frames that the thumbnail and full-image commands answer with.
import type { Json, PreviewImage } from "./records";

const MAX_HEADER = 512;

export type FrameSource = "thumbnail" | "full";

const frameTexts = {
  thumbnail: { short: "缩略图响应太短，读不出帧头", bad: "缩略图响应帧不合法" },
  full: { short: "大图响应太短，读不出帧头", bad: "大图响应帧不合法" },
};

/** Reads a 4-byte big-endian header length, a JSON header of `mime` and `rotation`, the image. */
export function decodeFrame(reply: unknown, source: FrameSource): PreviewImage {
  const bytes =
    reply instanceof Uint8Array
      ? reply
      : reply instanceof ArrayBuffer
        ? new Uint8Array(reply)
        : ArrayBuffer.isView(reply)
          ? new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength)
          : Uint8Array.from(reply as ArrayLike<number>);
  if (bytes.length < 4) throw new Error(frameTexts[source].short);
  const length = new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0, false);
  if (length === 0 || length > MAX_HEADER || 4 + length > bytes.length)
    throw new Error(frameTexts[source].bad);
  const header = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length))) as Json | null;
  const mime = typeof header?.mime === "string" ? header.mime : "image/jpeg";
  const rotation = typeof header?.rotation === "number" ? header.rotation & 3 : 0;
  const blob = new Blob([bytes.slice(4 + length)], { type: mime });
  return { url: URL.createObjectURL(blob), rotation, blob };
}

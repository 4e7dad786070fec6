import { describe, expect, test, vi } from "vitest";
import type { EntryRecord, PhotoGroup } from "../content/records";
import { FullPreviewer } from "./full_preview";

const entry = (path: string): EntryRecord => ({
  path,
  contentClass: "Photo",
  isDirectory: false,
  size: 1,
  lastModified: null,
});

// A photo kept as JPEG and raw: the JPEG is asked first, then the raw file's display image.
const group: PhotoGroup = {
  key: "/sd/100/IMG_0001",
  files: [entry("/sd/100/IMG_0001.JPG"), entry("/sd/100/IMG_0001.CR3")],
  previewSource: entry("/sd/100/IMG_0001.JPG"),
};

function open(failure: unknown) {
  const fullImage = vi.fn(async (path: string) => {
    if (path.endsWith(".JPG")) throw failure;
    return null;
  });
  const unavailable = vi.fn();
  const previewer = new FullPreviewer(
    { fullImage },
    { groups: () => [group], thumbnailOf: () => null, unavailable, changed: () => {} },
  );
  previewer.open(group.key);
  return { fullImage, unavailable };
}

describe("a full preview that no source gives", () => {
  test.each([
    [{ kind: "DeviceBusy", message: "相机暂时不可用：Device busy" }, true],
    [
      { kind: "ListFailed", message: "相机暂时不可用：相机正在发送导出的文件，这个请求没有发出" },
      true,
    ],
    [{ kind: "PreviewFailed", message: "预览打不开" }, false],
  ])("after %j tells the busy camera, and then asks no other source: %s", async (failure, busy) => {
    const { fullImage, unavailable } = open(failure);
    await vi.waitFor(() => expect(unavailable).toHaveBeenCalled());
    expect(unavailable).toHaveBeenCalledWith("photo", ...(busy ? [failure] : []));
    expect(fullImage).toHaveBeenCalledTimes(busy ? 1 : 2);
  });
});

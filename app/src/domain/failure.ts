import { fill, texts } from "./texts";

/** Whatever a call rejected with, in the one shape every screen reads. */
export interface CommandFailure {
  kind: string;
  message: string;
}

export function toCommandFailure(reason: unknown): CommandFailure {
  if (typeof reason === "object" && reason !== null) {
    const { kind, message } = reason as { kind?: unknown; message?: unknown };
    if (typeof kind === "string" && typeof message === "string") return { kind, message };
  }
  return { kind: "Unknown", message: reasonText(reason) };
}

function reasonText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  try {
    return String(reason);
  } catch {
    return "";
  }
}

/** The back end's message carries the sizes for InsufficientSpace; every other kind has our own. */
export function failureText(reason: unknown): string {
  const failure = toCommandFailure(reason);
  if (failure.kind === "InsufficientSpace") return failure.message;
  if (isWaitForExport(reason)) return texts.error.exportHoldsCamera;
  return texts.error.kind[failure.kind] ?? texts.error.unknownKind;
}

/** The text of the general error toast. */
export const failureNotice = (reason: unknown) =>
  fill(texts.error.withMessage, { message: failureText(reason) });

/** How the back end's message begins when the camera stayed busy through its own retry. */
const CAMERA_BUSY_TEXT = "相机暂时不可用：";

export const isCameraBusy = (reason: unknown) => {
  const { kind, message } = toCommandFailure(reason);
  return kind === "DeviceBusy" || message.startsWith(CAMERA_BUSY_TEXT);
};

/**
 * How the back end says that a request was not sent because the camera was sending an export's
 * file for as long as the request may take. It is a busy camera, asked again as one.
 */
const EXPORT_HOLDS_CAMERA_TEXT = "相机正在发送导出的文件";

const isWaitForExport = (reason: unknown) =>
  isCameraBusy(reason) && toCommandFailure(reason).message.includes(EXPORT_HOLDS_CAMERA_TEXT);

export const isConnectionFailure = (reason: unknown) => {
  const kind = toCommandFailure(reason).kind;
  return kind === "ConnectionFailed" || kind === "NotConnected";
};

export const isCameraNotFound = (reason: unknown) =>
  toCommandFailure(reason).kind === "CameraNotFound";

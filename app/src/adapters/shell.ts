// The page's only road to the host: commands, channels, events, the window, the folder dialog and
// the version. Tests put a fake in the place of the host object.

export type Arguments = Record<string, unknown>;
export type StopListening = () => void;

/** Stands for a channel among a command's arguments. Use each one for a single call. */
export interface Channel {
  readonly $channel: number;
}

/** What the host injects before any script of the page runs (native/host/bridge.js). */
export interface Host {
  invoke(command: string, args?: Arguments): Promise<unknown>;
  invokeBytes(command: string, args?: Arguments): Promise<ArrayBuffer>;
  operate(operation: string, args?: Arguments): Promise<unknown>;
  channel(onMessage: (message: unknown) => void): Channel;
  listen(event: string, handler: (payload: unknown) => void): Promise<StopListening>;
}

declare global {
  interface Window {
    __ORVI_HOST__?: Host;
  }
}

function host(): Host {
  if (!window.__ORVI_HOST__) throw new Error("the page is not running inside the application");
  return window.__ORVI_HOST__;
}

/** Rejects with the command's `{ kind, message }`, or with a text when the call itself is faulty. */
export async function invoke<Reply>(command: string, args?: Arguments): Promise<Reply> {
  return (await host().invoke(command, args)) as Reply;
}

/** For the commands that answer with an image frame. */
export async function invokeBytes(command: string, args?: Arguments): Promise<Uint8Array> {
  return new Uint8Array(await host().invokeBytes(command, args));
}

/** Messages arrive in order, and those sent before the call's reply arrive before it. */
export function createChannel<Message>(onMessage: (message: Message) => void): Channel {
  return host().channel((message) => onMessage(message as Message));
}

export async function listen(
  event: string,
  handler: (payload: unknown) => void,
): Promise<StopListening> {
  return host().listen(event, handler);
}

async function operate<Reply = void>(operation: string, args?: Arguments): Promise<Reply> {
  return (await host().operate(operation, args)) as Reply;
}

export const appVersion = () => operate<string>("app.version");

/** The chosen folder's path, or null when the user chose none. */
export const chooseFolder = (title: string) => operate<string | null>("dialog.open", { title });

/** In physical pixels, like `Size`. */
export interface Position {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

/** An element with the attribute `data-drag-region` moves the window without any code. */
export const appWindow = {
  /** A close request: the quit guard may hold it back and emit "quit://requested". */
  close: () => operate("window.close"),
  minimize: () => operate("window.minimize"),
  toggleMaximize: () => operate("window.toggleMaximize"),
  startDragging: () => operate("window.startDragging"),
  isDecorated: () => operate<boolean>("window.isDecorated"),
  isMaximized: () => operate<boolean>("window.isMaximized"),
  scaleFactor: () => operate<number>("window.scaleFactor"),
  innerPosition: () => operate<Position>("window.innerPosition"),
  outerPosition: () => operate<Position>("window.outerPosition"),
  innerSize: () => operate<Size>("window.innerSize"),
  outerSize: () => operate<Size>("window.outerSize"),
};

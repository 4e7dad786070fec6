// @vitest-environment node
// The host's page script, run against a fake message handler and a fake of the scheme's commands:
// the ordering of pushes and replies lives here, and the end-to-end tests only see it when the
// timing happens to go wrong.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { expect, test, vi } from "vitest";
import type { Host } from "./shell";

const source = readFileSync(resolve(import.meta.dirname, "../../../native/host/bridge.js"), "utf8");

type Reply = { after: number } & ({ value: unknown } | { error: unknown });

interface Posted {
  page: string;
  kind: string;
  name: string;
  args: Record<string, unknown>;
  answer(reply: Reply, compressed?: boolean): void;
}

/** A command's answer as the scheme gives it: the value or the error as the body. */
function schemeResponse({ after, ...outcome }: Reply, compressed = false) {
  const text = JSON.stringify("error" in outcome ? outcome.error : outcome.value);
  return new Response(compressed ? gzipSync(text) : text, {
    headers: {
      "Content-Type": "application/json; charset=utf-8",
      "X-Orvi-After": String(after),
      "X-Orvi-Outcome": "error" in outcome ? "error" : "value",
      "X-Orvi-Encoding": compressed ? "gzip" : "identity",
    },
  });
}

interface HostWithReceive extends Host {
  receive(page: string, number: number, push: object): void;
}

function loadBridge() {
  const posted: Posted[] = [];
  const onMouseDown: ((event: object) => void)[] = [];
  const window = {
    webkit: {
      messageHandlers: {
        orvi: {
          postMessage: (text: string) =>
            new Promise<string>((resolve) =>
              posted.push({
                ...JSON.parse(text),
                answer: (reply) => resolve(JSON.stringify(reply)),
              }),
            ),
        },
      },
    },
  } as { __ORVI_HOST__?: HostWithReceive };
  const document = {
    addEventListener: (type: string, listener: (event: object) => void) => {
      if (type === "mousedown") onMouseDown.push(listener);
    },
  };
  const fetch = (_url: string, init: { body: string }) =>
    new Promise<Response>((resolve) =>
      posted.push({
        ...JSON.parse(init.body),
        answer: (reply, compressed) => resolve(schemeResponse(reply, compressed)),
      }),
    );
  const reportError = vi.fn();
  new Function("window", "document", "crypto", "reportError", "fetch", source)(
    window,
    document,
    globalThis.crypto,
    reportError,
    fetch,
  );
  const host = window.__ORVI_HOST__!;
  /** Lets the page's promises run. */
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { host, posted, onMouseDown, reportError, settle };
}

test("a reply waits for the pushes sent before it, and channel messages keep order", async () => {
  const { host, posted, settle } = loadBridge();
  const seen: unknown[] = [];
  const onEvent = host.channel((message) => seen.push(message));
  let replied: unknown = "pending";
  host.invoke("delete_contents", { paths: ["/a"], onEvent }).then((value) => {
    replied = value;
    seen.push("reply");
  });
  const [call] = posted;
  expect(call).toMatchObject({ kind: "command", name: "delete_contents", args: { onEvent } });

  call!.answer({ after: 2, value: 7 });
  await settle();
  expect(replied).toBe("pending");

  host.receive(call!.page, 1, { channel: onEvent.$channel, message: "started" });
  await settle();
  expect(replied).toBe("pending");

  host.receive(call!.page, 2, { channel: onEvent.$channel, message: "finished" });
  await settle();
  expect(seen).toEqual(["started", "finished", "reply"]);
  expect(replied).toBe(7);
});

test("errors reject with what the host sent, compressed or not; an unordered reply is not held", async () => {
  const { host, posted, settle } = loadBridge();
  const large = host.invoke("list_contents");
  posted.pop()!.answer({ after: 0, error: { kind: "ListFailed", message: "列举" } }, true);
  await expect(large).rejects.toEqual({ kind: "ListFailed", message: "列举" });
  const failing = host.invoke("nothing");
  const answering = host.operate("app.version");
  await settle();
  expect(posted.map(({ kind, name }) => [kind, name])).toEqual([
    ["command", "nothing"],
    ["operation", "app.version"],
  ]);
  posted[0]!.answer({ after: 0, error: "Command nothing not found" });
  posted[1]!.answer({ after: 0, value: "0.1.0" });
  await expect(failing).rejects.toBe("Command nothing not found");
  await expect(answering).resolves.toBe("0.1.0");
});

test("pushes for another document, ended channels and failing handlers harm nothing", async () => {
  const { host, posted, reportError, settle } = loadBridge();
  const seen: unknown[] = [];
  const onEvent = host.channel((message) => seen.push(message));
  const listening = host.listen("quit://requested", (payload) => seen.push(payload));
  host.listen("quit://requested", () => {
    throw new Error("broken listener");
  });
  await settle();
  const page = posted[0]!.page;
  for (const call of posted) call.answer({ after: 0, value: null });
  await listening;
  expect(posted.map(({ name, args }) => [name, args])).toEqual([
    ["event.listen", { event: "quit://requested" }],
    ["event.listen", { event: "quit://requested" }],
  ]);

  host.receive("another-document", 1, { channel: onEvent.$channel, message: "stale" });
  host.receive(page, 1, { event: "quit://requested", payload: { runningJobs: 1 } });
  host.receive(page, 2, { channel: onEvent.$channel });
  host.receive(page, 3, { channel: onEvent.$channel, message: "after the end" });
  expect(seen).toEqual([{ runningJobs: 1 }]);
  expect(reportError).toHaveBeenCalledOnce();
});

test("the last listener of an event to go tells the host, and so does a drag region", async () => {
  const { host, posted, onMouseDown, settle } = loadBridge();
  const listenQuietly = () => host.listen("quit://requested", () => {});
  const stops = [listenQuietly(), listenQuietly()];
  await settle();
  for (const call of posted.splice(0)) call.answer({ after: 0, value: null });
  const [first, second] = await Promise.all(stops);
  first!();
  first!();
  expect(posted).toEqual([]);
  second!();
  expect(posted.map(({ name }) => name)).toEqual(["event.unlisten"]);

  const target = (dragRegion: boolean) => ({ hasAttribute: () => dragRegion });
  const press = (detail: number, dragRegion = true, button = 0) =>
    onMouseDown[0]!({ button, detail, target: target(dragRegion), preventDefault() {} });
  posted.splice(0);
  press(1);
  press(2);
  press(1, false);
  press(1, true, 2);
  expect(posted.map(({ name }) => name)).toEqual(["window.startDragging", "window.toggleMaximize"]);
});

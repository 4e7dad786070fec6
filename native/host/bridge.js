// The page's end of the bridge, injected before any script of the page runs. page_bridge.h tells
// the wire format; app/src/adapters/shell.ts is the only code of the page that uses this object.
(() => {
  "use strict";

  // Tells this document from the one before a reload.
  const page = crypto.getRandomValues(new Uint32Array(2)).join("-");

  const channels = new Map();
  const listeners = new Map();
  let lastChannel = 0;
  let lastPush = 0;
  let heldReplies = [];

  // A reply can overtake the pushes that were sent before it, so it waits for them.
  async function after(number) {
    if (number <= lastPush) return;
    await new Promise((release) => heldReplies.push({ after: number, release }));
  }

  const encode = (kind, name, args) => JSON.stringify({ page, kind, name, args: args ?? {} });

  // A large answer comes compressed.
  const json = (response) =>
    response.headers.get("X-Orvi-Encoding") === "gzip"
      ? new Response(response.body.pipeThrough(new DecompressionStream("gzip"))).json()
      : response.json();

  // Commands answer through the scheme, whose bodies can be bytes and large texts.
  async function invoke(command, args) {
    const body = encode("command", command, args);
    const response = await fetch("orvi://app/__invoke", { method: "POST", body });
    const answer =
      response.headers.get("Content-Type") === "application/octet-stream"
        ? await response.arrayBuffer()
        : await json(response);
    await after(Number(response.headers.get("X-Orvi-After")));
    if (response.headers.get("X-Orvi-Outcome") === "error") throw answer;
    return answer;
  }

  async function post(kind, name, args) {
    const reply = JSON.parse(
      await window.webkit.messageHandlers.orvi.postMessage(encode(kind, name, args)),
    );
    await after(reply.after);
    if ("error" in reply) throw reply.error;
    return reply.value;
  }

  const operate = (operation, args) => post("operation", operation, args);

  function notify(handler, payload) {
    try {
      handler?.(payload);
    } catch (error) {
      reportError(error);
    }
  }

  const host = {
    invoke,
    invokeBytes: invoke,

    operate,

    channel(onMessage) {
      channels.set(++lastChannel, onMessage);
      return { $channel: lastChannel };
    },

    async listen(event, handler) {
      const listener = (payload) => handler(payload);
      if (!listeners.has(event)) listeners.set(event, new Set());
      const ofEvent = listeners.get(event).add(listener);
      await operate("event.listen", { event });
      return () => {
        if (ofEvent.delete(listener) && ofEvent.size === 0) operate("event.unlisten", { event });
      };
    },

    // Called by the host only.
    receive(addressee, number, push) {
      if (addressee !== page) return;
      if ("event" in push) {
        for (const listener of [...(listeners.get(push.event) ?? [])])
          notify(listener, push.payload);
      } else if ("message" in push) {
        notify(channels.get(push.channel), push.message);
      } else {
        channels.delete(push.channel);
      }
      lastPush = number;
      for (const held of heldReplies) if (held.after <= lastPush) held.release();
      heldReplies = heldReplies.filter((held) => held.after > lastPush);
    },
  };
  Object.defineProperty(window, "__ORVI_HOST__", {
    value: Object.freeze(host),
  });

  // An element with the attribute data-drag-region stands in for the title bar.
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !event.target.hasAttribute?.("data-drag-region")) return;
    event.preventDefault();
    operate(event.detail === 2 ? "window.toggleMaximize" : "window.startDragging");
  });
})();

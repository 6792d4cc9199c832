// Stand-in page-side bridge used until the real front end is built into the program: one
// channel, invoke(command, args) -> Promise and listen(name, handler) -> unlisten.
const pending = new Map();
const listeners = new Map();
let nextId = 1;
const ready = new Promise((resolve) => {
  new QWebChannel(qt.webChannelTransport, (channel) => {
    const bridge = channel.objects.bridge;
    bridge.reply.connect((callId, ok, json) => {
      const call = pending.get(callId);
      if (!call) return;
      pending.delete(callId);
      const value = JSON.parse(json);
      ok ? call.resolve(value) : call.reject(value);
    });
    bridge.event.connect((name, json) => {
      const payload = JSON.parse(json);
      for (const handler of listeners.get(name) ?? []) handler({ event: name, payload });
    });
    resolve(bridge);
  });
});

function invoke(command, args = {}) {
  return ready.then(
    (bridge) =>
      new Promise((resolve, reject) => {
        const callId = String(nextId++);
        pending.set(callId, { resolve, reject });
        bridge.invoke(callId, command, JSON.stringify(args));
      }),
  );
}

function listen(name, handler) {
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(handler);
  return () => listeners.get(name).delete(handler);
}

window.vornalith = { invoke, listen };

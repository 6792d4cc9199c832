// The one channel to the desktop shell. Inside the desktop application the shell injects
// `qt.webChannelTransport` and serves `/qwebchannel.js` (which defines `QWebChannel`); the shell's
// object "bridge" offers invoke(callId, command, argsJson) and the signals reply(callId, ok, json)
// and event(name, json). Payloads are JSON text both ways so the native decoders see the page's
// text unchanged.

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

export interface NativeBridge {
  /** Resolves with the command's JSON reply; rejects with the native error text (a string). */
  invoke(command: string, args?: unknown): Promise<unknown>;
  /** Subscribes a handler to a native event; resolves once subscribed. */
  listen(name: string, handler: EventHandler): Promise<Unlisten>;
}

interface QtSignal<A extends unknown[]> {
  connect(cb: (...args: A) => void): void;
  disconnect?(cb: (...args: A) => void): void;
}

/** The shape of the shell's "bridge" object as QWebChannel exposes it. */
export interface QtBridgeObject {
  invoke(callId: string, command: string, argsJson: string): void;
  reply: QtSignal<[string, boolean, string]>;
  event: QtSignal<[string, string]>;
}

export type QWebChannelConstructor = new (
  transport: unknown,
  ready: (channel: { objects: Record<string, unknown> }) => void,
) => unknown;

declare global {
  interface Window {
    qt?: { webChannelTransport?: unknown };
    QWebChannel?: QWebChannelConstructor;
    vornalith?: {
      invoke: NativeBridge['invoke'];
      /** For browser tests: handlers get {event, payload}; the unlisten function is returned at once. */
      listen(name: string, handler: (event: { event: string; payload: unknown }) => void): Unlisten;
    };
  }
}

/** Reads a reply's JSON text; text that is not JSON is passed on as it is. */
function parsePayload(json: string): unknown {
  try {
    return JSON.parse(json);
  } catch {
    return json;
  }
}

/** An error reply carries one text (as a JSON string); anything else is turned into text. */
function errorFromReply(json: string): string {
  const value = parsePayload(json);
  if (typeof value === 'string') return value;
  if (value && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message;
  }
  return typeof json === 'string' && json.length > 0 ? json : 'Error desconocido del escritorio';
}

/** Builds the page side of the web channel over a transport; calls wait until the channel is up. */
export function createQtBridge(transport: unknown, QWebChannelCtor: QWebChannelConstructor): NativeBridge {
  const pending = new Map<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  const handlers = new Map<string, Set<EventHandler>>();
  let nextId = 0;

  const ready = new Promise<QtBridgeObject>((resolve, reject) => {
    try {
      new QWebChannelCtor(transport, (channel) => {
        const bridge = channel.objects.bridge as QtBridgeObject | undefined;
        if (!bridge) {
          reject('El escritorio no ofrece el canal de comandos');
          return;
        }
        bridge.reply.connect((callId, ok, json) => {
          const call = pending.get(callId);
          if (!call) return;
          pending.delete(callId);
          if (ok) call.resolve(parsePayload(json));
          else call.reject(errorFromReply(json));
        });
        bridge.event.connect((name, json) => {
          const set = handlers.get(name);
          if (!set || set.size === 0) return;
          const payload = parsePayload(json);
          for (const handler of [...set]) {
            try {
              handler(payload);
            } catch (err) {
              console.error(err);
            }
          }
        });
        resolve(bridge);
      });
    } catch (err) {
      reject(String(err));
    }
  });

  return {
    async invoke(command, args) {
      const bridge = await ready;
      const callId = `c${++nextId}`;
      const argsJson = JSON.stringify(args ?? {});
      return new Promise((resolve, reject) => {
        pending.set(callId, { resolve, reject });
        try {
          bridge.invoke(callId, command, argsJson);
        } catch (err) {
          pending.delete(callId);
          reject(String(err));
        }
      });
    },
    async listen(name, handler) {
      await ready;
      let set = handlers.get(name);
      if (!set) {
        set = new Set();
        handlers.set(name, set);
      }
      // Wrap so that the same function may be subscribed twice and undone one at a time.
      const entry: EventHandler = (payload) => handler(payload);
      set.add(entry);
      return () => {
        handlers.get(name)?.delete(entry);
      };
    },
  };
}

/** Outside the desktop application nothing reaches a native side. */
const browserBridge: NativeBridge = {
  invoke: () => Promise.reject('Abre vornalith en la aplicación de escritorio para usar esta función.'),
  listen: () => Promise.reject('Abre vornalith en la aplicación de escritorio para usar esta función.'),
};

function detect(): { desktop: boolean; bridge: NativeBridge } {
  if (typeof window === 'undefined') return { desktop: false, bridge: browserBridge };
  const transport = window.qt?.webChannelTransport;
  if (transport === undefined || transport === null || typeof window.QWebChannel !== 'function') {
    return { desktop: false, bridge: browserBridge };
  }
  const bridge = createQtBridge(transport, window.QWebChannel);
  window.vornalith = {
    invoke: bridge.invoke,
    listen(name, handler) {
      const subscribed = bridge.listen(name, (payload) => handler({ event: name, payload }));
      return () => void subscribed.then((unlisten) => unlisten(), () => undefined);
    },
  };
  return { desktop: true, bridge };
}

// Fixed once at page load.
let current = detect();

/** True when the page runs inside the desktop application; decided at load. */
export function isDesktop(): boolean {
  return current.desktop;
}

/** The shell's invoke, without the session rules (open_external, update_check, update_install). */
export function invoke(command: string, args?: unknown): Promise<unknown> {
  return current.bridge.invoke(command, args);
}

/** Registers a handler on a native event. */
export function listen(name: string, handler: EventHandler): Promise<Unlisten> {
  return current.bridge.listen(name, handler);
}

/** Test hook: run the page against a fake bridge (desktop) or as a plain browser view (null). */
export function useBridgeForTests(bridge: NativeBridge | null): void {
  current = bridge ? { desktop: true, bridge } : { desktop: false, bridge: browserBridge };
}

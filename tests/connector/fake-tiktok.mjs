// TikTok's web and sign servers, inside the connector's own process: loaded with `node --import`
// before connector/connector.mjs, it replaces every network entry point of the library through the
// library's own route registry (RouteConfig), so the connector runs unchanged on the real library.
// The room's push server is the test's loopback WebSocket, FAKE_TIKTOK_PUSH_URL.
//   FAKE_TIKTOK_LIVE=0            the user is not live (the room info says status 4)
//   FAKE_TIKTOK_NODE_VERSION=x.y  the runtime reports this version
//   FAKE_TIKTOK_BROKEN_LIBRARY=1  the library fails to load with a SyntaxError
import { register } from 'node:module';
import { library } from './library.mjs';

const { RouteConfig, ProtoMessageFetchResult, deserializeMessage } = library;
export const ROOM_ID = '7301000000000000001';

if (process.env.FAKE_TIKTOK_NODE_VERSION) {
  Object.defineProperty(process.versions, 'node', { value: process.env.FAKE_TIKTOK_NODE_VERSION });
}
if (process.env.FAKE_TIKTOK_BROKEN_LIBRARY === '1') {
  // What an older runtime says of got's regular expressions, on this runtime.
  const broken = 'data:text/javascript,export const pattern = /[a]/zq;';
  const hooks = `export async function resolve(specifier, context, next) {
    return specifier === 'tiktok-live-connector' ? { url: ${JSON.stringify(broken)}, shortCircuit: true } : next(specifier, context);
  }`;
  register(`data:text/javascript,${encodeURIComponent(hooks)}`);
}

// Every route reaches TikTok or its sign server; none may be called but those answered below.
for (const name of Object.keys(RouteConfig)) {
  RouteConfig[name] = async () => {
    throw new Error(`${name} would leave this machine`);
  };
}
RouteConfig.fetchRoomIdComposite = async () => ROOM_ID;
RouteConfig.fetchRoomInfo = async () => ({ data: { status: process.env.FAKE_TIKTOK_LIVE === '0' ? 4 : 2 } });
// The gift list is never available here: the connector must not need it.
RouteConfig.fetchRoomGifts = async () => {
  throw new Error('gift list unavailable');
};
// The sign server's answer: the first fetch result, decoded by the library as its own route does.
RouteConfig.fetchSignedWebSocketFromProvider = async () => {
  const first = ProtoMessageFetchResult.decode(new Uint8Array(0));
  Object.assign(first, { cursor: '1', internalExt: 'loopback', pushServer: process.env.FAKE_TIKTOK_PUSH_URL, needAck: false });
  return {
    fetchResult: deserializeMessage('ProtoMessageFetchResult', Buffer.from(ProtoMessageFetchResult.encode(first).finish())),
    fetchResultCookieHeader: 'ttwid=loopback',
    fetchResultRoomId: ROOM_ID,
  };
};

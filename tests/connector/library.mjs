// The tiktok-live-connector library that connector/connector.mjs imports: the same module (same
// file, so the same route registry), resolved from the connector's folder.
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const connectorDir = fileURLToPath(new URL('../../connector/', import.meta.url));
export const connectorScript = `${connectorDir}connector.mjs`;
const fromConnector = createRequire(connectorScript);

export const library = await import(pathToFileURL(fromConnector.resolve('tiktok-live-connector')).href);
// The WebSocket package the library itself speaks through, for the loopback push server.
export const { WebSocketServer } = fromConnector('ws');

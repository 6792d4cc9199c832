// The front-end core: the only way screens reach the native side, and the op contract they share.
export { isDesktop, invoke, listen, type NativeBridge, type Unlisten } from './nativeBridge';
export { callOp, invokeCommand, type OpInputArgs } from './commands';
export { DESKTOP_ONLY_MESSAGE, errorText, isAuthRequired } from './errors';
export {
  decodeSnapshot,
  defaultSnapshot,
  prefetchSnapshot,
  refreshSnapshot,
  snapshotQuery,
  useSnapshotQuery,
  SNAPSHOT_KEY,
} from './snapshot';
export type * from './snapshotTypes';
export type * from './documents';
export type * from './opResults';
export type * from './opInputs';
export { malformedReplyText } from './opResults';
export { isRecord, isRecordList, type JsonObject, type JsonRecord, type JsonValue } from './guards';
export { obsPublications, useObsPublications, type ObsPublications } from './obsPublications';
export { opRunner, useOpRunner, type OpResult, type OpRunner } from './opRunner';
export { nativeEventListener, useNativeEventListener } from './nativeEvents';
export { openExternalLink } from './externalLink';
export { sessionStore, useSession } from './stores';
export { eventKindLabels, eventKindLabel } from './eventKinds';
export { canonicalJson, sameJson } from './canonicalJson';
export { loadNotifications } from './notificationLoader';

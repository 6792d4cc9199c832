// The front-end core: the only way screens reach the native side.
export { isDesktop, invoke, listen, type NativeBridge, type Unlisten } from './nativeBridge';
export { callOp, invokeCommand } from './commands';
export { DESKTOP_ONLY_MESSAGE, errorText, isAuthRequired } from './errors';
export {
  defaultSnapshot,
  refreshSnapshot,
  snapshotQuery,
  useSnapshotQuery,
  SNAPSHOT_KEY,
  type Snapshot,
  type Preferences,
  type Overlay,
  type OverlayElement,
  type StreamEvent,
  type Asset,
  type ConnectionStatus,
  type ObsStatus,
} from './snapshot';
export { opRunner, useOpRunner, type OpResult, type OpRunner } from './opRunner';
export { nativeEventListener, useNativeEventListener } from './nativeEvents';
export { openExternalLink } from './externalLink';
export { sessionStore, useSession, voiceStatusStore, useVoiceStatus, type VoiceStatus } from './stores';
export { eventKindLabels, eventKindLabel } from './eventKinds';
export { canonicalJson, sameJson } from './canonicalJson';
export { loadNotifications } from './notificationLoader';

// The front-end core: the only way screens reach the native side.
export { isDesktop, invoke, listen, type NativeBridge, type Unlisten } from './nativeBridge';
export { callOp, invokeCommand } from './commands';
export { DESKTOP_ONLY_MESSAGE, errorText, isAuthRequired } from './errors';
export {
  decodeSnapshot,
  defaultSnapshot,
  refreshSnapshot,
  snapshotQuery,
  useSnapshotQuery,
  SNAPSHOT_KEY,
} from './snapshot';
export type * from './snapshotTypes';
export type * from './documents';
export type * from './opResults';
export { malformedReplyText } from './opResults';
export { isRecord, isRecordList, type JsonRecord } from './guards';
export {
  obsPublications,
  obsScenes,
  obsSceneItems,
  useObsPublications,
  type ObsPublications,
  type ObsScene,
  type ObsSceneItem,
} from './obs';
export { opRunner, useOpRunner, type OpResult, type OpRunner } from './opRunner';
export { nativeEventListener, useNativeEventListener } from './nativeEvents';
export { openExternalLink } from './externalLink';
export {
  storedTwitchClientId,
  twitchResumeInput,
  twitchStatusOf,
  twitchQueryRows,
  type TwitchConfig,
  type TwitchDeviceCode,
  type TwitchFeature,
  type TwitchQueryResource,
  type TwitchQueryRow,
  type TwitchStatus,
} from './twitch';
export { PLATFORM_CONFIG_KEY, googleSignInSecret, platformClientIds, type PlatformClientIds } from './platformConfig';
export {
  youtubeBroadcasts,
  youtubeBroadcastsKey,
  youtubeStatusOf,
  type YouTubeBroadcast,
  type YouTubeView,
} from './youtube';
export { sessionStore, useSession, voiceStatusStore, useVoiceStatus, type VoiceStatus } from './stores';
export { eventKindLabels, eventKindLabel } from './eventKinds';
export { canonicalJson, sameJson } from './canonicalJson';
export {
  botConfigOf,
  chatHistoryOf,
  tiktokStatusOf,
  voiceConfigOf,
  youtubeLiveChats,
  type TikTokView,
  type YouTubeLiveChat,
} from './chatData';
export { loadNotifications } from './notificationLoader';
export {
  accountUser,
  backupBody,
  billingUrl,
  readAccountStatus,
  readBackups,
  readBillingConfig,
  readOrders,
  readProfile,
  shownName,
  type AccountStatus,
  type AccountUser,
  type Backup,
  type BillingConfig,
  type Order,
  type Plan,
  type Profile,
  type ProfileDraft,
} from './account';
export { interactionsOf, leaderboardOf, votesByChoice } from './interactions';

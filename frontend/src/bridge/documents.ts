// The stored documents as the native side writes them into the snapshot and reads them back
// from "document.save": overlays, alert templates and rules, plus the event record and the
// templates file that carries the three kinds of document.

/** One layer of an overlay; every key is always written (`asset_id` is null when there is none). */
export interface OverlayElement {
  id: string;
  kind: string;
  x: number;
  y: number;
  width: number;
  height: number;
  text: string;
  color: string;
  background: string;
  font_size: number;
  value: number;
  goal: number;
  asset_id: string | null;
  animation: string;
  duration_secs: number;
}

/** An overlay document of the bucket "overlays". */
export interface OverlayDocument {
  id: string;
  name: string;
  width: number;
  height: number;
  elements: OverlayElement[];
}

/** The same document under its short name. */
export type Overlay = OverlayDocument;

/** An alert template of the bucket "alerts". */
export interface AlertTemplate {
  id: string;
  name: string;
  enabled: boolean;
  kind: string;
  text: string;
  color: string;
  duration_ms: number;
  cooldown_secs: number;
  priority: number;
  volume: number;
  sound_id: string | null;
  image_id: string | null;
  min_value: number;
}

/** A rule condition, tagged by `type`. */
export type Condition =
  | { type: 'live' }
  | { type: 'min_value'; value: number }
  | { type: 'reward'; id: string }
  | { type: 'user'; name: string };

/** A rule action, tagged by `type`. */
export type Action =
  | { type: 'alert'; template_id: string }
  | { type: 'obs_scene'; scene: string }
  | { type: 'obs_source'; scene: string; item_id: number; enabled: boolean }
  | { type: 'sound'; asset_id: string; volume: number }
  | { type: 'delay'; ms: number }
  | { type: 'log'; message: string }
  | { type: 'counter'; overlay_id: string; element_id: string; amount: number };

/** A rule of the bucket "rules". */
export interface Rule {
  id: string;
  name: string;
  enabled: boolean;
  kind: string;
  priority: number;
  cooldown_secs: number;
  conditions: Condition[];
  actions: Action[];
}

/**
 * One stream event (chat message, follow, gift, test event...). The native side writes all
 * eleven keys; the optional ones are those a page-built event may leave out.
 */
export interface StreamEvent {
  id?: string;
  source?: string;
  kind: string;
  user: string;
  message?: string | null;
  value?: number | null;
  at: number;
  simulated?: boolean;
  historical?: boolean;
  actor_id?: string;
  reward_id?: string;
  [key: string]: unknown;
}

/** The templates file and the body of a cloud backup. */
export interface TemplatesDocument {
  format: 'vornalith';
  version: 1;
  overlays: OverlayDocument[];
  alerts: AlertTemplate[];
  rules: Rule[];
}

// A studio with some of everything, as the native side's snapshot would report it.
const now = Date.UTC(2026, 11, 30, 21, 14, 3);

export function studioSnapshot(): Record<string, unknown> {
  return {
    active_jobs: 1,
    alerts: [{ id: 'al1', name: 'Nuevo seguidor', kind: 'follow' }],
    assets: [
      { id: 'as1', mime: 'image/png', name: 'logo-canal.png', size: 1_572_864 },
      { id: 'as2', mime: 'audio/ogg', name: 'campana.ogg', size: 48_210 },
      { id: 'as3', mime: 'image/gif', name: 'confeti-animado-para-alertas-de-suscripcion.gif', size: 6_291_456 },
    ],
    bot: { commands: [], enabled: false },
    events: [
      { at: now, id: 'e1', kind: 'follow', source: 'twitch', user: 'lunaplays', simulated: false },
      { at: now - 42_000, id: 'e2', kind: 'gift', source: 'tiktok', user: 'marcos_dev', value: 5, simulated: false },
      { at: now - 95_000, id: 'e3', kind: 'chat', source: 'twitch', user: 'ana_stream', message: '¡Hola!', simulated: false },
      { at: now - 130_000, id: 'e4', kind: 'subscription', source: 'twitch', user: 'Streamer', simulated: true },
      { at: now - 300_000, id: 'e5', kind: 'cheer', source: 'twitch', user: 'pixelqueen', value: 100, simulated: false },
      { at: now - 400_000, id: 'e6', kind: 'redemption', source: 'twitch', user: 'rober', simulated: false },
      { at: now - 500_000, id: 'e7', kind: 'share', source: 'tiktok', user: 'old', simulated: false },
    ],
    executions: [],
    interactions: [],
    leaderboard: [],
    obs: { error: null, live: true, recording: false, scene: 'Escena de juego', state: 'connected', stats: {} },
    obs_config: { host: '127.0.0.1', port: 4455 },
    overlay_clients: 1,
    overlay_port: 19765,
    overlays: [
      {
        id: 'ov1',
        name: 'Directo principal',
        width: 1920,
        height: 1080,
        background: 'transparent',
        elements: [
          { id: 'l1', kind: 'chat', x: 60, y: 560, width: 560, height: 420, color: '#f0eff7', background: '#1d202acc', font_size: 30, text: '' },
          { id: 'l2', kind: 'progress', x: 1240, y: 80, width: 600, height: 150, color: '#a393e8', background: '#1d202acc', font_size: 34, text: 'Meta de seguidores', value: 64, goal: 100 },
          { id: 'l3', kind: 'alert', x: 660, y: 320, width: 600, height: 300, color: '#f0eff7', background: '#000000', font_size: 40, text: '' },
          { id: 'l4', kind: 'timer', x: 1500, y: 920, width: 340, height: 110, color: '#f0eff7', background: '#252936', font_size: 48, duration_secs: 605 },
        ],
      },
    ],
    permissions: { 'obs.write': true, 'automation.obs': true },
    preferences: { accent: '#A393E8', close_to_tray: true, notifications: false },
    rules: [{ enabled: true }, { enabled: true }, { enabled: false }],
    tiktok: { error: null, experimental: true, state: 'disconnected' },
    twitch: { error: null, state: 'connected' },
    voice: {},
    youtube: { error: null, state: 'disconnected' },
  };
}

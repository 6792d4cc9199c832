// The TikTok connector of vornalith. vornalith starts it as `node connector.mjs <username>` and
// reads its standard output, one JSON message a line:
//   {"type":"status","state":"connecting"|"connected","room_id":...,"diagnostic":...}
//   {"type":"event","event":{...an event record with source "tiktok"...}}
//   {"type":"error","message":...}
// It ends when the room connection ends or fails (vornalith starts it again after a pause) and when
// its standard input closes (vornalith went away). It needs only the user name of a live account.
import { randomUUID } from 'node:crypto';
import { ControlEvent, TikTokLiveConnection, WebcastEvent } from 'tiktok-live-connector';

const username = process.argv[2] ?? '';

function send(message) {
  process.stdout.write(`${JSON.stringify(message)}\n`);
}

function text(value, max) {
  return typeof value === 'string' ? Array.from(value).slice(0, max).join('') : '';
}

function whole(value) {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? Math.min(Math.floor(n), Number.MAX_SAFE_INTEGER) : 0;
}

// One event record as vornalith stores it.
function event(kind, data, { message = '', value = 1 } = {}) {
  const user = data?.user ?? {};
  const msgId = data?.common?.msgId;
  return {
    id: `tiktok:${msgId != null && String(msgId) !== '0' ? String(msgId) : randomUUID()}`,
    source: 'tiktok',
    kind,
    user: text(user.nickname || user.uniqueId, 160),
    message: text(message, 2000),
    value,
    at: Date.now(),
    simulated: false,
    historical: false,
    actor_id: text(user.uniqueId, 200),
    reward_id: '',
  };
}

function emit(kind, data, extra) {
  try {
    send({ type: 'event', event: event(kind, data, extra) });
  } catch (error) {
    process.stderr.write(`event dropped: ${error}\n`);
  }
}

let ending = false;
function end(code) {
  if (ending) return;
  ending = true;
  try {
    connection?.disconnect();
  } catch {
    // the connection is going away anyway
  }
  process.stdout.write('', () => process.exit(code));
}

let connection;
if (!/^[A-Za-z0-9_.]{2,24}$/.test(username)) {
  send({ type: 'error', message: 'Usuario de TikTok no válido' });
  process.exit(2);
}

// vornalith holds the other end of standard input: when it closes, vornalith is gone.
process.stdin.on('end', () => end(0));
process.stdin.on('error', () => end(0));
process.stdin.resume();

connection = new TikTokLiveConnection(username, { processInitialData: false, enableExtendedGiftInfo: true });

connection.on(WebcastEvent.CHAT, (data) => emit('chat', data, { message: data.comment }));
connection.on(WebcastEvent.GIFT, (data) => {
  const details = data.giftDetails ?? data.extendedGiftInfo ?? {};
  // A streak of a streakable gift is counted once, when it ends.
  if (details.giftType === 1 && !data.repeatEnd) return;
  const diamonds = whole(details.diamondCount ?? data.diamondCount);
  const count = Math.max(1, whole(data.repeatCount));
  emit('gift', data, { message: text(details.giftName ?? details.name ?? `Regalo ${data.giftId ?? ''}`, 200), value: diamonds * count });
});
connection.on(WebcastEvent.FOLLOW, (data) => emit('follow', data));
connection.on(WebcastEvent.SHARE, (data) => emit('share', data));
connection.on(WebcastEvent.LIKE, (data) => emit('custom', data, { message: 'likes', value: Math.max(1, whole(data.likeCount)) }));
connection.on(WebcastEvent.SUPER_FAN_JOIN, (data) => emit('subscription', data));
connection.on(WebcastEvent.STREAM_END, () => {
  send({ type: 'error', message: 'El directo terminó' });
  end(0);
});
connection.on(ControlEvent.DISCONNECTED, ({ reason } = {}) => {
  send({ type: 'error', message: reason ? `Conexión cerrada: ${text(String(reason), 200)}` : 'Conexión cerrada' });
  end(1);
});
connection.on(ControlEvent.ERROR, (error) => {
  process.stderr.write(`${text(String(error?.info ?? error?.message ?? error), 300)}\n`);
});

send({ type: 'status', state: 'connecting', room_id: null, diagnostic: null });
connection
  .connect()
  .then((state) => {
    send({ type: 'status', state: 'connected', room_id: state?.roomId != null ? String(state.roomId) : null, diagnostic: null });
  })
  .catch((error) => {
    const reason = text(String(error?.message ?? error), 300);
    send({ type: 'error', message: reason || 'No se pudo conectar con el directo' });
    end(1);
  });

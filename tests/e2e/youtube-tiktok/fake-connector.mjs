// A TikTok connector that needs no TikTok: it announces a room, sends one gift and one chat line
// for the user name it was given, writes a diagnostic line on its standard error, and runs until its standard input closes, like the real one.
import { writeFileSync } from 'node:fs';

const username = process.argv[2] ?? '';
if (process.env.FAKE_CONNECTOR_PID_FILE) writeFileSync(process.env.FAKE_CONNECTOR_PID_FILE, String(process.pid));
const send = (message) => process.stdout.write(`${JSON.stringify(message)}\n`);
const event = (id, kind, user, message, value) => ({
  id: `tiktok:${id}`, source: 'tiktok', kind, user, message, value, at: Date.now(), simulated: false,
});

send({ type: 'status', state: 'connecting', room_id: null, diagnostic: null });
setTimeout(() => {
  send({ type: 'status', state: 'connected', room_id: '7301', diagnostic: `sala de @${username}` });
  send({ type: 'event', event: event(`gift-${process.pid}`, 'gift', 'Lucía', 'Rosa', 100) });
  send({ type: 'event', event: event(`chat-${process.pid}`, 'chat', 'Mateo', `hola @${username}`, 1) });
  process.stdout.write('not json at all\n');
  process.stderr.write(`diagnóstico del conector para @${username}\n`);
}, 200);
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

// A TikTok connector that needs no TikTok, for the soak run: once "connected" it sends chat
// events at SOAK_EVENT_RATE a second (50 unless set), numbered from 0 as `tiktok:soak-<n>`, and
// writes how many it has sent to SOAK_COUNT_FILE after each one. It runs until its standard
// input closes, like the real one.
import { renameSync, writeFileSync } from 'node:fs';

const rate = Number(process.env.SOAK_EVENT_RATE ?? 50);
const countFile = process.env.SOAK_COUNT_FILE;
const start = Number(process.env.SOAK_FIRST_EVENT ?? 0);
const send = (message) => process.stdout.write(`${JSON.stringify(message)}\n`);

send({ type: 'status', state: 'connecting', room_id: null, diagnostic: null });
send({ type: 'status', state: 'connected', room_id: 'soak', diagnostic: 'sala de prueba' });
let sent = 0;
const began = Date.now();
// Paced against the clock, so a late timer catches up instead of lowering the rate.
const timer = setInterval(() => {
  const due = Math.floor(((Date.now() - began) * rate) / 1000);
  while (sent < due) {
    const n = start + sent;
    send({
      type: 'event',
      event: { id: `tiktok:soak-${n}`, source: 'tiktok', kind: 'chat', user: `viewer${n % 97}`, message: `mensaje ${n}`, value: 1, at: Date.now(), simulated: false },
    });
    sent += 1;
  }
  if (countFile) {
    // Replaced whole, so a reader never sees it half written.
    writeFileSync(`${countFile}.new`, String(start + sent));
    renameSync(`${countFile}.new`, countFile);
  }
}, 20);
process.stdin.on('end', () => {
  clearInterval(timer);
  process.exit(0);
});
process.stdin.resume();

// Events from the feed: chat lines, chat resets, and events that arrive twice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, session, layer, overlay, streamEvent, publish, layerText } from './lib/harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

function chatLines(page, id) {
  return page.evaluate((i) => [...document.querySelectorAll(`[data-layer="${i}"] > .chat-message`)].map((line) => {
    const [who, what] = line.children;
    return `${who.tagName}:${who.textContent}|${what.tagName}:${what.textContent}`;
  }), id);
}

const chat = (n, over = {}) => ({ type: 'event', event: streamEvent({ user: `u${n}`, message: `m${n}`, ...over }) });
const line = (n) => `STRONG:u${n}: |SPAN:m${n}`;
const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

test('a chat layer shows the newest lines, oldest first, as many as its goal allows', async (t) => {
  const cases = [
    { goal: 0, lines: 8 },
    { goal: 3.7, lines: 3 },
    { goal: 1, lines: 1 },
    { goal: 50, lines: 20 },
    { goal: -4, lines: 1 },
    { goal: 0.5, lines: 1 },
  ];
  const layers = cases.map((c, i) => layer('chat', { x: 10 + i * 310, y: 10, width: 300, height: 1000, font_size: 12, goal: c.goal }));
  const { feed, page } = await session(t, browser, overlay(layers));
  for (const l of layers) assert.deepEqual(await chatLines(page, l.id), []);

  await publish(feed, page, chat(1), chat(2));
  for (const [i, c] of cases.entries()) {
    assert.deepEqual(await chatLines(page, layers[i].id), range(Math.max(1, 3 - c.lines), 2).map(line), `goal ${c.goal}`);
  }

  // 25 messages: only the last 20 are kept, whatever a layer would show
  await publish(feed, page, ...range(3, 25).map((n) => chat(n)));
  for (const [i, c] of cases.entries()) {
    assert.deepEqual(await chatLines(page, layers[i].id), range(26 - c.lines, 25).map(line), `goal ${c.goal}`);
  }
});

test('only new chat messages become lines; historical chat and other kinds do not', async (t) => {
  const lines = layer('chat', { height: 900 });
  const text = layer('text', { x: 700, text: '{user}: {message}' });
  const { feed, page } = await session(t, browser, overlay([lines, text]));
  await publish(feed, page,
    chat(1),
    chat(2, { historical: true }),
    chat(3, { kind: 'follow' }),
    chat(4, { source: 'youtube' }),
    chat(5, { historical: false, simulated: true }));
  assert.deepEqual(await chatLines(page, lines.id), [line(1), line(4), line(5)]);
  assert.equal(await layerText(page, text.id), 'u5: m5');
});

test('chat.reset empties every chat layer whatever its source; later messages show again', async (t) => {
  const a = layer('chat', { height: 900 });
  const b = layer('chat', { x: 700, height: 900, goal: 2 });
  const { feed, page } = await session(t, browser, overlay([a, b]));
  await publish(feed, page, chat(1, { source: 'twitch' }), chat(2, { source: 'tiktok' }), chat(3, { source: 'youtube' }));
  assert.deepEqual(await chatLines(page, b.id), [line(2), line(3)]);

  await publish(feed, page, { type: 'chat.reset', source: 'tiktok' });
  assert.deepEqual(await chatLines(page, a.id), []);
  assert.deepEqual(await chatLines(page, b.id), []);

  await publish(feed, page, chat(4));
  assert.deepEqual(await chatLines(page, a.id), [line(4)]);
});

test('an event id is taken once; after 500 newer ids it is forgotten and taken again', async (t) => {
  const lines = layer('chat', { height: 1000, goal: 20, font_size: 10 });
  const { feed, page } = await session(t, browser, overlay([lines]));
  const first = streamEvent({ id: 'e-first', user: 'Ana', message: 'primera' });
  await publish(feed, page, { type: 'event', event: first }, { type: 'event', event: { ...first, user: 'Otra' } });
  assert.deepEqual(await chatLines(page, lines.id), ['STRONG:Ana: |SPAN:primera']);

  // 499 newer ids: the first one is still remembered
  const others = range(1, 500).map((n) => ({ type: 'event', event: streamEvent({ id: `e${n}`, kind: 'follow' }) }));
  await publish(feed, page, ...others.slice(0, 499), { type: 'event', event: first });
  assert.deepEqual(await chatLines(page, lines.id), ['STRONG:Ana: |SPAN:primera']);

  // the 500th newer id pushes it out
  await publish(feed, page, others[499], { type: 'event', event: { ...first, user: 'Otra vez' } });
  assert.deepEqual(await chatLines(page, lines.id), ['STRONG:Ana: |SPAN:primera', 'STRONG:Otra vez: |SPAN:primera']);
  // ...while the newer ones are all still remembered
  await publish(feed, page, ...[others[1], others[250], others[499]].map((m) => ({ type: 'event', event: { ...m.event, kind: 'chat' } })));
  assert.equal((await chatLines(page, lines.id)).length, 2);

  // an event message without an event changes nothing
  await publish(feed, page, { type: 'event' }, { type: 'event', event: null });
  assert.equal((await chatLines(page, lines.id)).length, 2);
  assert.deepEqual(page.errors, []);
});

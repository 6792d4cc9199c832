// The window's size on screens of several sizes, under offscreen Qt with the scripted core: it
// keeps 1380 x 900 where that fits, else fills the screen's available area, never going below
// its minimum of 940 x 640.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { launch } from './helpers.mjs';

// Offscreen Qt frames a window with 2 px on each side.
const frame = 2;

for (const [width, height, inner] of [
  [1920, 1080, [1380, 900]],
  [1366, 768, [1366 - 2 * frame, 768 - 2 * frame]],
  [1440, 800, [1380, 800 - 2 * frame]],
  [800, 600, [940, 640]],
]) {
  test(`on a ${width} x ${height} screen the page is ${inner[0]} x ${inner[1]}`, async () => {
    const { home, child, browser, page } = await launch('vornalith_probe', { screen: { width, height } });
    try {
      const seen = () => page.evaluate(() => [window.innerWidth, window.innerHeight, screen.availWidth, screen.availHeight]);
      // The window is fitted again once it is framed, just after it shows.
      let view;
      for (let i = 0; i < 50; i++) {
        view = await seen();
        if (view[0] === inner[0] && view[1] === inner[1]) break;
        await new Promise((r) => setTimeout(r, 100));
      }
      assert.deepEqual(view, [...inner, width, height]);
      if (inner[0] <= width - 2 * frame) {
        const position = await page.evaluate(() => [window.screenX, window.screenY]);
        assert.ok(position[0] >= 0 && position[0] + inner[0] + 2 * frame <= width, `x ${position[0]}`);
        assert.ok(position[1] >= 0 && position[1] + inner[1] + 2 * frame <= height, `y ${position[1]}`);
      }
    } finally {
      await browser.close().catch(() => {});
      if (child.exitCode === null) child.kill('SIGKILL');
      await child.exited;
      rmSync(home, { recursive: true, force: true });
    }
  });
}

// @vitest-environment node
// Builds the page into a temporary folder and checks what the shell embeds: the page's markup,
// no inline script or style, one entry script, one stylesheet and the notification module as a
// separate chunk that the entry loads on demand, all for Chromium 102.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

let out: string;
let files: string[];

function walk(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [path];
  });
}

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), 'vornalith-fe-'));
  await build({ root: fileURLToPath(new URL('..', import.meta.url)), logLevel: 'silent', build: { outDir: out, emptyOutDir: true } });
  files = walk(out)
    .map((f) => relative(out, f))
    .sort();
}, 60_000);

afterAll(() => rmSync(out, { recursive: true, force: true }));

describe('the built page', () => {
  it('is four files: the page, the application script, the notification module and the stylesheet', () => {
    expect(files).toHaveLength(4);
    expect(files.filter((f) => /^assets\/index-[\w-]+\.js$/.test(f))).toHaveLength(2);
    expect(files.filter((f) => /^assets\/index-[\w-]+\.css$/.test(f))).toHaveLength(1);
    expect(files).toContain('index.html');
  });

  it('has the fixed markup and nothing inline', () => {
    const html = readFileSync(join(out, 'index.html'), 'utf8');
    expect(html.startsWith('<!DOCTYPE html>')).toBe(true);
    expect(html).toContain('<html lang="es">');
    expect(html).toContain('<meta name="viewport" content="width=device-width,initial-scale=1.0" />');
    expect(html).toContain('<meta name="theme-color" content="#101014" />');
    expect(html).toContain('<title>vornalith · Tu estudio, conectado</title>');
    expect(html).toContain('<script src="/qwebchannel.js"></script>');
    expect(html).toMatch(/<script type="module" crossorigin src="\/assets\/index-[\w-]+\.js"><\/script>/);
    expect(html).toMatch(/<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]+\.css">/);
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)[^>]*>/);
    expect(html).not.toMatch(/<style|style=/);
  });

  it('loads the notification module on demand from the entry script, which it imports from', () => {
    const html = readFileSync(join(out, 'index.html'), 'utf8');
    const entry = /src="\/(assets\/index-[\w-]+\.js)"/.exec(html)![1];
    const chunk = files.find((f) => f.endsWith('.js') && f !== entry)!;
    const entryText = readFileSync(join(out, entry), 'utf8');
    const chunkText = readFileSync(join(out, chunk), 'utf8');
    expect(entryText).toContain(chunk.replace('assets/', ''));
    expect(chunkText).toContain(entry.replace('assets/', ''));
    expect(chunkText).toContain('is_permission_granted');
  });

  it('carries every colour mix with a fallback for Chromium 102', () => {
    const css = readFileSync(join(out, files.find((f) => f.endsWith('.css'))!), 'utf8');
    const layers = ['@layer properties{', '@layer theme{', '@layer base{', '@layer components', '@layer utilities{'].map((l) => css.indexOf(l));
    expect(layers.every((at) => at >= 0)).toBe(true);
    expect([...layers].sort((a, b) => a - b)).toEqual(layers);
    const outsideSupports = css.replace(/@supports\s*\(color:\s*color-mix\(in lab,\s*red,\s*red\)\)\s*\{(?:[^{}]*\{[^{}]*\})*[^{}]*\}/g, '');
    expect(outsideSupports).not.toContain('color-mix');
    expect(css).toContain('color-mix');
  });
});

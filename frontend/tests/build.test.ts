// @vitest-environment node
// Builds the page into a temporary folder and checks what the shell embeds: the page's markup,
// no inline script or style, one stylesheet, the entry script with the first screen, the other
// screens and the notification module as chunks that the entry loads on demand, all for
// Chromium 102.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { parseAst } from 'rolldown/parseAst';

const features = fileURLToPath(new URL('../src/features', import.meta.url));
let out: string;
let files: string[];
let entry: string;
const scripts = () => files.filter((f) => f.endsWith('.js'));
const read = (file: string) => readFileSync(join(out, file), 'utf8');
/** The one script holding `text`. */
const scriptWith = (text: string) => {
  const holding = scripts().filter((f) => read(f).includes(text));
  expect(holding).toHaveLength(1);
  return holding[0];
};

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
  entry = /<script type="module" crossorigin src="\/(assets\/index-[\w-]+\.js)"/.exec(read('index.html'))![1];
}, 60_000);

afterAll(() => rmSync(out, { recursive: true, force: true }));

describe('the built page', () => {
  it('is the page, the stylesheet and four scripts: the entry, the later screens, the notification module and their shared helpers', () => {
    expect(files).toHaveLength(6);
    expect(files.filter((f) => /^assets\/index-[\w-]+\.js$/.test(f))).toHaveLength(4);
    expect(files.filter((f) => /^assets\/index-[\w-]+\.css$/.test(f))).toHaveLength(1);
    expect(files).toContain('index.html');
    const roles = [entry, scriptWith('Tu espacio de trabajo'), scriptWith('is_permission_granted')];
    expect(new Set(roles).size).toBe(3);
    // The fourth holds only the bundler's helpers, imported by the others.
    const helpers = scripts().find((f) => !roles.includes(f))!;
    expect(read(helpers).length).toBeLessThan(2000);
    for (const script of roles.slice(0, 2)) expect(read(script)).toContain(helpers.replace('assets/', ''));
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
    // The channel's script, the entry script and the stylesheet: the chunks are the scripts' to load.
    expect(html.match(/<(script|link)\b/g)).toEqual(['<script', '<script', '<link']);
    expect(html).not.toMatch(/<style|style=/);
  });

  it('wraps each package of the entry in a function expression, which the engine compiles with the script', () => {
    // The helper chunk's CommonJS wrapper, as the entry imports it.
    const helpers = scripts().find((f) => read(f).includes('{exports:{}}') && f !== entry)!;
    const helperAst = parseAst(read(helpers));
    const wrapper = helperAst.body
      .flatMap((node) => (node.type === 'VariableDeclaration' ? node.declarations : []))
      .find((d) => d.init && read(helpers).slice(d.init.start, d.init.end).includes('{exports:{}}'))!;
    const wrapperName = (wrapper.id as { name: string }).name;
    const exported = helperAst.body
      .flatMap((node) => (node.type === 'ExportNamedDeclaration' ? node.specifiers : []))
      .find((s) => (s.local as { name: string }).name === wrapperName)!;
    const exportedName = (exported.exported as { name: string }).name;
    const entryAst = parseAst(read(entry));
    const local = entryAst.body
      .flatMap((node) => (node.type === 'ImportDeclaration' ? node.specifiers : []))
      .find((s) => s.type === 'ImportSpecifier' && (s.imported as { name: string }).name === exportedName)!.local.name;
    const wrapped = entryAst.body
      .flatMap((node) => (node.type === 'VariableDeclaration' ? node.declarations : []))
      .map((d) => d.init)
      .filter((init) => init?.type === 'CallExpression' && init.callee.type === 'Identifier' && init.callee.name === local)
      .map((call) => (call as { arguments: { type: string }[] }).arguments[0].type);
    // React, ReactDOM, the scheduler and the JSX runtime at least.
    expect(wrapped.length).toBeGreaterThanOrEqual(4);
    expect(new Set(wrapped)).toEqual(new Set(['FunctionExpression']));
  });

  it.each([
    ['the notification module', 'is_permission_granted'],
    ['the later screens', 'Tu espacio de trabajo'],
  ])('loads %s on demand from the entry script, which it imports from', (_name, text) => {
    const chunk = scriptWith(text);
    expect(chunk).not.toBe(entry);
    expect(read(entry)).toContain(chunk.replace('assets/', ''));
    expect(read(chunk)).toContain(entry.replace('assets/', ''));
    // Nothing but the entry's own imports is fetched with the page.
    expect(read('index.html')).not.toContain(chunk);
  });

  it.each([
    ['the dashboard', 'TU DIRECTO EMPIEZA AQUÍ', 'the entry script'],
    ['the settings screen', 'Tu espacio de trabajo', 'the later screens'],
    ['the overlays screen', 'Añade tu primera capa', 'the later screens'],
    ['the chat screen', 'Mensajes de chat', 'the later screens'],
    ['the sign-in dialog', 'Inicia sesión para continuar', 'the later screens'],
  ])('has %s ("%s") in %s', (_name, text, where) => {
    expect(scriptWith(text)).toBe(where === 'the entry script' ? entry : scriptWith('Tu espacio de trabajo'));
  });

  it('keeps the rules of every feature before the breakpoints, whichever script loads the feature', () => {
    const css = readFileSync(join(out, files.find((f) => f.endsWith('.css'))!), 'utf8');
    const breakpoints = css.indexOf('@keyframes fade-in');
    expect(breakpoints).toBeGreaterThan(0);
    const featureSheets = readdirSync(features, { recursive: true, encoding: 'utf8' }).filter((f) => f.endsWith('.css'));
    expect(featureSheets.length).toBeGreaterThan(5);
    for (const sheet of featureSheets) {
      const firstClass = /\.([a-z][\w-]*)/.exec(readFileSync(join(features, sheet), 'utf8'))![1];
      expect(css.search(new RegExp(`\\.${firstClass}(?![\\w-])`)), sheet).toBeLessThan(breakpoints);
    }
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

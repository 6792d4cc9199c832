// @vitest-environment node
// The page's layers: the bridge and the shared components import no feature and not the shell, so
// that a feature can be added or removed without touching them.
import { describe, expect, it } from 'vitest';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const src = fileURLToPath(new URL('../src', import.meta.url));
const modulesUnder = (dir: string): string[] =>
  readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? modulesUnder(join(dir, entry.name)) : /\.tsx?$/.test(entry.name) ? [join(dir, entry.name)] : [],
  );

/** The folders under src that a module's relative imports reach, as "features/chat", "shell", … */
function importedFolders(module: string): string[] {
  const specifiers = [...readFileSync(module, 'utf8').matchAll(/(?:from|import)\s*\(?\s*'(\.{1,2}\/[^']*)'/g)].map((m) => m[1]);
  return specifiers.map((specifier) => {
    const parts = relative(src, resolve(dirname(module), specifier)).split('/');
    return parts[0] === 'features' ? parts.slice(0, 2).join('/') : parts[0];
  });
}

describe('the layers of the page', () => {
  it.each(['bridge', 'components'])('%s imports no feature and not the shell', (layer) => {
    const reaching = modulesUnder(join(src, layer))
      .filter((module) => !/\.test\.tsx?$/.test(module))
      .flatMap((module) => importedFolders(module).map((folder) => `${relative(src, module)} → ${folder}`))
      .filter((line) => /→ (features|shell)/.test(line));
    expect(reaching).toEqual([]);
  });
});

#!/usr/bin/env node
// Reads a copyright file as Debian's machine-readable format 1.0 lays it out and checks it: the
// header names the format; every Files paragraph has its Files, Copyright and License fields; every
// short name that a paragraph leaves without a text has a stand-alone License paragraph that gives
// one. With a connector folder it also checks that every npm package installed there is named.
// Usage: check-copyright.mjs <copyright file> [<installed connector folder>]
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const [file, connector] = process.argv.slice(2);
const problems = [];

/** The paragraphs of a control-style file: field name to its value's lines. */
function paragraphs(text) {
  const result = [];
  for (const block of text.split(/\n(?:[ \t]*\n)+/)) {
    const fields = new Map();
    let current = null;
    for (const line of block.split('\n')) {
      if (line === '') continue;
      if (/^[ \t]/.test(line)) {
        if (!current) problems.push(`a continuation line before any field: ${JSON.stringify(line)}`);
        else current.push(line.trim() === '.' ? '' : line.slice(1));
        continue;
      }
      const match = /^([!-9;-~][!-9;-~]*):[ \t]*(.*)$/.exec(line);
      if (!match) {
        problems.push(`not a field: ${JSON.stringify(line)}`);
        continue;
      }
      if (fields.has(match[1])) problems.push(`field ${match[1]} twice in one paragraph`);
      current = [match[2]];
      fields.set(match[1], current);
    }
    if (fields.size > 0) result.push(fields);
  }
  return result;
}

const shortNames = (expression) => expression.split(/\s+(?:and|or)\s+/).map((name) => name.replace(/\s+with\s+.*/i, '').trim());

const [header, ...rest] = paragraphs(readFileSync(file, 'utf8'));
if (header?.get('Format')?.[0] !== 'https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/') {
  problems.push('the first paragraph does not name the copyright format 1.0');
}
const files = rest.filter((p) => p.has('Files'));
const texts = new Map(
  rest.filter((p) => !p.has('Files') && p.has('License')).map((p) => [p.get('License')[0], p.get('License').slice(1).join('\n').trim()]),
);
for (const [name, text] of texts) if (text === '') problems.push(`the stand-alone License paragraph of ${name} has no text`);
const needed = new Set();
for (const paragraph of files) {
  const label = paragraph.get('Files').join(' ');
  for (const key of ['Copyright', 'License']) {
    if (!paragraph.has(key) || paragraph.get(key).join('').trim() === '') problems.push(`Files ${label} has no ${key}`);
  }
  const license = paragraph.get('License');
  if (license && license.slice(1).join('').trim() === '') for (const name of shortNames(license[0])) needed.add(name);
}
for (const name of needed) if (!texts.has(name)) problems.push(`no licence text for ${name}`);

if (connector) {
  const named = new Set(files.flatMap((p) => p.get('Files').join(' ').split(/\s+/)));
  // Every package folder under node_modules, nested ones included.
  const walk = (dir, prefix) => {
    if (!existsSync(dir)) return;
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      if (!entry.isDirectory() || entry.name.startsWith('.')) continue;
      const path = join(dir, entry.name);
      if (entry.name.startsWith('@')) {
        walk(path, `${prefix}${entry.name}/`);
        continue;
      }
      const pattern = `connector/node_modules/${prefix}${entry.name}/*`;
      if (existsSync(join(path, 'package.json')) && !named.has(pattern)) problems.push(`the installed ${prefix}${entry.name} is not named`);
      walk(join(path, 'node_modules'), `${prefix}${entry.name}/node_modules/`);
    }
  };
  walk(join(connector, 'node_modules'), '');
}

for (const problem of problems) console.error(`check-copyright: ${problem}`);
process.exit(problems.length > 0 ? 1 : 0);

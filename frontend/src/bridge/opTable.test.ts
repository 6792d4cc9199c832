// @vitest-environment node
// The page's op contract against the core's operation table: every op the core's table lines
// name has its input and its reply type here, and the page names no op the core lacks.
import { describe, expect, it } from 'vitest';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const opsDir = fileURLToPath(new URL('../../../core/src/ops', import.meta.url));

/** The op names of the table lines ({"name", handler}) in each category's `entries` array. */
function coreOps(): string[] {
  const names: string[] = [];
  for (const file of readdirSync(opsDir).filter((name) => name.endsWith('.cpp'))) {
    const source = readFileSync(join(opsDir, file), 'utf8');
    for (const table of source.matchAll(/OpEntry\s+entries\[\]\s*=\s*\{([\s\S]*?)\n\s*\};/g)) {
      for (const line of table[1].matchAll(/^\s*\{"([^"]+)",/gm)) names.push(line[1]);
    }
  }
  return names;
}

/** The member names of an interface of one of the page's modules. */
function interfaceKeys(module: string, name: string): string[] {
  const path = fileURLToPath(new URL(module, import.meta.url));
  const file = ts.createSourceFile(path, readFileSync(path, 'utf8'), ts.ScriptTarget.Latest);
  const found = file.statements.find((node): node is ts.InterfaceDeclaration => ts.isInterfaceDeclaration(node) && node.name.text === name);
  if (!found) throw new Error(`${name} is not declared in ${module}`);
  return found.members.map((member) => {
    if (!member.name || !(ts.isStringLiteral(member.name) || ts.isIdentifier(member.name))) throw new Error(`${name} has a member without a plain name`);
    return member.name.text;
  });
}

const sorted = (names: string[]) => [...names].sort();
const missingFrom = (names: string[], from: string[]) => names.filter((name) => !from.includes(name));

describe("the page's op contract", () => {
  const core = coreOps();

  it('reads the core table', () => {
    // Each category's file adds its lines; a table that could not be read would leave none.
    expect(core.length).toBeGreaterThan(40);
    expect(sorted(core)).toEqual(sorted([...new Set(core)]));
  });

  it.each([
    ['OpInputs', './opInputs.ts'],
    ['OpResults', './opResults.ts'],
  ])('%s names every op of the core and no other', (name, module) => {
    const page = interfaceKeys(module, name);
    expect({ missingOnThePage: missingFrom(core, page), missingInTheCore: missingFrom(page, core) }).toEqual({
      missingOnThePage: [],
      missingInTheCore: [],
    });
  });
});

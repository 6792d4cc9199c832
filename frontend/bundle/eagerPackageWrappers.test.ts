// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { eagerWrappers } from './eagerPackageWrappers.ts';

describe('eagerWrappers', () => {
  it.each([
    ['exports only', 'var a = __commonJSMin(((exports) => {\n\texports.x = 1;\n}));', 'var a = __commonJSMin((function(exports) {\n\texports.x = 1;\n}));'],
    ['exports and module', 'var b = __commonJS(((exports, module) => {\n\tmodule.exports = 2;\n}));', 'var b = __commonJS((function(exports, module) {\n\tmodule.exports = 2;\n}));'],
    ['other arrows', 'var c = memo(((props) => {}));\nconst d = ((exports) => {});', 'var c = memo(((props) => {}));\nconst d = ((exports) => {});'],
  ])('%s', (_name, code, expected) => {
    expect(eagerWrappers(code)).toBe(expected);
  });

  it('gives the same exports as the arrow form', () => {
    const helper = 'var __commonJSMin = (cb, mod) => () => (mod || cb((mod = { exports: {} }).exports, mod), mod.exports);';
    const code = `${helper}\nvar req = __commonJSMin(((exports, module) => {\n\texports.self = this;\n\texports.n = 3;\n}));\nreturn req();`;
    const run = (text: string) => new Function(`"use strict";\n${text}`).call(undefined) as unknown;
    expect(eagerWrappers(code)).not.toBe(code);
    expect(run(eagerWrappers(code))).toEqual(run(code));
    expect(run(code)).toEqual({ self: undefined, n: 3 });
  });
});

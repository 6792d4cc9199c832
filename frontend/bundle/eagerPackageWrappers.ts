import type { Plugin } from 'vite';

/*
 * The bundler wraps each CommonJS package (React, ReactDOM, the scheduler) in an arrow function
 * that runs when the package is first imported, which for the entry script is while it loads.
 * Chromium 102's V8 compiles an arrow function lazily: it skims the body when it compiles the
 * script and parses it in full again at the first call, and ReactDOM's wrapper alone is 200 KB.
 * A function expression in parentheses is compiled with the script instead, so each wrapper is
 * read once. Both forms behave alike here: the bundler calls the wrapper as a plain function, and
 * at a module's top level `this` is undefined for either.
 */

/** How the bundler starts a wrapper, before minification: `__commonJSMin(((exports, module) => {`. */
const ARROW_WRAPPER = /\b(__commonJS(?:Min)?)\(\(\(((?:exports|module|require)(?:, (?:exports|module|require))*)\) => \{/g;

/** The chunk's code with every package wrapper a parenthesized function expression. */
export function eagerWrappers(code: string): string {
  return code.replace(ARROW_WRAPPER, (_match, helper: string, params: string) => `${helper}((function(${params}) {`);
}

/** Rewrites the wrappers of every chunk as it is rendered (before minification). */
export function eagerPackageWrappers(): Plugin {
  return {
    name: 'vornalith:eager-package-wrappers',
    apply: 'build',
    renderChunk(code) {
      const eager = eagerWrappers(code);
      return eager === code ? null : { code: eager, map: null };
    },
  };
}

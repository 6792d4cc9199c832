import { afterEach, describe, expect, it } from 'vitest';
import { applyInstalledFonts, installedStack, stackEntries } from './fontStacks';

const SANS = 'Inter, system-ui, sans-serif, "Noto Color Emoji"';
const MONO = "ui-monospace, 'Liberation Mono', monospace, \"Noto Color Emoji\"";
const none = () => false;

describe('font stacks', () => {
  it('reads quoted names, bare names and generic families', () => {
    expect(stackEntries(` ${MONO}`)).toEqual([
      { text: 'ui-monospace', family: 'ui-monospace' },
      { text: "'Liberation Mono'", family: 'Liberation Mono' },
      { text: 'monospace', family: null },
      { text: '"Noto Color Emoji"', family: 'Noto Color Emoji' },
    ]);
  });

  it.each([
    ['every named family installed', SANS, () => true, null],
    ['the first family missing', SANS, none, 'system-ui, sans-serif, "Noto Color Emoji"'],
    ['several missing, quoted or not', MONO, none, 'monospace, "Noto Color Emoji"'],
    ['one missing in the middle', MONO, (f: string) => f !== 'Liberation Mono', 'ui-monospace, monospace, "Noto Color Emoji"'],
    ['only generic families', 'system-ui, sans-serif', none, null],
    ['nothing that would be left', '"A", B', none, null],
  ])('with %s: %s becomes %s', (_case, stack, installed, expected) => {
    expect(installedStack(stack, installed)).toBe(expected);
  });
});

describe('at page start', () => {
  const root = document.documentElement;
  afterEach(() => {
    root.removeAttribute('style');
    delete (document as { fonts?: unknown }).fonts;
  });

  it('sets the stacks on the root element from what the engine finds, asking only for the head of each', () => {
    root.style.setProperty('--font-sans', SANS);
    root.style.setProperty('--font-mono', MONO);
    const asked: string[] = [];
    Object.defineProperty(document, 'fonts', {
      configurable: true,
      value: { check: (font: string) => (asked.push(font), false) },
    });
    applyInstalledFonts();
    expect(root.style.getPropertyValue('--font-sans')).toBe('system-ui, sans-serif, "Noto Color Emoji"');
    expect(root.style.getPropertyValue('--font-mono')).toBe('monospace, "Noto Color Emoji"');
    // The families after the first generic one are never asked for.
    expect(asked).toEqual(['16px "Inter"', '16px "ui-monospace"', '16px "Liberation Mono"']);
  });

  it('leaves the stacks alone where the engine cannot tell', () => {
    root.style.setProperty('--font-sans', SANS);
    applyInstalledFonts();
    expect(root.style.getPropertyValue('--font-sans')).toBe(SANS);
  });
});

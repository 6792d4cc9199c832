/*
 * The stylesheet's font stacks begin with families that many systems lack (Inter most of all).
 * The web engine looks a missing family up again for every size and weight it lays out, which
 * made the first layout several times slower. Before the first render the page drops the named
 * families that this system lacks from the head of each stack, keeping the order and the generic
 * families, so that layout finds its font at once; where the families are installed the stacks
 * stay.
 */

/** The custom properties that hold font stacks. */
export const FONT_STACKS = ['--font-sans', '--font-mono'] as const;

const GENERIC_FAMILIES = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'emoji', 'math', 'fangsong']);

interface StackEntry {
  /** As written in the stack (quotes kept). */
  text: string;
  /** The family name, or null for a generic family. */
  family: string | null;
}

/** The entries of a font-family list: quoted names, unquoted names and generic families. */
export function stackEntries(stack: string): StackEntry[] {
  return [...stack.matchAll(/\s*("[^"]*"|'[^']*'|[^,]+?)\s*(?:,|$)/g)].map(([, text]) => {
    if (/^["']/.test(text)) return { text, family: text.slice(1, -1) };
    return { text, family: GENERIC_FAMILIES.has(text.toLowerCase()) ? null : text };
  });
}

/**
 * The stack without the families before its first generic family that `installed` denies; null
 * when nothing is dropped or when nothing would be left. The families after a generic one stay
 * unasked: the engine reaches them only for characters that the fonts before them lack.
 */
export function installedStack(stack: string, installed: (family: string) => boolean): string | null {
  const entries = stackEntries(stack);
  const firstGeneric = entries.findIndex((entry) => entry.family === null);
  const kept = entries.filter(
    (entry, i) => entry.family === null || (firstGeneric >= 0 && i > firstGeneric) || installed(entry.family),
  );
  if (kept.length === entries.length || kept.length === 0) return null;
  return kept.map((entry) => entry.text).join(', ');
}

/** Sets each font stack of the root element to the families installed here. */
export function applyInstalledFonts(root: HTMLElement = document.documentElement): void {
  const fonts = root.ownerDocument.fonts as FontFaceSet | undefined;
  if (typeof fonts?.check !== 'function') return;
  const known = new Map<string, boolean>();
  const installed = (family: string) => {
    let present = known.get(family);
    if (present === undefined) {
      present = fonts.check(`16px "${family.replace(/["\\]/g, '\\$&')}"`);
      known.set(family, present);
    }
    return present;
  };
  const style = getComputedStyle(root);
  for (const property of FONT_STACKS) {
    const stack = installedStack(style.getPropertyValue(property), installed);
    if (stack !== null) root.style.setProperty(property, stack);
  }
}

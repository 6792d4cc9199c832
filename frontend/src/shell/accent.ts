export const DEFAULT_ACCENT = '#A393E8';

function supportsColorMix(): boolean {
  return typeof CSS !== 'undefined' && typeof CSS.supports === 'function' && CSS.supports('color', 'color-mix(in srgb, red 85%, white)');
}

/** The accent moved 15 % towards white, channel by channel, as #RRGGBB; null when not #rrggbb. */
export function mixWithWhite(accent: string): string | null {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(accent);
  if (!match) return null;
  const channels = match.slice(1).map((hex) => {
    const c = parseInt(hex, 16);
    return Math.round(c + (255 - c) * 0.15);
  });
  return `#${channels.map((c) => c.toString(16).padStart(2, '0')).join('').toUpperCase()}`;
}

/**
 * The hover colour of an accent. Chromium 102 (Qt WebEngine 6.4) has no color-mix(), so there
 * the same mix is computed here.
 */
export function accentHover(accent: string, colorMix = supportsColorMix()): string {
  if (accent.toLowerCase() === '#a393e8') return '#B5A8F0';
  if (colorMix) return `color-mix(in srgb, ${accent} 85%, white)`;
  return mixWithWhite(accent) ?? `color-mix(in srgb, ${accent} 85%, white)`;
}

/** "r, g, b" of a #rrggbb colour, for the stylesheet's rgba() fallbacks of colour mixes. */
export function rgbTriplet(color: string): string | null {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  return match ? match.slice(1).map((hex) => parseInt(hex, 16)).join(', ') : null;
}

/** Applies the accent preference to the whole interface. */
export function applyAccent(accent: string, root: HTMLElement = document.documentElement): void {
  root.style.setProperty('--accent', accent);
  root.style.setProperty('--accent-hover', accentHover(accent));
  const rgb = rgbTriplet(accent);
  if (rgb) root.style.setProperty('--accent-rgb', rgb);
}

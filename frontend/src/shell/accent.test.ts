import { describe, expect, it } from 'vitest';
import { accentHover, applyAccent, mixWithWhite } from './accent';

describe('accent colour', () => {
  it.each([
    ['#A393E8', true, '#B5A8F0'],
    ['#a393E8', false, '#B5A8F0'],
    ['#ff0000', true, 'color-mix(in srgb, #ff0000 85%, white)'],
    ['#ff0000', false, '#FF2626'],
    ['#000000', false, '#262626'],
    ['#13151c', false, '#36383E'],
  ])('%s (color-mix %s) hovers as %s', (accent, colorMix, hover) => {
    expect(accentHover(accent, colorMix)).toBe(hover);
  });

  it('moves each channel 15 % towards white', () => {
    expect(mixWithWhite('#ffffff')).toBe('#FFFFFF');
    expect(mixWithWhite('#808080')).toBe('#939393');
    expect(mixWithWhite('red')).toBeNull();
  });

  it('sets the custom properties on the root element', () => {
    applyAccent('#10b981');
    const style = document.documentElement.style;
    expect(style.getPropertyValue('--accent')).toBe('#10b981');
    expect(style.getPropertyValue('--accent-rgb')).toBe('16, 185, 129');
    expect(style.getPropertyValue('--accent-hover')).not.toBe('');
  });
});

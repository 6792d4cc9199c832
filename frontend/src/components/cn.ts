import { clsx, type ClassValue } from 'clsx';

// Utility classes that set the same property; a later one replaces an earlier one of its group.
const conflictGroups: ReadonlyArray<ReadonlyArray<string>> = [
  ['block', 'contents', 'hidden'],
  ['fixed', 'static'],
  ['visible', 'invisible'],
];
const groupOf = new Map<string, number>();
conflictGroups.forEach((group, index) => group.forEach((name) => groupOf.set(name, index)));

/** Merges class names; among conflicting utility classes the last one wins. */
export function cn(...inputs: ClassValue[]): string {
  const names = clsx(inputs).split(' ').filter(Boolean);
  const lastOfGroup = new Map<number, number>();
  names.forEach((name, index) => {
    const group = groupOf.get(name);
    if (group !== undefined) lastOfGroup.set(group, index);
  });
  const seen = new Set<string>();
  const out: string[] = [];
  names.forEach((name, index) => {
    const group = groupOf.get(name);
    if (group !== undefined && lastOfGroup.get(group) !== index) return;
    if (seen.has(name)) return;
    seen.add(name);
    out.push(name);
  });
  return out.join(' ');
}

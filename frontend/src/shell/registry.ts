import type { ComponentType } from 'react';
import type { Snapshot } from '../bridge';

/*
 * Screens register themselves: every module of a feature (src/features/<name>/, tests aside) may
 * export
 *   export const screen: ScreenEntry = { id: 'obs', component: ObsControlScreen };
 * and/or a shell extension that the shell mounts once (the sign-in dialog). A section without a
 * screen shows as an empty section.
 */
export interface ScreenProps {
  /** The state snapshot (every screen but the account screen receives it). */
  snapshot: Snapshot;
}

export interface ScreenEntry {
  id: string;
  component: ComponentType<ScreenProps> | ComponentType<Record<string, never>>;
}

export interface ShellExtension {
  id: string;
  /** Rendered once inside the shell, with the current snapshot. */
  component: ComponentType<{ snapshot: Snapshot }>;
}

interface ScreenFile {
  screen?: ScreenEntry;
  screens?: ScreenEntry[];
  shellExtension?: ShellExtension;
}

const files = import.meta.glob<ScreenFile>(['../features/*/*.tsx', '../features/*/*.ts', '!../features/*/*.test.tsx', '!../features/*/*.test.ts'], {
  eager: true,
});

function collect(): { screens: Map<string, ScreenEntry>; extensions: ShellExtension[] } {
  const screens = new Map<string, ScreenEntry>();
  const extensions: ShellExtension[] = [];
  for (const path of Object.keys(files).sort()) {
    const file = files[path];
    for (const entry of [file.screen, ...(file.screens ?? [])]) {
      if (entry) screens.set(entry.id, entry);
    }
    if (file.shellExtension) extensions.push(file.shellExtension);
  }
  return { screens, extensions };
}

const registry = collect();

export function screenFor(id: string): ScreenEntry | undefined {
  return registry.screens.get(id);
}

export function shellExtensions(): readonly ShellExtension[] {
  return registry.extensions;
}

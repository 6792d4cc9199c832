import { useSyncExternalStore, type ComponentType } from 'react';
import type { Snapshot } from '../bridge';

/*
 * Screens register themselves: every module of a feature (src/features/<name>/, tests aside) may
 * export
 *   export const screen: ScreenEntry = { id: 'obs', component: ObsControlScreen };
 * and/or a shell extension that the shell mounts once (the sign-in dialog). A section without a
 * screen shows as an empty section.
 *
 * The page opens on the dashboard, so its modules come with the shell in the entry script; every
 * other feature comes in one later chunk (laterFeatures.ts), which the shell asks for once the
 * first screen is painted, or at once when it needs a screen that is not there yet.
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

/** What a feature module may export for the shell. */
export interface FeatureFile {
  screen?: ScreenEntry;
  screens?: ScreenEntry[];
  shellExtension?: ShellExtension;
}

// Every feature's stylesheet comes with the shell's, whenever the feature's script loads: the page
// keeps one stylesheet, and the breakpoints loaded after this module still come last.
import.meta.glob('../features/*/*.css', { eager: true });

const startFiles = import.meta.glob<FeatureFile>(
  ['../features/dashboard/*.tsx', '../features/dashboard/*.ts', '!../features/dashboard/*.test.tsx', '!../features/dashboard/*.test.ts'],
  { eager: true },
);

interface Registry {
  screens: ReadonlyMap<string, ScreenEntry>;
  extensions: readonly ShellExtension[];
  /** True once the later features are registered too: a screen missing then does not exist. */
  complete: boolean;
}

function withFiles(registry: Registry, files: Record<string, FeatureFile>, complete: boolean): Registry {
  const screens = new Map(registry.screens);
  const extensions = [...registry.extensions];
  for (const path of Object.keys(files).sort()) {
    const file = files[path];
    for (const entry of [file.screen, ...(file.screens ?? [])]) {
      if (entry) screens.set(entry.id, entry);
    }
    if (file.shellExtension) extensions.push(file.shellExtension);
  }
  return { screens, extensions, complete };
}

let registry = withFiles({ screens: new Map(), extensions: [], complete: false }, startFiles, false);
const listeners = new Set<() => void>();
let loading: Promise<void> | null = null;

/** Loads and registers the later features once; a failed load is tried again on the next call. */
export function loadLaterFeatures(): Promise<void> {
  loading ??= import('./laterFeatures').then(
    ({ laterFeatureFiles }) => {
      registry = withFiles(registry, laterFeatureFiles, true);
      for (const listener of [...listeners]) listener();
    },
    (err: unknown) => {
      loading = null;
      console.error(err);
    },
  );
  return loading;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The registry as it stands; components re-render when the later features arrive. */
export function useRegistry(): Registry {
  return useSyncExternalStore(subscribe, () => registry);
}

/** The screen registered for a section id, among the features loaded so far. */
export function screenFor(id: string): ScreenEntry | undefined {
  return registry.screens.get(id);
}

/** The screen of a section id once every feature is loaded. */
export async function loadScreen(id: string): Promise<ScreenEntry | undefined> {
  await loadLaterFeatures();
  return screenFor(id);
}

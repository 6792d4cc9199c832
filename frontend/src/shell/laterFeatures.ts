import type { FeatureFile } from './registry';

// Every feature module but the dashboard's (which comes with the shell): one chunk, loaded by the
// registry after the first paint.
export const laterFeatureFiles = import.meta.glob<FeatureFile>(
  ['../features/*/*.tsx', '../features/*/*.ts', '!../features/dashboard/*', '!../features/*/*.test.tsx', '!../features/*/*.test.ts'],
  { eager: true },
);

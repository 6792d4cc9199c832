/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { eagerPackageWrappers } from './bundle/eagerPackageWrappers.ts';

// Qt WebEngine 6.4 runs Chromium 102: every output file must parse and run there.
export default defineConfig({
  base: '/',
  plugins: [react(), eagerPackageWrappers()],
  build: {
    outDir: 'dist',
    // The shell embeds every file of dist: the page, its stylesheet, the entry script, the later
    // screens, the notification module and the bundler's helpers that they share.
    emptyOutDir: true,
    assetsDir: 'assets',
    target: 'chrome102',
    cssTarget: 'chrome102',
    cssCodeSplit: false,
    sourcemap: false,
    // The page's policy allows no inline script, and the page names only its entry script and
    // stylesheet: the entry fetches the small helper chunk it imports itself.
    modulePreload: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./tests/setup.ts'],
    // Each module's tests stand beside it under src/ and bundle/ (the build's own plugins); tests/
    // holds the build's, the stylesheet's and the browser suites, with the shared test support.
    include: ['src/**/*.test.{ts,tsx}', 'tests/**/*.test.{ts,tsx}', 'bundle/**/*.test.ts'],
    css: false,
  },
});

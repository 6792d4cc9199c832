// @vitest-environment node
// The screens refer to the stylesheet by these class names; each must have its rules.
import { describe, expect, it } from 'vitest';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const src = fileURLToPath(new URL('../src', import.meta.url));
const filesUnder = (dir: string): string[] =>
  readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesUnder(join(dir, entry.name)) : [join(dir, entry.name)],
  );
const sources = filesUnder(src);
const sheets = sources.filter((file) => file.endsWith('.css'));
const modules = sources.filter((file) => /\.tsx?$/.test(file));
const text = (file: string) => readFileSync(file, 'utf8');
/** Every stylesheet of the page, one after the other. */
const css = sheets.map(text).join('\n');
const tokens = text(join(src, 'styles/tokens.css'));

/** The stylesheets a module imports, as paths under src, in import order. */
const importedSheets = (module: string) =>
  [...text(module).matchAll(/^import '(\.[^']+\.css)';$/gm)].map((m) => relative(src, join(dirname(module), m[1])));

const vocabulary = [
  'account-feature', 'account-title', 'active', 'alert-output', 'alert-placeholder', 'alert-preview',
  'app-footer', 'app-shell', 'asset-grid', 'avatar', 'avatar-large', 'avatar-link', 'avatar-small', 'badge',
  'badge-violet', 'brand', 'brand-dot', 'brand-mark', 'breadcrumb', 'button', 'button-danger',
  'button-ghost', 'button-icon', 'button-primary', 'button-secondary', 'button-sm', 'canvas-caption',
  'canvas-empty', 'canvas-guide', 'canvas-size', 'card', 'card-foot', 'chat-connection', 'chat-log',
  'chat-message', 'chat-summaries', 'chip-alert', 'chip-live', 'chip-obs', 'command-list', 'compact-copy',
  'connected-account', 'connection-form', 'content', 'dashboard-columns', 'dashboard-left',
  'dashboard-preview', 'dashboard-right', 'device-code', 'dialog-actions', 'dialog-body', 'dialog-close',
  'dialog-content', 'dialog-header', 'dialog-overlay', 'dialog-title', 'dialog-toolbar', 'dialog-wide',
  'dot', 'editor-bottom', 'editor-canvas', 'editor-layer', 'editor-stage-area', 'editor-toolbar',
  'editor-topbar', 'empty', 'empty-action', 'empty-icon', 'error-inline', 'event-icon', 'event-list',
  'event-row', 'execution-list', 'eyebrow', 'field', 'form-grid', 'form-grid-four', 'form-grid-three',
  'free-template', 'free-template-grid', 'free-templates', 'gap', 'help', 'icon-control', 'input',
  'integration-features', 'integration-results', 'interaction-result', 'interaction-tools',
  'leaderboard-detail', 'leaderboard-row', 'library-hint', 'library-item', 'library-thumb', 'local-note',
  'main-shell', 'manual-entry', 'metric-note', 'metric-top', 'metric-value', 'metrics', 'muted', 'nav-dot',
  'nav-item', 'nav-label', 'nav-search', 'notice', 'notice-error', 'orbit-one', 'orbit-three', 'orbit-two',
  'output-url', 'overlay-editor', 'overlay-layout', 'overlay-library', 'overlay-steps', 'page-heading',
  'participation-count', 'permission-inline', 'platform-logo', 'preview-canvas', 'preview-chat',
  'preview-layer', 'preview-progress', 'profile', 'profile-editor', 'profile-summary', 'quick-actions',
  'quick-icon', 'resize-handle', 'row', 'rule-action', 'rule-connector', 'rule-item', 'rule-stage',
  'rule-stage-label', 'rules-layout', 'rules-library', 'scene-row', 'section-divider', 'section-heading',
  'security-grid', 'selected', 'settings-tabs', 'setup-card', 'setup-steps', 'sidebar', 'sidebar-bottom',
  'signal-art', 'signal-chip', 'signal-core', 'signal-orbit', 'signal-star', 'simulated', 'simulation',
  'simulation-result', 'small', 'source-row', 'source-url', 'spread', 'stack', 'status', 'status-error',
  'status-good', 'status-waiting', 'step-done', 'text-link', 'toast', 'toast-error', 'toggle-row',
  'toggle-track', 'topbar', 'topbar-right', 'two-columns', 'update-result', 'vertical-divider',
  'voice-section', 'voice-settings-panel', 'vote-bar', 'vote-options', 'welcome-banner', 'wheel',
  'wheel-layout', 'wheel-options', 'workspace', 'wrap', 'youtube-logo',
];

describe('the stylesheet', () => {
  it('styles every class of the vocabulary', () => {
    const missing = vocabulary.filter((name) => !new RegExp(`\\.${name}(?![a-z0-9-])`).test(css));
    expect(missing).toEqual([]);
  });

  it('draws every canvas on the same faint grid: 25 px, 1 px lines in the text colour at 1 %', () => {
    const canvases = ['.canvas-empty', '.editor-canvas', '.preview-canvas'];
    const grids = [...css.matchAll(/([^{}]+)\{([^{}]*)\}/g)]
      .filter(([, selectors]) => selectors.split(',').some((s) => canvases.includes(s.trim())))
      .map(([, , body]) => body)
      .filter((body) => /background-image/.test(body));
    expect(grids.length).toBeGreaterThan(0);
    for (const body of grids) {
      expect(body).toMatch(/background-size:\s*25px 25px/);
      expect([...body.matchAll(/rgba\(240, 239, 247, ([\d.]+)\) 1px/g)].map((m) => m[1])).toEqual(['0.01', '0.01']);
    }
  });

  it('keeps each stylesheet small and loads every one of them, in cascade order', () => {
    const long = sheets.filter((sheet) => text(sheet).split('\n').length > 800).map((sheet) => relative(src, sheet));
    expect(long).toEqual([]);
    const loaded = new Set(modules.flatMap(importedSheets));
    expect(sheets.map((sheet) => relative(src, sheet)).filter((sheet) => !loaded.has(sheet))).toEqual([]);
    // The tokens and the base come before any module; the shell's and the building blocks' sheets
    // before the modules that their files import; the breakpoints after everything.
    const firstImports = (file: string, n: number) => [...text(join(src, file)).matchAll(/^import .*$/gm)].slice(0, n).map((m) => m[0]);
    expect(firstImports('main.tsx', 2)).toEqual(["import './styles/tokens.css';", "import './styles/base.css';"]);
    expect(firstImports('shell/AppShell.tsx', 1)).toEqual(["import './shell.css';"]);
    expect(firstImports('components/index.ts', 1)).toEqual(["import './components.css';"]);
    expect(importedSheets(join(src, 'main.tsx')).at(-1)).toBe('styles/responsive.css');
    expect(firstImports('main.tsx', 99).at(-1)).toBe("import './styles/responsive.css';");
  });

  it('has the theme of the page', () => {
    for (const [property, value] of [
      ['--background', '#13151c'], ['--surface', '#1d202a'], ['--card', '#1d202a'], ['--surface-raised', '#252936'],
      ['--border', '#303440'], ['--text', '#f0eff7'], ['--muted', '#a5a8bb'], ['--accent', '#a393e8'], ['--accent-hover', '#b5a8f0'],
    ]) {
      expect(tokens).toContain(`${property}: ${value};`);
    }
    expect(css).toMatch(/@keyframes fade-in/);
    expect(css).toMatch(/@keyframes blink/);
  });
});

// First of the page's modules to load a stylesheet after the theme, so the shell's rules come
// before the building blocks' and the screens'.
import './shell.css';
import { useEffect, useLayoutEffect, useState, type ComponentType } from 'react';
import {
  Activity,
  AudioWaveform,
  ChevronRight,
  ChevronsUpDown,
  Monitor,
  Plus,
  Search,
  ShieldCheck,
  User,
} from 'lucide-react';
import {
  isDesktop,
  errorText,
  sessionStore,
  useNativeEventListener,
  useOpRunner,
  useSession,
  useSnapshotQuery,
  type Snapshot,
} from '../bridge';
import { shownName } from '../features/account/account';
import { Avatar, Button, StatusBadge, cn } from '../components';
import { APP_VERSION } from '../version';
import { useSpeechPlayerBinding } from '../features/voice/speechPlayerBinding';
import { applyAccent } from './accent';
import { useKnownAccount, useProfile } from '../features/account/accountQueries';
import { CommandPalette } from './CommandPalette';
import { TestEventDialog } from './TestEventDialog';
import { ToastHost } from './Toast';
import { accountSection, navSections, paletteKeyHint, sectionFor, settingsSection } from './navigation';
import { loadLaterFeatures, useRegistry } from './registry';
import { afterNextPaint } from './afterPaint';
import { EmptySection } from './EmptySection';

function useSidebarAccount() {
  // A failed poll leaves no known account until the next successful one.
  const { user } = useKnownAccount({ failedReadCountsAsNone: true });
  const profile = useProfile(user?.id);
  if (!user) return { known: false, name: 'Estudio local', photo: null as string | null };
  return { known: true, name: shownName(profile.data, user), photo: profile.data?.photo ?? null };
}

function SectionScreen({ id, snapshot }: { id: string; snapshot: Snapshot }) {
  const section = sectionFor(id);
  const registry = useRegistry();
  const entry = registry.screens.get(section.id);
  const waiting = !entry && !registry.complete;
  // A screen needed before the preload after the first paint (or after a failed one) asks itself.
  useEffect(() => {
    if (waiting) void loadLaterFeatures();
  }, [waiting, section.id]);
  if (waiting) return null;
  if (!entry) return <EmptySection label={section.label} />;
  const Screen = entry.component as ComponentType<{ snapshot?: Snapshot }>;
  return section.id === 'account' ? <Screen /> : <Screen snapshot={snapshot} />;
}

export function AppShell() {
  const { data: snapshot, error, isLoading } = useSnapshotQuery();
  useNativeEventListener();
  useSpeechPlayerBinding(snapshot.voice);
  const runner = useOpRunner();
  const page = useSession((state) => state.page);
  const setPage = (id: string) => sessionStore.getState().setPage(id);
  const account = useSidebarAccount();
  const { extensions } = useRegistry();

  const [paletteOpen, setPaletteOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [testOpen, setTestOpen] = useState(false);
  const [testKind, setTestKind] = useState('follow');

  // The other screens and the shell's extensions load once the first screen shows.
  useEffect(() => afterNextPaint(() => void loadLaterFeatures()), []);

  // Applied before the browser paints, so the first frame already has the stored accent.
  const accent = snapshot.preferences?.accent ?? '#A393E8';
  useLayoutEffect(() => applyAccent(accent), [accent]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key === 'k') {
        event.preventDefault();
        setPaletteOpen((open) => !open);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const section = sectionFor(page);
  const onDashboard = section.id === 'dashboard';
  // Each section opens at its top, not at the place the previous one was scrolled to.
  useEffect(() => {
    const root = document.scrollingElement ?? document.documentElement;
    root.scrollTop = 0;
    root.scrollLeft = 0;
  }, [section.id]);
  const obsConnected = snapshot.obs?.state === 'connected';
  const chatWaiting = snapshot.events?.some((event) => event.kind === 'chat') ?? false;

  return (
    <div className="app-shell">
      <aside className="sidebar">
        <button type="button" className="brand" aria-label="vornalith, inicio" onClick={() => setPage('dashboard')}>
          <span className="brand-mark">
            <AudioWaveform size={18} aria-hidden="true" />
          </span>
          <span>
            vornalith<span className="brand-dot">.</span>
          </span>
        </button>
        <button type="button" className="workspace" onClick={() => setPage('account')}>
          <span className="avatar">
            <User size={15} aria-hidden="true" />
          </span>
          <span className="workspace-text">
            <strong>Mi estudio</strong>
            <small>Espacio local</small>
          </span>
          <ChevronsUpDown size={14} aria-hidden="true" />
        </button>
        <button type="button" className="nav-search" onClick={() => setPaletteOpen(true)}>
          <Search size={14} aria-hidden="true" />
          <span>Ir a una sección</span>
          <kbd>{paletteKeyHint()}</kbd>
        </button>
        <span className="nav-label">ESTUDIO</span>
        <nav aria-label="Principal">
          {navSections.map((item) => {
            const Icon = item.icon;
            return (
              <button
                key={item.id}
                type="button"
                className={cn('nav-item', section.id === item.id && 'active')}
                aria-current={section.id === item.id ? 'page' : undefined}
                onClick={() => setPage(item.id)}
              >
                <Icon size={16} aria-hidden="true" />
                <span>{item.label}</span>
                {item.id === 'chat' && chatWaiting ? <span className="nav-dot" aria-hidden="true" /> : null}
              </button>
            );
          })}
        </nav>
        <div className="sidebar-bottom">
          <div className="local-note">
            <ShieldCheck size={15} aria-hidden="true" />
            <strong>Tu estudio, en tu equipo</strong>
          </div>
          <button
            type="button"
            className={cn('nav-item', section.id === settingsSection.id && 'active')}
            aria-current={section.id === settingsSection.id ? 'page' : undefined}
            onClick={() => setPage(settingsSection.id)}
          >
            <settingsSection.icon size={16} aria-hidden="true" />
            <span>{settingsSection.label}</span>
          </button>
          <button type="button" className="profile" onClick={() => setPage(accountSection.id)}>
            <Avatar name={account.name} photo={account.photo} />
            <span className="profile-summary">
              <strong>{account.name}</strong>
              <small>{account.known ? 'Mi cuenta' : 'Sin sesión'}</small>
            </span>
          </button>
        </div>
      </aside>

      <div className="main-shell">
        <header className="topbar">
          <div className="breadcrumb">
            <Monitor size={15} aria-hidden="true" />
            <span>Mi estudio</span>
            <ChevronRight size={14} aria-hidden="true" />
            <strong>{section.label}</strong>
          </div>
          <div className="topbar-right">
            <StatusBadge state={snapshot.obs?.state} label={obsConnected ? 'OBS conectado' : 'OBS desconectado'} />
            <span className="vertical-divider" aria-hidden="true" />
            <button type="button" className="icon-control" aria-label="Actividad reciente" onClick={() => setPage('dashboard')}>
              <Activity size={16} aria-hidden="true" />
            </button>
            <button type="button" className="avatar-link" aria-label="Mi perfil" onClick={() => setPage(accountSection.id)}>
              <Avatar name={account.name} photo={account.photo} size="small" />
            </button>
          </div>
        </header>

        <main className="content">
          {!isDesktop() ? (
            <div className="notice">
              <Monitor size={16} aria-hidden="true" />
              <span>Vista de navegador. Los controles reales requieren la aplicación de escritorio; no hay conexiones simuladas.</span>
            </div>
          ) : null}
          {isLoading ? <div className="notice">Abriendo tu estudio local…</div> : null}
          {error ? (
            <div className="notice notice-error" role="alert">
              No se pudo cargar el estudio: {errorText(error)}
            </div>
          ) : null}
          <div className="page-heading">
            <div>
              <span className="eyebrow">TU ESPACIO CREATIVO</span>
              <h1>{onDashboard ? 'Todo listo para tu próximo directo.' : section.label}</h1>
              <p className="muted">{onDashboard ? 'Conecta tus herramientas. Dale vida a tu comunidad.' : 'Control local, a tu manera.'}</p>
            </div>
            <Button variant="secondary" onClick={() => setTestOpen(true)}>
              <Plus size={15} aria-hidden="true" />
              Probar evento
            </Button>
          </div>
          <SectionScreen id={section.id} snapshot={snapshot} />
          <footer className="app-footer">
            <span>
              <span className="dot" aria-hidden="true" /> Almacenamiento local · SQLite
            </span>
            <span>
              vornalith <span className="muted">v{APP_VERSION} · versión de prueba</span>
            </span>
          </footer>
        </main>
      </div>

      <TestEventDialog
        open={testOpen}
        onOpenChange={setTestOpen}
        kind={testKind}
        onKindChange={setTestKind}
        busy={runner.pending}
        onSend={() => void runner.run('event.simulate', { kind: testKind }, 'Evento de prueba enviado')}
      />
      <CommandPalette
        open={paletteOpen}
        onOpenChange={setPaletteOpen}
        search={search}
        onSearchChange={setSearch}
        onChoose={(id) => {
          setPage(id);
          setPaletteOpen(false);
          setSearch('');
        }}
      />
      {extensions.map((extension) => {
        const Extension = extension.component;
        return <Extension key={extension.id} snapshot={snapshot} />;
      })}
      <ToastHost />
    </div>
  );
}

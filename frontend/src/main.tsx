// Stylesheet order is cascade order: the theme and base first, then the shell, the building blocks
// and each screen's own file (loaded with their modules), and the breakpoints last of all.
import './styles/tokens.css';
import './styles/base.css';
// The bridge comes first of the scripts: the web channel opens while the rest evaluates.
import { prefetchSnapshot } from './bridge';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { AppShell } from './shell/AppShell';
import { applyInstalledFonts } from './shell/fontStacks';
import './styles/responsive.css';

// The page's one query cache: nothing is refetched when the window regains focus.
const queryClient = new QueryClient({ defaultOptions: { queries: { refetchOnWindowFocus: false } } });
const firstSnapshot = prefetchSnapshot(queryClient);
applyInstalledFonts();

const root = createRoot(document.getElementById('root')!);
void firstSnapshot.then(() =>
  root.render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <AppShell />
      </QueryClientProvider>
    </StrictMode>,
  ),
);

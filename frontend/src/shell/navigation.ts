import type { LucideIcon } from 'lucide-react';
import { Bell, Blocks, Clapperboard, Gamepad2, Layers, LayoutDashboard, MessageCircle, Settings, User, Workflow } from 'lucide-react';

export interface NavSection {
  id: string;
  label: string;
  icon: LucideIcon;
}

/** The main navigation, in sidebar order. */
export const navSections: readonly NavSection[] = [
  { id: 'dashboard', label: 'Dashboard', icon: LayoutDashboard },
  { id: 'obs', label: 'Control de OBS', icon: Clapperboard },
  { id: 'alerts', label: 'Alertas', icon: Bell },
  { id: 'overlays', label: 'Overlays', icon: Layers },
  { id: 'automations', label: 'Automatizaciones', icon: Workflow },
  { id: 'interactions', label: 'Interacciones', icon: Gamepad2 },
  { id: 'chat', label: 'Chat', icon: MessageCircle },
  { id: 'integrations', label: 'Integraciones', icon: Blocks },
];

export const settingsSection: NavSection = { id: 'settings', label: 'Configuración', icon: Settings };
export const accountSection: NavSection = { id: 'account', label: 'Cuenta', icon: User };

const allSections = [...navSections, settingsSection, accountSection];

/** The section shown for a page id; any unknown id shows the dashboard. */
export function sectionFor(id: string): NavSection {
  return allSections.find((section) => section.id === id) ?? navSections[0];
}

/** The palette's entries for a search text, in list order. */
export function paletteMatches(search: string): NavSection[] {
  const needle = search.toLocaleLowerCase();
  return navSections.filter((section) => section.label.toLocaleLowerCase().includes(needle));
}

/** The palette's key hint: the Command key on Apple systems, else Ctrl (the key held with K). */
export function paletteKeyHint(platform: string = navigator.platform): string {
  return /^(Mac|iPhone|iPad)/.test(platform) ? '⌘ K' : 'Ctrl K';
}

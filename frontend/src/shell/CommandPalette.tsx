import { useEffect, useRef } from 'react';
import { Command } from 'lucide-react';
import { ModalDialog } from '../components';
import { paletteMatches } from './navigation';

export function CommandPalette({
  open,
  onOpenChange,
  search,
  onSearchChange,
  onChoose,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  search: string;
  onSearchChange: (text: string) => void;
  onChoose: (id: string) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) requestAnimationFrame(() => input.current?.focus());
  }, [open]);
  const matches = paletteMatches(search);
  return (
    <ModalDialog open={open} onOpenChange={onOpenChange} title="Ir a una sección" description="Busca una herramienta de tu estudio.">
      <input
        ref={input}
        autoFocus
        className="input"
        placeholder="Buscar sección…"
        aria-label="Buscar sección"
        value={search}
        onChange={(event) => onSearchChange(event.currentTarget.value)}
      />
      <ul className="command-list">
        {matches.map((section) => {
          const Icon = section.icon;
          return (
            <li key={section.id}>
              <button type="button" onClick={() => onChoose(section.id)}>
                <Icon size={16} aria-hidden="true" />
                <span>{section.label}</span>
                <Command size={13} aria-hidden="true" className="muted" />
              </button>
            </li>
          );
        })}
      </ul>
    </ModalDialog>
  );
}

import { describe, expect, it } from 'vitest';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { TemplateGallery } from './TemplateGallery';
import { overlayTemplateSet } from '../features/overlays/overlayModel';
import type { OverlayDocument } from '../bridge';
import { loadScreen } from '../shell/registry';

describe('the template gallery', () => {
  it('is a section named by its title with one card per template, each handing over a fresh draft', async () => {
    const user = userEvent.setup();
    const used: OverlayDocument[] = [];
    render(<TemplateGallery title="Plantillas de overlays" templates={overlayTemplateSet} onUse={(d) => used.push(d)} />);
    const section = screen.getByRole('region', { name: 'Plantillas de overlays' });
    expect(within(section).getByText('Personaliza el borrador antes de guardarlo.')).toBeInTheDocument();
    expect(within(section).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Personalizar Comunidad violeta',
      'Personalizar Cuenta atrás del estudio',
      'Personalizar Chat esmeralda',
    ]);
    expect(within(section).getByText('Pantalla de inicio con temporizador y mensaje personalizable.')).toBeInTheDocument();
    await user.click(within(section).getByRole('button', { name: 'Personalizar Cuenta atrás del estudio' }));
    await user.click(within(section).getByRole('button', { name: 'Personalizar Cuenta atrás del estudio' }));
    expect(used.map((d) => d.name)).toEqual(['Comenzamos pronto', 'Comenzamos pronto']);
    expect(used[0]).not.toBe(used[1]);
    expect(used[0].id).not.toBe(used[1].id);
  });
});

describe('registration', () => {
  it.each([
    ['obs', 'ObsControlScreen'],
    ['overlays', 'OverlaysScreen'],
    ['alerts', 'AlertsScreen'],
    ['automations', 'AutomationsScreen'],
  ])('the shell finds the %s screen', async (id, name) => {
    expect(((await loadScreen(id))?.component as { name?: string } | undefined)?.name).toBe(name);
  });
});

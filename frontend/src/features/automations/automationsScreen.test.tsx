import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { AutomationsScreen } from './AutomationsScreen';
import { newAction, newCondition } from './ruleModel';
import { newLayer } from '../overlays/overlayModel';
import type { Overlay, OverlayDocument, Rule } from '../../bridge';
import { formatTime } from '../../components';
import { resetSession } from '../../../tests/helpers';
import { inputsOf, nativeSide, renderScreen, toast } from '../../../tests/screenHelpers';

const rule: Rule = {
  id: 'r0000000-0000-4000-8000-000000000001', name: 'Escena al canjear', enabled: true, kind: 'redemption',
  priority: 7, cooldown_secs: 10, conditions: [{ type: 'min_value', value: 50 }], actions: [{ type: 'obs_scene', scene: 'Juego' }],
};

const overlays: OverlayDocument[] = [
  { id: 'o1', name: 'Con contadores', width: 1920, height: 1080, elements: [
    { ...newLayer('counter'), id: 'k1', text: 'Seguidores' },
    { ...newLayer('progress'), id: 'k2', text: '' },
    { ...newLayer('chat'), id: 'k3' },
  ] },
  { id: 'o2', name: 'Solo chat', width: 1920, height: 1080, elements: [{ ...newLayer('chat'), id: 'k4' }] },
];

function rulesSide(changes: { rules?: Rule[]; active_jobs?: number; executions?: unknown[] } = {}) {
  const side = nativeSide({
    rules: (changes.rules ?? [structuredClone(rule)]) as unknown as Array<Record<string, unknown>>,
    overlays: overlays as unknown as Overlay[],
    alerts: [{ id: 'al1', name: 'Bienvenida' }],
    assets: [
      { id: 's1', name: 'campana.ogg', mime: 'audio/ogg', size: 10 },
      { id: 'i1', name: 'logo.png', mime: 'image/png', size: 10 },
    ],
    active_jobs: changes.active_jobs ?? 0,
    executions: changes.executions ?? [],
  });
  side.bridge
    .op('document.save', () => ({ ok: true }))
    .op('document.delete', () => ({ ok: true }))
    .op('rule.cancel', () => ({ ok: true }))
    .op('rule.simulate', () => ({ matches: true, actions: [{ action: { type: 'log', message: 'Hola' }, permission: null, allowed: true }], effects_executed: false, enabled: true }));
  return side;
}

const openStored = async (user: ReturnType<typeof userEvent.setup>) =>
  user.click(await screen.findByRole('button', { name: /Escena al canjear.*Canje de puntos · Habilitada/ }));

const savedRule = (bridge: ReturnType<typeof rulesSide>['bridge']) =>
  (inputsOf(bridge, 'document.save').at(-1) as { bucket: string; document: Rule }).document;

afterEach(() => {
  vi.useRealTimers();
  useBridgeForTests(null);
  resetSession();
});

describe('building rules', () => {
  it('saves a new rule as built', async () => {
    const user = userEvent.setup();
    const { bridge } = rulesSide({ rules: [] });
    renderScreen(AutomationsScreen);
    expect(screen.getByText('Automatiza tu siguiente idea')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /Crear regla/ }));
    await user.click(screen.getByRole('button', { name: /Guardar regla/ }));
    await waitFor(() => expect(toast()?.message).toBe('Regla guardada'));
    expect(inputsOf(bridge, 'document.save')).toEqual([{
      bucket: 'rules',
      document: {
        id: expect.stringMatching(/^[0-9a-f-]{36}$/), name: 'Mi nueva automatización', enabled: true, kind: 'redemption',
        priority: 5, cooldown_secs: 30, conditions: [{ type: 'live' }], actions: [{ type: 'log', message: 'Recompensa canjeada' }],
      },
    }]);
  });

  it('puts a template into the builder paused, with min_value 10 for gifts', async () => {
    const user = userEvent.setup();
    const { bridge } = rulesSide();
    renderScreen(AutomationsScreen);
    await user.click(screen.getByRole('button', { name: 'Personalizar Regalos destacados' }));
    await user.click(screen.getByRole('button', { name: /Guardar regla/ }));
    await waitFor(() => expect(bridge.opCalls('document.save')).toHaveLength(1));
    expect(savedRule(bridge)).toMatchObject({
      name: 'Regalos destacados', enabled: false, kind: 'gift', priority: 5, cooldown_secs: 30,
      conditions: [{ type: 'min_value', value: 10 }], actions: [{ type: 'log', message: 'Regalo destacado recibido' }],
    });
  });

  it('resets a condition when its type changes and adds at most 10', async () => {
    const user = userEvent.setup();
    const { bridge } = rulesSide();
    renderScreen(AutomationsScreen);
    await openStored(user);
    expect(screen.getByLabelText('Valor mínimo', { selector: 'input' })).toHaveValue(50);
    await user.selectOptions(screen.getByLabelText('Condición 1'), 'reward');
    expect(screen.getByPlaceholderText('ID de recompensa')).toHaveValue('');
    const add = screen.getByRole('button', { name: /^Condición$/ });
    for (let i = 0; i < 9; i++) await user.click(add);
    expect(add).toBeDisabled();
    expect(screen.getByLabelText('Condición 10')).toHaveValue('live');
    await user.click(screen.getByRole('button', { name: /Guardar regla/ }));
    await waitFor(() => expect(bridge.opCalls('document.save')).toHaveLength(1));
    const saved = savedRule(bridge);
    expect(saved.conditions[0]).toEqual({ type: 'reward', id: '' });
    expect(saved.conditions).toHaveLength(10);
  });

  it('removes every condition and action; a rule without actions is still sent and refused', async () => {
    const user = userEvent.setup();
    const { bridge } = rulesSide();
    bridge.op('document.save', () => {
      throw 'Regla fuera de límites';
    });
    renderScreen(AutomationsScreen);
    await openStored(user);
    await user.click(screen.getByRole('button', { name: 'Eliminar condición' }));
    expect(screen.getByText('Sin condiciones adicionales.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Eliminar acción' }));
    await user.click(screen.getByRole('button', { name: /Guardar regla/ }));
    await waitFor(() => expect(toast()).toEqual(expect.objectContaining({ message: 'Regla fuera de límites', error: true })));
    expect(savedRule(bridge)).toMatchObject({ conditions: [], actions: [] });
    expect(screen.getByLabelText('Nombre')).toHaveValue('Escena al canjear');
  });

  it('appends log actions up to 20 and replaces an action by the type chosen', async () => {
    const user = userEvent.setup();
    const { bridge } = rulesSide();
    renderScreen(AutomationsScreen);
    await openStored(user);
    const add = screen.getByRole('button', { name: /^Acción$/ });
    for (let i = 0; i < 19; i++) await user.click(add);
    expect(add).toBeDisabled();
    await user.selectOptions(screen.getByLabelText('Acción 2'), 'obs_source');
    await user.selectOptions(screen.getByLabelText('Acción 3'), 'sound');
    await user.selectOptions(screen.getByLabelText('Acción 4'), 'delay');
    await user.selectOptions(screen.getByLabelText('Acción 5'), 'alert');
    await user.click(screen.getByRole('button', { name: /Guardar regla/ }));
    await waitFor(() => expect(bridge.opCalls('document.save')).toHaveLength(1));
    const actions = savedRule(bridge).actions;
    expect(actions).toHaveLength(20);
    expect(actions.slice(0, 6)).toEqual([
      { type: 'obs_scene', scene: 'Juego' },
      { type: 'obs_source', scene: '', item_id: 0, enabled: true },
      { type: 'sound', asset_id: '', volume: 0.6 },
      { type: 'delay', ms: 1000 },
      { type: 'alert', template_id: '' },
      { type: 'log', message: 'Evento registrado' },
    ]);
  });

  it('offers only audio assets for sounds and only counter or progress layers of the chosen overlay', async () => {
    const user = userEvent.setup();
    const { bridge } = rulesSide();
    renderScreen(AutomationsScreen);
    await openStored(user);
    await user.selectOptions(screen.getByLabelText('Acción 1'), 'sound');
    const sound = screen.getByLabelText('Sonido') as HTMLSelectElement;
    expect(Array.from(sound.options, (o) => o.textContent)).toEqual(['Selecciona audio', 'campana.ogg']);
    await user.selectOptions(screen.getByLabelText('Acción 1'), 'counter');
    await user.selectOptions(screen.getByLabelText('Overlay'), 'o1');
    const layer = screen.getByLabelText('Capa') as HTMLSelectElement;
    expect(Array.from(layer.options, (o) => o.textContent)).toEqual(['Selecciona contador', 'Seguidores', 'progress']);
    await user.selectOptions(layer, 'k2');
    fireEvent.change(screen.getByLabelText('Incremento'), { target: { value: '-5' } });
    await user.selectOptions(screen.getByLabelText('Overlay'), 'o2');
    expect(Array.from((screen.getByLabelText('Capa') as HTMLSelectElement).options, (o) => o.textContent)).toEqual(['Selecciona contador']);
    await user.click(screen.getByRole('button', { name: /Guardar regla/ }));
    await waitFor(() => expect(bridge.opCalls('document.save')).toHaveLength(1));
    expect(savedRule(bridge).actions).toEqual([{ type: 'counter', overlay_id: 'o2', element_id: '', amount: -5 }]);
  });

  it.each([
    ['live', { type: 'live' }], ['min_value', { type: 'min_value', value: 1 }], ['reward', { type: 'reward', id: '' }],
    ['user', { type: 'user', name: '' }], ['unknown', { type: 'live' }],
  ])('a new %s condition is %j', (type, expected) => {
    expect(newCondition(type)).toEqual(expected);
  });

  it('falls back to a log action for an unknown type', () => {
    expect(newAction('shout')).toEqual({ type: 'log', message: 'Evento registrado' });
    expect(newAction('counter')).toEqual({ type: 'counter', overlay_id: '', element_id: '', amount: 1 });
  });

  it('closes the builder after a deletion, even a failed one', async () => {
    const user = userEvent.setup();
    const { bridge } = rulesSide();
    bridge.op('document.delete', () => {
      throw 'Base de datos ocupada';
    });
    renderScreen(AutomationsScreen);
    await openStored(user);
    await user.click(screen.getByRole('button', { name: 'Eliminar regla' }));
    await screen.findByText('Tu estudio puede reaccionar por ti');
    expect(inputsOf(bridge, 'document.delete')).toEqual([{ bucket: 'rules', id: rule.id }]);
  });
});

describe('simulation', () => {
  it('sends the rule with a fresh manual event and shows what the native side answered', async () => {
    const user = userEvent.setup();
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(1_767_000_000_000));
    const { bridge } = rulesSide();
    bridge.op('rule.simulate', () => ({
      matches: false,
      actions: [{ action: { type: 'obs_scene', scene: 'Escena' }, permission: 'automation.obs', allowed: false }],
      effects_executed: false,
      enabled: true,
    }));
    renderScreen(AutomationsScreen);
    await openStored(user);
    await user.clear(screen.getByLabelText('Usuario'));
    await user.type(screen.getByLabelText('Usuario'), 'ana');
    await user.clear(screen.getByLabelText('Valor del evento'));
    await user.type(screen.getByLabelText('Valor del evento'), '40');
    await user.type(screen.getByLabelText('ID de recompensa', { selector: '.simulation input' }), 'rw-1');
    await user.click(screen.getByRole('switch', { name: 'En directo en la simulación' }));
    await user.click(screen.getByRole('button', { name: /^Simular$/ }));
    const result = await screen.findByRole('status');
    expect(result).toHaveTextContent('Las condiciones no se cumplen');
    expect(result).toHaveTextContent('1 acción analizada · Ningún efecto ejecutado.');
    expect(within(result).getByText('Hay acciones sin el permiso necesario.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /^Simular$/ }));
    await waitFor(() => expect(bridge.opCalls('rule.simulate')).toHaveLength(2));
    const [first, second] = inputsOf(bridge, 'rule.simulate') as Array<{ rule: Rule; event: Record<string, unknown>; live: boolean }>;
    expect(first).toEqual({
      rule,
      event: { id: expect.stringMatching(/^[0-9a-f-]{36}$/), source: 'manual', kind: 'redemption', user: 'ana', message: 'Simulación', value: 40, at: 1_767_000_000_000, simulated: true, actor_id: '', reward_id: 'rw-1' },
      live: false,
    });
    expect(Object.keys(first.event)).not.toContain('historical');
    expect(second.event.id).not.toBe(first.event.id);
  });

  it('keeps the last result after a failed simulation and forgets it when another rule is loaded', async () => {
    const user = userEvent.setup();
    const { bridge } = rulesSide();
    renderScreen(AutomationsScreen);
    await openStored(user);
    await user.click(screen.getByRole('button', { name: /^Simular$/ }));
    expect(await screen.findByRole('status')).toHaveTextContent('Las condiciones se cumplen');
    expect(screen.queryByText('Hay acciones sin el permiso necesario.')).toBeNull();
    bridge.op('rule.simulate', () => {
      throw 'Evento inválido';
    });
    await user.click(screen.getByRole('button', { name: /^Simular$/ }));
    await waitFor(() => expect(toast()).toEqual(expect.objectContaining({ message: 'Evento inválido', error: true })));
    expect(screen.getByRole('status')).toHaveTextContent('Las condiciones se cumplen');
    await user.click(screen.getByRole('button', { name: /Nueva regla/ }));
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('jobs and the execution log', () => {
  it('cancels running jobs, and the button is disabled without any', async () => {
    const user = userEvent.setup();
    const { bridge, stored } = rulesSide({ active_jobs: 2 });
    renderScreen(AutomationsScreen);
    const cancel = await screen.findByRole('button', { name: 'Cancelar tareas (2)' });
    stored.active_jobs = 0;
    await user.click(cancel);
    await waitFor(() => expect(toast()?.message).toBe('Cancelación solicitada'));
    expect(inputsOf(bridge, 'rule.cancel')).toEqual([{}]);
    expect(await screen.findByRole('button', { name: 'Cancelar tareas (0)' })).toBeDisabled();
  });

  it('lists the executions in the order given, with time, raw status and detail', async () => {
    const at = Date.UTC(2026, 11, 30, 21, 14, 3);
    rulesSide({ executions: [
      { id: 'x2', rule_id: rule.id, event_id: 'e2', status: 'cancelled', detail: 'Cancelada a petición', at },
      { id: 'x1', rule_id: rule.id, event_id: 'e1', status: 'success', detail: 'Escena cambiada a Juego', at: at - 5000 },
    ] });
    renderScreen(AutomationsScreen);
    await screen.findByText('Cancelada a petición');
    const rows = Array.from(document.querySelectorAll('.execution-row'), (r) => r.textContent);
    expect(rows).toEqual([
      `${formatTime(at)}cancelledCancelada a petición`,
      `${formatTime(at - 5000)}successEscena cambiada a Juego`,
    ]);
  });

  it('says where executions will appear while there are none', () => {
    rulesSide();
    renderScreen(AutomationsScreen);
    expect(screen.getByText('Las ejecuciones reales, los errores y las cancelaciones se registrarán aquí.')).toBeInTheDocument();
  });
});

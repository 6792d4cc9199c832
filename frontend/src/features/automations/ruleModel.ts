// A rule as the automations screen builds it: the condition and action types with their labels and
// first values, new rules, the built-in templates and the event a simulation sends.
import type { Action, Condition, Rule } from '../../bridge';
import { newId, type Template } from '../../components';

export const MAX_CONDITIONS = 10;
export const MAX_ACTIONS = 20;

export const conditionTypeLabels: ReadonlyArray<readonly [Condition['type'], string]> = [
  ['live', 'El streamer está en directo'],
  ['min_value', 'Valor mínimo'],
  ['reward', 'Recompensa concreta'],
  ['user', 'Nombre de usuario'],
];

export function newCondition(type: string): Condition {
  switch (type) {
    case 'min_value':
      return { type: 'min_value', value: 1 };
    case 'reward':
      return { type: 'reward', id: '' };
    case 'user':
      return { type: 'user', name: '' };
    default:
      return { type: 'live' };
  }
}

export type ActionType = Action['type'];

/**
 * Every action type with its label and the action it starts as, in the order the select lists
 * them. A new action type fails to compile here until it has both, and in `ActionFields` until it
 * has its fields.
 */
const actionKinds: { [T in ActionType]: { label: string; create: () => Extract<Action, { type: T }> } } = {
  alert: { label: 'Mostrar alerta', create: () => ({ type: 'alert', template_id: '' }) },
  obs_scene: { label: 'Cambiar escena de OBS', create: () => ({ type: 'obs_scene', scene: '' }) },
  obs_source: { label: 'Visibilidad de fuente OBS', create: () => ({ type: 'obs_source', scene: '', item_id: 0, enabled: true }) },
  sound: { label: 'Reproducir sonido', create: () => ({ type: 'sound', asset_id: '', volume: 0.6 }) },
  delay: { label: 'Esperar', create: () => ({ type: 'delay', ms: 1000 }) },
  log: { label: 'Registrar mensaje', create: () => ({ type: 'log', message: 'Evento registrado' }) },
  counter: { label: 'Incrementar contador / objetivo', create: () => ({ type: 'counter', overlay_id: '', element_id: '', amount: 1 }) },
};

const isActionType = (type: string): type is ActionType => Object.hasOwn(actionKinds, type);

export const actionTypeLabels: ReadonlyArray<readonly [ActionType, string]> = (Object.keys(actionKinds) as ActionType[]).map((type) => [
  type,
  actionKinds[type].label,
]);

/** A new action of the type chosen; a type the page does not know starts a log action. */
export function newAction(type: string): Action {
  return isActionType(type) ? actionKinds[type].create() : actionKinds.log.create();
}

export function newRule(): Rule {
  return {
    id: newId(),
    name: 'Mi nueva automatización',
    enabled: true,
    kind: 'redemption',
    priority: 5,
    cooldown_secs: 30,
    conditions: [{ type: 'live' }],
    actions: [{ type: 'log', message: 'Recompensa canjeada' }],
  };
}

const fromTemplate = (name: string, kind: string, message: string): Rule => ({
  id: newId(),
  name,
  enabled: false,
  kind,
  priority: 5,
  cooldown_secs: 30,
  conditions: kind === 'gift' ? [{ type: 'min_value', value: 10 }] : [{ type: 'live' }],
  actions: [{ type: 'log', message }],
});

export const automationTemplateSet: ReadonlyArray<Template<Rule>> = [
  {
    id: 'follow',
    name: 'Registro de bienvenida',
    description: 'Registra nuevos seguidores mientras estás en directo.',
    create: () => fromTemplate('Registro de bienvenida', 'follow', 'Nuevo seguidor recibido'),
  },
  {
    id: 'gift',
    name: 'Regalos destacados',
    description: 'Registra regalos con valor mínimo de 10.',
    create: () => fromTemplate('Regalos destacados', 'gift', 'Regalo destacado recibido'),
  },
  {
    id: 'redemption',
    name: 'Canjes de la comunidad',
    description: 'Punto de partida para personalizar una reacción a los canjes.',
    create: () => fromTemplate('Canjes de la comunidad', 'redemption', 'Canje de la comunidad recibido'),
  },
];

/** The event a simulation sends, built fresh for each press. */
export function simulationEvent(rule: Rule, user: string, value: number, rewardId: string) {
  return {
    id: newId(),
    source: 'manual',
    kind: rule.kind,
    user,
    message: 'Simulación',
    value,
    at: Date.now(),
    simulated: true,
    actor_id: '',
    reward_id: rewardId,
  };
}


// The fields of a rule's actions and conditions in the rule builder. Each switch names every type,
// so a type added to the documents fails to compile here until it has its fields.
import type { Action, Condition, OverlayDocument } from '../../bridge';
import { Field, ItemSelect, SelectInput, TextInput, ToggleRow, numberOf } from '../../components';

/** Reached only by a type the compiler has not seen (a newer stored rule): it shows no fields. */
function unhandled(value: never): null {
  void value;
  return null;
}

/** The stored items an action can name. */
export interface Lists {
  alerts: ReadonlyArray<{ id: string; name: string }>;
  overlays: ReadonlyArray<OverlayDocument>;
  sounds: ReadonlyArray<{ id: string; name: string }>;
}

/** The fields of one action, by its type. */
export function ActionFields({ action, onChange, lists }: { action: Action; onChange: (action: Action) => void; lists: Lists }) {
  switch (action.type) {
    case 'alert':
      return (
        <Field label="Plantilla de alerta">
          <ItemSelect value={action.template_id} none="Selecciona una alerta" items={lists.alerts} onChange={(id) => onChange({ ...action, template_id: id })} />
        </Field>
      );
    case 'obs_scene':
      return (
        <Field label="Nombre exacto de escena">
          <TextInput value={action.scene} onChange={(e) => onChange({ ...action, scene: e.currentTarget.value })} />
        </Field>
      );
    case 'obs_source':
      return (
        <div className="form-grid">
          <Field label="Escena">
            <TextInput value={action.scene} onChange={(e) => onChange({ ...action, scene: e.currentTarget.value })} />
          </Field>
          <Field label="ID de fuente">
            <TextInput type="number" min={0} value={String(action.item_id)} onChange={(e) => onChange({ ...action, item_id: numberOf(e.currentTarget.value) })} />
          </Field>
          <ToggleRow label="Mostrar fuente" checked={action.enabled} onChange={(enabled) => onChange({ ...action, enabled })} />
        </div>
      );
    case 'sound':
      return (
        <div className="form-grid">
          <Field label="Sonido">
            <ItemSelect value={action.asset_id} none="Selecciona audio" items={lists.sounds} onChange={(id) => onChange({ ...action, asset_id: id })} />
          </Field>
          <Field label="Volumen">
            <input type="range" min={0} max={1} step={0.05} value={action.volume} onChange={(e) => onChange({ ...action, volume: Number(e.currentTarget.value) })} />
          </Field>
        </div>
      );
    case 'delay':
      return (
        <Field label="Espera (ms)">
          <TextInput type="number" min={0} max={30000} value={String(action.ms)} onChange={(e) => onChange({ ...action, ms: numberOf(e.currentTarget.value) })} />
        </Field>
      );
    case 'counter': {
      const overlay = lists.overlays.find((o) => o.id === action.overlay_id);
      const layers = (overlay?.elements ?? []).filter((l) => l.kind === 'counter' || l.kind === 'progress');
      return (
        <div className="form-grid-three">
          <Field label="Overlay">
            <ItemSelect value={action.overlay_id} none="Selecciona overlay" items={lists.overlays} onChange={(id) => onChange({ ...action, overlay_id: id, element_id: '' })} />
          </Field>
          <Field label="Capa">
            <SelectInput value={action.element_id} onChange={(e) => onChange({ ...action, element_id: e.currentTarget.value })}>
              <option value="">Selecciona contador</option>
              {layers.map((layer) => (
                <option key={layer.id} value={layer.id}>
                  {layer.text ? layer.text : layer.kind}
                </option>
              ))}
            </SelectInput>
          </Field>
          <Field label="Incremento">
            <TextInput type="number" min={-10000} max={10000} value={String(action.amount)} onChange={(e) => onChange({ ...action, amount: numberOf(e.currentTarget.value) })} />
          </Field>
        </div>
      );
    }
    case 'log':
      return (
        <Field label="Mensaje del registro">
          <TextInput value={action.message} onChange={(e) => onChange({ ...action, message: e.currentTarget.value })} />
        </Field>
      );
    default:
      return unhandled(action);
  }
}

/** The field of one condition, by its type; "live" has none. */
export function ConditionField({ condition, onChange }: { condition: Condition; onChange: (condition: Condition) => void }) {
  switch (condition.type) {
    case 'min_value':
      return (
        <Field label="Valor mínimo">
          <TextInput type="number" value={String(condition.value)} onChange={(e) => onChange({ ...condition, value: numberOf(e.currentTarget.value) })} />
        </Field>
      );
    case 'reward':
      return (
        <Field label="ID de recompensa">
          <TextInput placeholder="ID de recompensa" value={condition.id} onChange={(e) => onChange({ ...condition, id: e.currentTarget.value })} />
        </Field>
      );
    case 'user':
      return (
        <Field label="Usuario">
          <TextInput value={condition.name} onChange={(e) => onChange({ ...condition, name: e.currentTarget.value })} />
        </Field>
      );
    case 'live':
      return null;
    default:
      return unhandled(condition);
  }
}


import { useState } from 'react';
import { FlaskConical, Plus, Save, Trash2, Workflow, XCircle } from 'lucide-react';
import { eventKindLabel, eventKindLabels, useOpRunner, type Action, type Condition, type Rule, type SimulationResult } from '../../bridge';
import {
  Button,
  Card,
  EmptyState,
  Field,
  SectionHeading,
  SelectInput,
  TemplateGallery,
  TextInput,
  ToggleRow,
  cn,
  formatCount,
  formatTime,
  numberOf,
} from '../../components';
import type { ScreenEntry, ScreenProps } from '../../shell/registry';
import { ActionFields, ConditionField, type Lists } from './RuleFields';
import {
  MAX_ACTIONS,
  MAX_CONDITIONS,
  actionTypeLabels,
  automationTemplateSet,
  conditionTypeLabels,
  newAction,
  newCondition,
  newRule,
  simulationEvent,
} from './ruleModel';
import './AutomationsScreen.css';

export function AutomationsScreen({ snapshot }: ScreenProps) {
  const { pending, run } = useOpRunner();
  const [rule, setRule] = useState<Rule | null>(null);
  const [live, setLive] = useState(true);
  const [value, setValue] = useState(1);
  const [user, setUser] = useState('Streamer');
  const [rewardId, setRewardId] = useState('');
  const [result, setResult] = useState<SimulationResult | null>(null);

  const rules = snapshot.rules ?? [];
  const executions = snapshot.executions ?? [];
  const activeJobs = snapshot.active_jobs ?? 0;
  const lists: Lists = {
    alerts: snapshot.alerts ?? [],
    overlays: snapshot.overlays ?? [],
    sounds: (snapshot.assets ?? []).filter((a) => a.mime.startsWith('audio/')),
  };

  const load = (next: Rule) => {
    setRule(next);
    setResult(null);
  };
  const change = (changes: Partial<Rule>) => setRule((current) => (current ? { ...current, ...changes } : current));
  const setCondition = (index: number, condition: Condition) =>
    setRule((current) => (current ? { ...current, conditions: current.conditions.map((c, i) => (i === index ? condition : c)) } : current));
  const setAction = (index: number, action: Action) =>
    setRule((current) => (current ? { ...current, actions: current.actions.map((a, i) => (i === index ? action : a)) } : current));

  const simulate = async () => {
    if (!rule) return;
    const outcome = await run('rule.simulate', { rule, event: simulationEvent(rule, user, value, rewardId), live });
    if (outcome.ok) setResult(outcome.value);
  };

  const remove = async () => {
    if (!rule) return;
    await run('document.delete', { bucket: 'rules', id: rule.id });
    setRule(null);
    setResult(null);
  };

  return (
    <div className="automations-page">
      <TemplateGallery title="Plantillas de automatizaciones" templates={automationTemplateSet} onUse={load} />

      <div className="row gap spread wrap">
        <h2 className="page-subtitle">Un evento. Tus condiciones. La respuesta de tu estudio.</h2>
        <span className="row gap">
          <Button variant="secondary" disabled={activeJobs === 0} onClick={() => void run('rule.cancel', {}, 'Cancelación solicitada')}>
            <XCircle size={14} aria-hidden="true" /> {`Cancelar tareas (${activeJobs})`}
          </Button>
          <Button onClick={() => load(newRule())}>
            <Plus size={15} aria-hidden="true" /> Nueva regla
          </Button>
        </span>
      </div>

      <div className="rules-layout">
        <Card className="rules-library">
          <SectionHeading title="Mis reglas" />
          {rules.length === 0 ? (
            <EmptyState icon={<Workflow size={20} />} title="Automatiza tu siguiente idea" text="Las reglas solo ejecutan acciones de la lista autorizada." />
          ) : (
            rules.map((stored) => (
              <button
                key={stored.id}
                type="button"
                className={cn('rule-item', rule?.id === stored.id && 'selected')}
                onClick={() => load(structuredClone(stored))}
              >
                <span className="stack">
                  <strong className="ellipsis">{stored.name}</strong>
                  <span className="muted small">{`${eventKindLabel(stored.kind)} · ${stored.enabled ? 'Habilitada' : 'Pausada'}`}</span>
                </span>
                <span className={cn('dot', !stored.enabled && 'dot-off')} aria-hidden="true" />
              </button>
            ))
          )}
        </Card>

        <div className="stack rules-main">
          <Card>
            <SectionHeading
              title="Constructor de reglas"
              action={
                rule ? (
                  <Button variant="ghost" size="icon" aria-label="Eliminar regla" title="Eliminar regla" onClick={() => void remove()}>
                    <Trash2 size={15} aria-hidden="true" />
                  </Button>
                ) : undefined
              }
            />
            {!rule ? (
              <div className="empty">
                <div className="empty-icon">
                  <Workflow size={20} aria-hidden="true" />
                </div>
                <h3>Tu estudio puede reaccionar por ti</h3>
                <p className="muted">Crea una regla para conectar eventos con acciones.</p>
                <Button className="empty-action" onClick={() => load(newRule())}>
                  <Plus size={15} aria-hidden="true" /> Crear regla
                </Button>
              </div>
            ) : (
              <div className="rule-builder">
                <div className="form-grid">
                  <Field label="Nombre">
                    <TextInput value={rule.name} onChange={(e) => change({ name: e.currentTarget.value })} />
                  </Field>
                  <Field label="Cooldown (s)">
                    <TextInput type="number" min={0} max={86400} value={String(rule.cooldown_secs)} onChange={(e) => change({ cooldown_secs: numberOf(e.currentTarget.value) })} />
                  </Field>
                </div>

                <div className="rule-stage">
                  <span className="rule-stage-label">01 · CUANDO OCURRE</span>
                  <Field label="Evento">
                    <SelectInput
                      value={rule.kind}
                      onChange={(e) => change({ kind: e.currentTarget.value })}
                      options={eventKindLabels.map(([kind, label]) => ({ value: kind, label }))}
                    />
                  </Field>
                </div>
                <div className="rule-connector" aria-hidden="true" />

                <div className="rule-stage">
                  <div className="row spread">
                    <span className="rule-stage-label">02 · SI SE CUMPLEN TODAS</span>
                    <Button
                      variant="secondary"
                      size="sm"
                      disabled={rule.conditions.length >= MAX_CONDITIONS}
                      onClick={() => change({ conditions: [...rule.conditions, { type: 'live' }] })}
                    >
                      <Plus size={12} aria-hidden="true" /> Condición
                    </Button>
                  </div>
                  {rule.conditions.length === 0 ? <p className="muted small">Sin condiciones adicionales.</p> : null}
                  {rule.conditions.map((condition, index) => (
                    <div key={index} className="rule-condition">
                      <Field label={`Condición ${index + 1}`}>
                        <SelectInput
                          value={condition.type}
                          onChange={(e) => setCondition(index, newCondition(e.currentTarget.value))}
                          options={conditionTypeLabels.map(([type, label]) => ({ value: type, label }))}
                        />
                      </Field>
                      <ConditionField condition={condition} onChange={(next) => setCondition(index, next)} />
                      <Button
                        variant="ghost"
                        size="icon"
                        aria-label="Eliminar condición"
                        title="Eliminar condición"
                        onClick={() => change({ conditions: rule.conditions.filter((_, i) => i !== index) })}
                      >
                        <Trash2 size={14} aria-hidden="true" />
                      </Button>
                    </div>
                  ))}
                </div>
                <div className="rule-connector" aria-hidden="true" />

                <div className="rule-stage">
                  <div className="row spread">
                    <span className="rule-stage-label">03 · ENTONCES, EN ESTE ORDEN</span>
                    <Button
                      variant="secondary"
                      size="sm"
                      disabled={rule.actions.length >= MAX_ACTIONS}
                      onClick={() => change({ actions: [...rule.actions, newAction('log')] })}
                    >
                      <Plus size={12} aria-hidden="true" /> Acción
                    </Button>
                  </div>
                  {rule.actions.map((action, index) => (
                    <div key={index} className="rule-action">
                      <div className="row gap">
                        <span className="action-number">{index + 1}</span>
                        <SelectInput
                          aria-label={`Acción ${index + 1}`}
                          value={action.type}
                          onChange={(e) => setAction(index, newAction(e.currentTarget.value))}
                          options={actionTypeLabels.map(([type, label]) => ({ value: type, label }))}
                        />
                        <Button
                          variant="ghost"
                          size="icon"
                          aria-label="Eliminar acción"
                          title="Eliminar acción"
                          onClick={() => change({ actions: rule.actions.filter((_, i) => i !== index) })}
                        >
                          <Trash2 size={14} aria-hidden="true" />
                        </Button>
                      </div>
                      <ActionFields action={action} onChange={(next) => setAction(index, next)} lists={lists} />
                    </div>
                  ))}
                </div>

                <div className="form-grid rule-footer">
                  <Field label="Prioridad de ejecución">
                    <TextInput type="number" min={0} max={10} value={String(rule.priority)} onChange={(e) => change({ priority: numberOf(e.currentTarget.value) })} />
                  </Field>
                  <ToggleRow label="Regla habilitada" checked={rule.enabled} onChange={(enabled) => change({ enabled })} />
                </div>
                <div className="notice">Los cambios de OBS y el audio automatizado requieren permisos específicos en Configuración.</div>
                <div className="row gap card-actions">
                  <Button disabled={pending} onClick={() => void run('document.save', { bucket: 'rules', document: rule }, 'Regla guardada')}>
                    <Save size={14} aria-hidden="true" /> Guardar regla
                  </Button>
                </div>
              </div>
            )}
          </Card>

          {rule ? (
            <Card className="simulation">
              <SectionHeading title="Simular sin ejecutar acciones" />
              <div className="form-grid-three">
                <Field label="Usuario">
                  <TextInput value={user} onChange={(e) => setUser(e.currentTarget.value)} />
                </Field>
                <Field label="Valor del evento">
                  <TextInput type="number" value={String(value)} onChange={(e) => setValue(numberOf(e.currentTarget.value))} />
                </Field>
                <Field label="ID de recompensa">
                  <TextInput value={rewardId} onChange={(e) => setRewardId(e.currentTarget.value)} />
                </Field>
              </div>
              <ToggleRow label="En directo en la simulación" checked={live} onChange={setLive} />
              <div className="row gap">
                <Button variant="secondary" disabled={pending} onClick={() => void simulate()}>
                  <FlaskConical size={14} aria-hidden="true" /> Simular
                </Button>
              </div>
              {result ? (
                <div className="simulation-result" role="status">
                  <strong>{result.matches ? 'Las condiciones se cumplen' : 'Las condiciones no se cumplen'}</strong>
                  <p className="muted small">{`${formatCount(result.actions?.length ?? 0, 'acción analizada', 'acciones analizadas')} · Ningún efecto ejecutado.`}</p>
                  {(result.actions ?? []).some((a) => a.allowed === false) ? (
                    <p className="error-inline">Hay acciones sin el permiso necesario.</p>
                  ) : null}
                </div>
              ) : null}
            </Card>
          ) : null}
        </div>
      </div>

      <Card>
        <SectionHeading title="Registro de ejecuciones" />
        {executions.length === 0 ? (
          <p className="muted small">Las ejecuciones reales, los errores y las cancelaciones se registrarán aquí.</p>
        ) : (
          <ol className="execution-list">
            {executions.map((execution) => (
              <li key={execution.id} className="execution-row">
                <time className="muted">{formatTime(execution.at)}</time>
                <span className={cn('badge', `execution-${execution.status}`)}>{execution.status}</span>
                <span className="execution-detail">{execution.detail}</span>
              </li>
            ))}
          </ol>
        )}
      </Card>
    </div>
  );
}

export const screen: ScreenEntry = { id: 'automations', component: AutomationsScreen };

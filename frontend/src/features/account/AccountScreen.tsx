import { useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Cloud, Download, ExternalLink, LogOut, RefreshCw, User, type LucideIcon } from 'lucide-react';
import { errorText, isAuthRequired, isDesktop, openExternalLink, useOpRunner, type OpRunner } from '../../bridge';
import { backupBody, billingUrl, type AccountUser } from './account';
import { Button, Card, Field, SectionHeading, TextInput } from '../../components';
import {
  ACCOUNT_KEY,
  BACKUPS_KEY,
  ORDERS_KEY,
  refreshAccount,
  useBackups,
  useBillingConfig,
  useKnownAccount,
  useOrders,
} from './accountQueries';
import type { ScreenEntry } from '../../shell/registry';
import { formatBackupDate, formatOrderDate, orderAmount, orderStatusLabel, planPrice, productPage } from './accountFormat';
import { ProfileEditor } from './ProfileEditor';
import {
  CredentialFields,
  MIN_PASSWORD,
  credentialInput,
  credentialOp,
  emptyCredentials,
  otherMode,
  passwordFits,
  submitLabel,
  switchLabel,
  type CredentialMode,
  type Credentials,
} from './SignInDialog';
import './AccountScreen.css';

/**
 * The optional vornalith account: sign-in and registration, the account's state, the local
 * profile, plans and payments, and cloud copies of the templates. Every backend call is an
 * account operation of the native side.
 */
export function AccountScreen() {
  const client = useQueryClient();
  const runner = useOpRunner();
  const { status, user, signedIn, unavailable } = useKnownAccount({ failedReadCountsAsNone: false });
  const shown = signedIn ? user : null;

  // Coming back to the window reads the account again, so changes made in the browser show.
  useEffect(() => {
    if (!isDesktop()) return;
    const onFocus = () => refreshAccount(client);
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [client]);

  // Until the first status says whether this build has an account service at all, and without
  // one, nothing of the account is offered or read: no form, no plans, no copies.
  if (unavailable !== null || status.isLoading) {
    return (
      <div className="stack account-page">
        <Card className="account-card">
          <SectionHeading title={<IconTitle icon={User}>Cuenta vornalith</IconTitle>} />
          <p className={unavailable !== null ? 'notice account-unavailable' : 'muted'} role="status">
            {unavailable ?? 'Consultando tu cuenta…'}
          </p>
        </Card>
      </div>
    );
  }

  return (
    <div className="stack account-page">
      {shown ? <ProfileEditor key={shown.id} user={shown} /> : null}
      <div className="two-columns">
        <AccountCard user={shown} statusError={shownError(status.error)} reading={status.isFetching} runner={runner} />
        <PlansCard user={shown} />
      </div>
      {shown ? <OrdersCard user={shown} /> : null}
      <BackupsCard user={shown} runner={runner} />
    </div>
  );
}

function IconTitle({ icon: Icon, children }: { icon: LucideIcon; children: ReactNode }) {
  return (
    <span className="account-title">
      <Icon size={17} aria-hidden="true" />
      {children}
    </span>
  );
}

/** A failed read's text; an expired session opens the sign-in dialog instead, so it shows none. */
function shownError(error: unknown): string | null {
  if (error === null || error === undefined) return null;
  const text = errorText(error);
  return isAuthRequired(text) ? null : text;
}

function AccountCard({
  user,
  statusError,
  reading,
  runner,
}: {
  user: AccountUser | null;
  statusError: string | null;
  reading: boolean;
  runner: OpRunner;
}) {
  const client = useQueryClient();
  const reread = () => void client.invalidateQueries({ queryKey: ACCOUNT_KEY });

  const signOut = async (all: boolean) => {
    await runner.run('account.logout', all ? { all: true } : {}, all ? 'Sesiones revocadas' : 'Sesión cerrada');
    // Whatever the backend answered, the native side has dropped the session.
    client.removeQueries({ queryKey: [ORDERS_KEY] });
    client.removeQueries({ queryKey: [BACKUPS_KEY] });
    reread();
  };

  return (
    <Card className="account-card">
      <SectionHeading
        title={<IconTitle icon={User}>{user ? 'Mi cuenta' : 'Conecta tu cuenta vornalith'}</IconTitle>}
        action={
          user ? (
            <Button variant="ghost" size="sm" disabled={reading} onClick={() => refreshAccount(client)}>
              <RefreshCw size={14} aria-hidden="true" />
              Actualizar cuenta / pago
            </Button>
          ) : undefined
        }
      />
      {statusError ? (
        <p className="error-inline account-status-error" role="alert">
          {statusError}
        </p>
      ) : null}
      {user ? (
        <div className="account-signed-in">
          <h3 className="account-name">{user.name}</h3>
          <p className="muted account-email">{user.email}</p>
          <p className="account-feature">
            {user.email_verified
              ? 'Correo verificado'
              : user.email_delivery_configured
                ? 'Correo pendiente de verificar'
                : 'El envío de correos aún no está configurado en el servidor.'}
          </p>
          <div className="row gap wrap">
            <Button variant="secondary" disabled={runner.pending} onClick={() => void signOut(false)}>
              <LogOut size={15} aria-hidden="true" />
              Cerrar sesión
            </Button>
            <Button variant="ghost" disabled={runner.pending} onClick={() => void signOut(true)}>
              Cerrar todas las sesiones
            </Button>
            {!user.email_verified ? (
              <Button
                variant="secondary"
                disabled={runner.pending || !user.email_delivery_configured}
                onClick={() => void runner.run('account.verify', {}, 'Revisa tu correo para verificar la cuenta')}
              >
                Enviar verificación
              </Button>
            ) : null}
          </div>
        </div>
      ) : (
        <SignInForm runner={runner} onSignedIn={reread} />
      )}
      <div className="section-divider" />
      <Button variant="ghost" size="sm" onClick={() => void openExternalLink(productPage('/account.html'))}>
        <ExternalLink size={14} aria-hidden="true" />
        Abrir portal web y recuperación
      </Button>
    </Card>
  );
}

function SignInForm({ runner, onSignedIn }: { runner: OpRunner; onSignedIn: () => void }) {
  const [mode, setMode] = useState<CredentialMode>('login');
  const [values, setValues] = useState<Credentials>(emptyCredentials);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (runner.pending || !passwordFits(values.password, MIN_PASSWORD)) return;
    const result = await runner.run(
      credentialOp(mode),
      credentialInput(values),
      mode === 'register' ? 'Cuenta creada' : 'Sesión iniciada',
    );
    setValues((current) => ({ ...current, password: '' }));
    if (result.ok) onSignedIn();
  };

  return (
    <form className="credential-form" onSubmit={(event) => void submit(event)}>
      <CredentialFields mode={mode} values={values} onChange={setValues} minPassword={MIN_PASSWORD} />
      <div className="row gap wrap">
        <Button type="submit" disabled={runner.pending}>
          {submitLabel(mode)}
        </Button>
        <Button variant="ghost" onClick={() => setMode(otherMode(mode))}>
          {switchLabel(mode)}
        </Button>
      </div>
    </form>
  );
}

function PlansCard({ user }: { user: AccountUser | null }) {
  const runner = useOpRunner();
  const config = useBillingConfig();
  const plans = config.data?.plan_catalog ?? [];
  const configured = config.data?.billing_configured === true;
  const canBuy = user !== null && user.email_verified && !runner.pending;

  const pay = async (plan: string) => {
    const result = await runner.run('account.billing', { plan });
    const url = result.ok ? billingUrl(result.value) : null;
    if (url !== null) await openExternalLink(url);
  };

  return (
    <Card className="plans-card">
      <SectionHeading title="Planes y pagos" />
      {config.isError ? (
        <p className="error-inline" role="alert">
          No se pudo consultar el estado de cobros. Puedes volver a intentarlo.
        </p>
      ) : null}
      {configured && config.data?.environment === 'test' ? (
        <p className="notice" role="status">
          Checkout en modo de pruebas de Culqi. La venta de planes en producción todavía no está activada.
        </p>
      ) : null}
      <Button variant="secondary" className="plans-checkout" onClick={() => void openExternalLink(productPage('/checkout.html'))}>
        Ver checkout de vornalith
      </Button>
      <ul className="plan-grid">
        {plans.map((plan, index) => (
          <li key={`${plan.id}-${index}`} className="plan-tile">
            <span className={plan.available ? 'badge badge-violet' : 'badge'}>{plan.available ? plan.name : 'PRÓXIMAMENTE'}</span>
            <h3>{plan.name}</h3>
            <p className="plan-price">{planPrice(plan)}</p>
            <p className="muted plan-description">{plan.description}</p>
            {plan.id !== 'FREE' ? (
              <Button variant="secondary" size="sm" disabled={!canBuy || !plan.purchasable} onClick={() => void pay(plan.id)}>
                {`Pagar ${plan.name}`}
              </Button>
            ) : null}
          </li>
        ))}
      </ul>
      {!configured ? (
        <p className="help">
          Los pagos están en preparación. Puedes conocer el diseño del checkout; no se realizará ningún cobro hasta activar el comercio.
        </p>
      ) : null}
      {user && !user.email_verified ? <p className="help">Verifica tu correo antes de comprar un plan.</p> : null}
    </Card>
  );
}

function OrdersCard({ user }: { user: AccountUser }) {
  const orders = useOrders(user.id, true);
  const items = orders.data ?? [];
  return (
    <Card className="orders-card">
      <SectionHeading
        title="Historial de pagos"
        description="Órdenes de planes creadas por vornalith. Su estado se confirma con el proveedor de pagos."
      />
      {orders.isFetching ? (
        <p className="muted" role="status">
          Actualizando pagos…
        </p>
      ) : null}
      {orders.isError ? (
        <p className="error-inline" role="alert">
          No se pudo consultar el historial. Actualiza la cuenta para volver a intentarlo.
        </p>
      ) : null}
      {orders.isSuccess && items.length === 0 ? <p className="muted">Todavía no tienes órdenes de planes.</p> : null}
      {items.length > 0 ? (
        <ul className="order-list">
          {items.map((order, index) => (
            <li key={`${order.id}-${index}`} className="order-row">
              <div className="row spread gap">
                <strong>
                  {order.plan} · {orderAmount(order.amount_minor, order.currency)}
                </strong>
                <span className="badge">{orderStatusLabel(order.status)}</span>
              </div>
              <small className="muted">
                {formatOrderDate(order.created_at)} · Orden {order.id}
              </small>
            </li>
          ))}
        </ul>
      ) : null}
    </Card>
  );
}

function BackupsCard({ user, runner }: { user: AccountUser | null; runner: OpRunner }) {
  const client = useQueryClient();
  const [name, setName] = useState('Mi estudio');
  const backups = useBackups(user?.id ?? '', user !== null);
  const items = backups.data ?? [];
  const rereadList = () => void client.invalidateQueries({ queryKey: [BACKUPS_KEY, user?.id ?? ''] });

  const save = async (event: FormEvent) => {
    event.preventDefault();
    await runner.run('account.backup', { name }, 'Copia guardada en tu cuenta');
    rereadList();
  };

  const restore = async (id: string) => {
    const copy = await runner.run('account.backup.download', { id });
    if (!copy.ok) return;
    await runner.run('templates.import', backupBody(copy.value), 'Plantillas restauradas; IDs coincidentes reemplazados');
  };

  const remove = async (id: string) => {
    const result = await runner.run('account.backup.delete', { id }, 'Copia eliminada');
    if (result.ok) rereadList();
  };

  return (
    <Card className="backups-card">
      <SectionHeading
        title={<IconTitle icon={Cloud}>Copias de plantillas en tu cuenta</IconTitle>}
        description="Los tokens, contraseñas y archivos multimedia no se suben."
      />
      {user ? (
        <>
          <form className="backup-form" onSubmit={(event) => void save(event)}>
            <Field label="Nombre de la copia">
              <TextInput value={name} maxLength={160} onChange={(event) => setName(event.currentTarget.value)} />
            </Field>
            <Button type="submit" disabled={runner.pending}>
              Guardar copia
            </Button>
          </form>
          {shownError(backups.error) ? (
            <p className="error-inline" role="alert">
              {shownError(backups.error)}
            </p>
          ) : null}
          {items.length > 0 ? (
            <ul className="backup-list">
              {items.map((backup, index) => (
                <li key={`${backup.id}-${index}`} className="backup-row">
                  <span className="backup-name">
                    <strong>{backup.name}</strong>
                    <span className="muted"> · {formatBackupDate(backup.created_at)}</span>
                  </span>
                  <span className="row gap">
                    <Button variant="secondary" size="sm" disabled={runner.pending} onClick={() => void restore(backup.id)}>
                      <Download size={14} aria-hidden="true" />
                      Restaurar plantillas
                    </Button>
                    <Button variant="ghost" size="sm" disabled={runner.pending} onClick={() => void remove(backup.id)}>
                      Eliminar copia
                    </Button>
                  </span>
                </li>
              ))}
            </ul>
          ) : null}
        </>
      ) : (
        <p className="muted">Inicia sesión para guardar o restaurar copias.</p>
      )}
    </Card>
  );
}

export const screen: ScreenEntry = { id: 'account', component: AccountScreen };

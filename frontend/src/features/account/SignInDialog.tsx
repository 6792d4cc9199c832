import { useRef, useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { callOp, errorText, refreshSnapshot, sessionStore, useSession } from '../../bridge';
import { readAccountStatus } from './account';
import { Button, Field, ModalDialog, TextInput } from '../../components';
import { ACCOUNT_KEY, useKnownAccount } from './accountQueries';
import type { ShellExtension } from '../../shell/registry';

export type CredentialMode = 'login' | 'register';

export interface Credentials {
  email: string;
  password: string;
  name: string;
}

export const emptyCredentials: Credentials = { email: '', password: '', name: '' };

export const MIN_PASSWORD = 12;
const MAX_PASSWORD = 256;

export const credentialOp = (mode: CredentialMode) => (mode === 'register' ? 'account.register' : 'account.login');
export const submitLabel = (mode: CredentialMode) => (mode === 'register' ? 'Crear cuenta' : 'Iniciar sesión');
export const switchLabel = (mode: CredentialMode) => (mode === 'register' ? 'Ya tengo cuenta' : 'Crear una cuenta');
export const otherMode = (mode: CredentialMode): CredentialMode => (mode === 'register' ? 'login' : 'register');

/**
 * The sign-in and registration fields of the account page and the sign-in dialog. The name is
 * asked only when registering. `minPassword` is the shortest password the form lets through.
 */
export function CredentialFields({
  mode,
  values,
  onChange,
  minPassword,
  maxEmail,
}: {
  mode: CredentialMode;
  values: Credentials;
  onChange: (values: Credentials) => void;
  minPassword: number;
  maxEmail?: number;
}) {
  const set = (key: keyof Credentials) => (event: { currentTarget: HTMLInputElement }) =>
    onChange({ ...values, [key]: event.currentTarget.value });
  return (
    <>
      {mode === 'register' ? (
        <Field label="Tu nombre">
          <TextInput value={values.name} required maxLength={100} autoComplete="name" onChange={set('name')} />
        </Field>
      ) : null}
      <Field label="Correo electrónico">
        <TextInput type="email" value={values.email} required maxLength={maxEmail} autoComplete="email" onChange={set('email')} />
      </Field>
      <Field label="Contraseña" hint="Mínimo 12 caracteres. La sesión se guarda en el almacén seguro del sistema.">
        <TextInput
          type="password"
          value={values.password}
          required
          minLength={minPassword}
          maxLength={MAX_PASSWORD}
          autoComplete={mode === 'register' ? 'new-password' : 'current-password'}
          onChange={set('password')}
        />
      </Field>
    </>
  );
}

/** The form's own length rule, also where the web view's constraint check does not run. */
export const passwordFits = (password: string, minPassword: number) =>
  password.length >= minPassword && password.length <= MAX_PASSWORD;

/** The op input of a sign-in or registration; the name is sent in both modes (sign-in ignores it). */
export const credentialInput = ({ email, password, name }: Credentials) => ({ email, password, name });

/**
 * Shown by the shell while an operation reports a missing or expired session, so that the
 * streamer signs in again without leaving the page. Closing it in any way only clears the
 * request; the account stays signed out until a sign-in succeeds.
 */
export function SignInDialog() {
  const open = useSession((state) => state.loginRequired);
  const { unavailable } = useKnownAccount({ failedReadCountsAsNone: true });
  const client = useQueryClient();
  const [mode, setMode] = useState<CredentialMode>('login');
  const [values, setValues] = useState<Credentials>(emptyCredentials);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const minPassword = mode === 'register' ? MIN_PASSWORD : 1;

  const close = () => {
    setValues((current) => ({ ...current, password: '' }));
    setError(null);
    sessionStore.getState().closeLogin();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (running.current || !passwordFits(values.password, minPassword)) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      const reply = await callOp(credentialOp(mode), credentialInput(values));
      client.setQueryData(ACCOUNT_KEY, readAccountStatus(reply));
      refreshSnapshot(client);
      sessionStore.getState().closeLogin();
    } catch (err) {
      setError(errorText(err));
    } finally {
      running.current = false;
      setBusy(false);
      setValues((current) => ({ ...current, password: '' }));
    }
  };

  if (unavailable !== null) {
    return (
      <ModalDialog
        open={open}
        onOpenChange={(next) => {
          if (!next) close();
        }}
        title="Cuenta vornalith"
        description="Esta acción necesita una cuenta vornalith."
        footer={
          <Button variant="ghost" onClick={close}>
            Seguir explorando
          </Button>
        }
      >
        <p className="notice" role="status">
          {unavailable}
        </p>
      </ModalDialog>
    );
  }

  return (
    <ModalDialog
      open={open}
      onOpenChange={(next) => {
        if (!next) close();
      }}
      title={mode === 'register' ? 'Crea tu cuenta' : 'Inicia sesión para continuar'}
      description="Tu borrador se conserva; después vuelve a pulsar la acción que elegiste."
      footer={
        <>
          <Button variant="ghost" onClick={close}>
            Seguir explorando
          </Button>
          <Button type="submit" form="sign-in-dialog-form" disabled={busy}>
            {busy ? 'Conectando…' : submitLabel(mode)}
          </Button>
        </>
      }
    >
      <form id="sign-in-dialog-form" className="credential-form" onSubmit={(event) => void submit(event)}>
        <CredentialFields mode={mode} values={values} onChange={setValues} minPassword={minPassword} maxEmail={254} />
        {error ? (
          <p className="error-inline" role="alert">
            {error}
          </p>
        ) : null}
        <Button
          variant="ghost"
          size="sm"
          disabled={busy}
          onClick={() => {
            setMode(otherMode(mode));
            setError(null);
            setValues((current) => ({ ...current, password: '' }));
          }}
        >
          {switchLabel(mode)}
        </Button>
      </form>
    </ModalDialog>
  );
}

export const shellExtension: ShellExtension = { id: 'sign-in-dialog', component: SignInDialog };

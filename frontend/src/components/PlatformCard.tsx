// The card of one streaming platform on the integrations screen: its mark, name and connection
// state, how to sign in, the notice while the publisher has not set up its app, the advanced
// settings with the client id the sign-in uses, the platform's own rows, the error and the
// buttons: sign in, the platform's own, revoke.
import type { ReactNode } from 'react';
import { LogIn, Unplug } from 'lucide-react';
import { cn } from './cn';
import { Button, Card, Field, SectionHeading, TextInput } from './layout';
import { StatusBadge } from './StatusBadge';
import './PlatformCard.css';

/** The field of the client id a sign-in uses: the typed one, else the one it falls back to. */
export interface ClientIdField {
  label: string;
  hint?: string;
  placeholder: string;
  value: string;
  onChange: (typed: string) => void;
}

export function PlatformCard({
  className,
  eyebrow,
  logo,
  mark,
  name,
  state,
  account,
  intro,
  missingApp,
  advancedTitle,
  clientId,
  advanced,
  error,
  beforeActions,
  pending,
  signInLabel,
  onSignIn,
  actions,
  onRevoke,
  after,
  children,
}: {
  className?: string;
  eyebrow: string;
  /** The class of the mark's tile, which gives it the platform's colour. */
  logo: string;
  mark: ReactNode;
  name: string;
  state: string;
  /** The signed-in account's line, when there is one. */
  account?: string | null;
  intro: ReactNode;
  /** Shown while the sign-in has no client to use. */
  missingApp: string | null;
  advancedTitle: string;
  clientId: ClientIdField;
  /** More advanced settings, after the client id. */
  advanced?: ReactNode;
  error: string | null;
  /** What stands between the error and the buttons (a sign-in code). */
  beforeActions?: ReactNode;
  /** An op of the screen runs: every button waits. */
  pending: boolean;
  signInLabel: string;
  onSignIn: () => void;
  /** The platform's own buttons, between signing in and revoking. */
  actions: ReactNode;
  onRevoke: () => void;
  /** What follows the buttons (the platform's lists). */
  after?: ReactNode;
  /** The platform's own rows, after the advanced settings. */
  children?: ReactNode;
}) {
  return (
    <Card className={cn('platform-card', className)}>
      <SectionHeading
        eyebrow={eyebrow}
        title={
          <span className="platform-title">
            <span className={`platform-logo ${logo}`}>{mark}</span>
            {name}
          </span>
        }
        action={<StatusBadge state={state} />}
      />
      {account ? <p className="platform-account">{account}</p> : null}
      <p className="platform-intro muted">{intro}</p>
      {missingApp !== null ? (
        <div className="notice" role="status">
          {missingApp}
        </div>
      ) : null}
      <details className="disclosure platform-advanced">
        <summary>{advancedTitle}</summary>
        <Field label={clientId.label} hint={clientId.hint}>
          <TextInput
            value={clientId.value}
            placeholder={clientId.placeholder}
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => clientId.onChange(event.currentTarget.value)}
          />
        </Field>
        {advanced}
      </details>
      {children}
      {error ? (
        <div className="notice notice-error" role="alert">
          {error}
        </div>
      ) : null}
      {beforeActions}
      <div className="row gap wrap card-actions platform-actions">
        <Button disabled={pending || clientId.value === ''} onClick={onSignIn}>
          <LogIn size={14} aria-hidden="true" /> {signInLabel}
        </Button>
        {actions}
        <Button variant="secondary" disabled={pending} onClick={onRevoke}>
          <Unplug size={14} aria-hidden="true" /> Revocar
        </Button>
      </div>
      {after}
    </Card>
  );
}

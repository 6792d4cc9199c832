// The card of one streaming platform on the integrations screen: its mark, name and connection
// state, how to sign in, the notice while the publisher has not set up its app, the advanced
// settings, the platform's own rows, the error and the sign-in buttons.
import type { ReactNode } from 'react';
import { cn } from './cn';
import { Card, SectionHeading } from './layout';
import { StatusBadge } from './StatusBadge';
import './PlatformCard.css';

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
  advanced,
  error,
  beforeActions,
  actions,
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
  advanced: ReactNode;
  error: string | null;
  /** What stands between the error and the buttons (a sign-in code). */
  beforeActions?: ReactNode;
  actions: ReactNode;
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
        {advanced}
      </details>
      {children}
      {error ? (
        <div className="notice notice-error" role="alert">
          {error}
        </div>
      ) : null}
      {beforeActions}
      <div className="row gap wrap card-actions platform-actions">{actions}</div>
      {after}
    </Card>
  );
}

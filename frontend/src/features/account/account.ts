// The account and profile records as the native side replies them. The account record and the
// replies of the backend's operations are the backend's own JSON, passed on unchecked by the
// native side, so each field the page uses is read here with its type checked; a field that is
// missing or of another type reads as empty.
import { isRecord, type JsonObject, type JsonValue } from '../../bridge';

/**
 * The account status: "signed_out", "signed_in", "unavailable" (a build without an account
 * service) or, before the first check, "local".
 */
export interface AccountStatus {
  state: string;
  /** The backend's account record, present while signed in. */
  account?: Record<string, unknown>;
  /** Why there is no account service, while unavailable. */
  error?: string;
}

/** What the page reads of a signed-in account. */
export interface AccountUser {
  id: string;
  name: string;
  email: string;
  email_verified: boolean;
  email_delivery_configured: boolean;
}

/** The local profile of one account, as "profile.get" and "profile.save" reply it. */
export interface Profile {
  user_id: string;
  name: string;
  photo: string | null;
}

export interface Plan {
  id: string;
  name: string;
  description: string;
  /** Minor units of `currency`; null when the backend gave no number. */
  price_minor: number | null;
  currency: string;
  available: boolean;
  purchasable: boolean;
}

/** The reply of "account.config" as the plans card reads it. */
export interface BillingConfig {
  plan_catalog: Plan[];
  billing_configured: boolean;
  /** `billing_setup.environment`; "test" marks the payment provider's test mode. */
  environment: string;
}

export interface Order {
  id: string;
  plan: string;
  amount_minor: number | null;
  currency: string;
  status: string;
  /** Milliseconds or a date text; anything else is no date. */
  created_at: number | string | null;
}

export interface Backup {
  id: string;
  name: string;
  created_at: number | string | null;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const amount = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);
const instant = (value: unknown): number | string | null =>
  typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value)) ? value : null;
const records = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isRecord) : []);
const isJsonObject = (value: JsonValue): value is JsonObject => isRecord(value);

export function readAccountStatus(value: unknown): AccountStatus {
  if (!isRecord(value)) return { state: '' };
  const status: AccountStatus = { state: text(value.state) };
  if (isRecord(value.account)) status.account = value.account;
  if (typeof value.error === 'string') status.error = value.error;
  return status;
}

/** The user of an account record, or null when the record has no user. */
export function accountUser(account: Record<string, unknown> | undefined): AccountUser | null {
  const user = account?.user;
  if (!isRecord(user)) return null;
  return {
    id: text(user.id),
    name: text(user.name),
    email: text(user.email),
    email_verified: user.email_verified === true,
    email_delivery_configured: account?.email_delivery_configured === true,
  };
}

/** A profile reply, or null when it is not one. */
export function readProfile(value: unknown): Profile | null {
  if (!isRecord(value) || typeof value.user_id !== 'string') return null;
  return { user_id: value.user_id, name: text(value.name), photo: typeof value.photo === 'string' ? value.photo : null };
}

export function readBillingConfig(value: unknown): BillingConfig {
  const config = isRecord(value) ? value : {};
  const setup = isRecord(config.billing_setup) ? config.billing_setup : {};
  return {
    plan_catalog: records(config.plan_catalog).map((plan) => ({
      id: text(plan.id),
      name: text(plan.name),
      description: text(plan.description),
      price_minor: amount(plan.price_minor),
      currency: text(plan.currency),
      available: plan.available === true,
      purchasable: plan.purchasable === true,
    })),
    billing_configured: config.billing_configured === true,
    environment: text(setup.environment),
  };
}

export function readOrders(value: unknown): Order[] {
  return records(isRecord(value) ? value.items : undefined).map((order) => ({
    id: text(order.id),
    plan: text(order.plan),
    amount_minor: amount(order.amount_minor),
    currency: text(order.currency),
    status: text(order.status),
    created_at: instant(order.created_at),
  }));
}

export function readBackups(value: unknown): Backup[] {
  return records(isRecord(value) ? value.items : undefined).map((backup) => ({
    id: text(backup.id),
    name: text(backup.name),
    created_at: instant(backup.created_at),
  }));
}

/** The checkout address of an "account.billing" reply, or null. */
export function billingUrl(value: unknown): string | null {
  return isRecord(value) && typeof value.url === 'string' ? value.url : null;
}

/** The stored templates document of an "account.backup.download" reply, as received. */
export function backupBody(value: JsonValue): JsonValue {
  return isJsonObject(value) && 'body' in value ? value.body : null;
}

/** The name shown for an account: its local profile's name when that is not empty, else the account's. */
export function shownName(profile: Profile | null | undefined, user: AccountUser): string {
  return profile && profile.name !== '' ? profile.name : user.name;
}

// How the account page words the backend's plans, orders and backups.
import type { Plan } from './account';

/**
 * The product web site's host: the same host that the shell's list of allowed links names for
 * the checkout and account pages.
 */
export const PRODUCT_WEB_HOST = 'vornalith.app';

export const productPage = (path: '/account.html' | '/checkout.html') => `https://${PRODUCT_WEB_HOST}${path}`;

const orderStatusLabels: Readonly<Record<string, string>> = {
  pending: 'Pendiente de pago',
  processing: 'Verificando el pago',
  requires_action: 'Autenticación bancaria pendiente',
  approved: 'Pago confirmado',
  in_process: 'En proceso',
  rejected: 'Rechazado',
  cancelled: 'Cancelado',
  refunded: 'Reembolsado',
  charged_back: 'Contracargo',
};

export function orderStatusLabel(status: string): string {
  return Object.hasOwn(orderStatusLabels, status) ? orderStatusLabels[status] : 'Estado en revisión';
}

function dateOf(value: number | string | null): Date | null {
  if (value === null) return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** An order's date in the "es-PE" locale, or "Fecha no disponible". */
export function formatOrderDate(value: number | string | null): string {
  return dateOf(value)?.toLocaleDateString('es-PE') ?? 'Fecha no disponible';
}

/** A backup's date and time in the web view's own locale. */
export function formatBackupDate(value: number | string | null): string {
  return dateOf(value)?.toLocaleString() ?? 'Fecha no disponible';
}

/** Minor units as a currency amount of a locale, or null when the code is not a currency. */
export function formatMinor(minor: number, currency: string, locale: string): string | null {
  try {
    return new Intl.NumberFormat(locale, { style: 'currency', currency }).format(minor / 100);
  } catch {
    return null;
  }
}

/** The price line of a plan tile. */
export function planPrice(plan: Plan): string {
  if (plan.id === 'FREE') return 'Gratis';
  if (plan.price_minor !== null && plan.price_minor !== 0 && plan.currency !== '') {
    const price = formatMinor(plan.price_minor, plan.currency, 'es');
    if (price !== null) return `${price} / 30 días`;
  }
  return 'Precio por configurar';
}

/** An order's amount in its currency; a code that names no currency shows as the plain number and the code. */
export function orderAmount(minor: number | null, currency: string): string {
  const value = minor ?? 0;
  return formatMinor(value, currency, 'es-PE') ?? `${(value / 100).toFixed(2)} ${currency}`.trim();
}

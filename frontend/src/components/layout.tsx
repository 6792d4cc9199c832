import { useRef, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactNode, type SelectHTMLAttributes } from 'react';
import { ArrowUpRight, RadioTower } from 'lucide-react';
import { cn } from './cn';

export function Card({ children, className }: { children?: ReactNode; className?: string }) {
  return <section className={cn('card', className)}>{children}</section>;
}

export function SectionHeading({
  eyebrow,
  title,
  description,
  action,
}: {
  eyebrow?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
}) {
  return (
    <div className="section-heading">
      <div>
        {eyebrow ? <span className="eyebrow">{eyebrow}</span> : null}
        <h2>{title}</h2>
        {description ? <p className="muted">{description}</p> : null}
      </div>
      {action ? <div className="section-action">{action}</div> : null}
    </div>
  );
}

export function Field({ label, children, hint }: { label: ReactNode; children: ReactNode; hint?: ReactNode }) {
  return (
    <label className="field">
      <span>{label}</span>
      {children}
      {hint ? <small>{hint}</small> : null}
    </label>
  );
}

export function TextInput({ className, ...props }: InputHTMLAttributes<HTMLInputElement>) {
  return <input className={cn('input', className)} {...props} />;
}

export interface SelectOption {
  value: string;
  label: ReactNode;
}

export function SelectInput({
  className,
  options,
  children,
  ...props
}: SelectHTMLAttributes<HTMLSelectElement> & { options?: ReadonlyArray<SelectOption> }) {
  return (
    <select className={cn('input', className)} {...props}>
      {options?.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
      {children}
    </select>
  );
}

export function ToggleRow({
  label,
  description,
  checked,
  disabled,
  onChange,
}: {
  label: ReactNode;
  description?: ReactNode;
  checked: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <label className="toggle-row">
      <span className="toggle-text">
        <strong>{label}</strong>
        {description ? <span className="muted">{description}</span> : null}
      </span>
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.currentTarget.checked)}
      />
      <span className="toggle-track" aria-hidden="true" />
    </label>
  );
}

export function EmptyState({ title, text, icon }: { title: ReactNode; text: ReactNode; icon?: ReactNode }) {
  return (
    <div className="empty">
      <div className="empty-icon">{icon ?? <RadioTower size={20} />}</div>
      <h3>{title}</h3>
      <p className="muted">{text}</p>
    </div>
  );
}

export function TextLink({ children, onClick }: { children: ReactNode; onClick?: () => void }) {
  return (
    <button type="button" className="text-link" onClick={onClick}>
      {children}
      <ArrowUpRight size={13} aria-hidden="true" />
    </button>
  );
}

export type ButtonVariant = 'default' | 'secondary' | 'ghost' | 'destructive';
export type ButtonSize = 'default' | 'sm' | 'icon';

const variantClass: Record<ButtonVariant, string> = {
  default: 'button-primary',
  secondary: 'button-secondary',
  ghost: 'button-ghost',
  destructive: 'button-danger',
};
const sizeClass: Record<ButtonSize, string | undefined> = { default: undefined, sm: 'button-sm', icon: 'button-icon' };

export function Button({
  variant = 'default',
  size = 'default',
  className,
  type = 'button',
  ...props
}: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: ButtonVariant; size?: ButtonSize }) {
  return <button type={type} className={cn('button', variantClass[variant], sizeClass[size], className)} {...props} />;
}

/**
 * A button that opens the system's file chooser. It is a real button, so the keyboard reaches it,
 * with the file input hidden beside it; the chooser is cleared after each choice, so the same file
 * can be chosen again.
 */
export function FileButton({
  accept,
  onFile,
  disabled,
  variant = 'secondary',
  ...props
}: Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'onClick'> & { accept: string; onFile: (file: File) => void; variant?: ButtonVariant; size?: ButtonSize }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <Button variant={variant} disabled={disabled} onClick={() => input.current?.click()} {...props} />
      <input
        ref={input}
        type="file"
        hidden
        tabIndex={-1}
        accept={accept}
        disabled={disabled}
        onChange={(event) => {
          const file = event.currentTarget.files?.[0];
          event.currentTarget.value = '';
          if (file) onFile(file);
        }}
      />
    </>
  );
}

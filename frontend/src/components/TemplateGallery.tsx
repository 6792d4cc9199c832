import { useId } from 'react';
import { Sparkles } from 'lucide-react';
import { Button } from './layout';
import './TemplateGallery.css';

/** One built-in template: `create` makes a fresh draft (with a new id) on every call. */
export interface Template<T> {
  id: string;
  name: string;
  description: string;
  create(): T;
}

/**
 * The panel of built-in templates that several pages show. Each press hands the page a freshly
 * created draft (a new object with a new id).
 */
export function TemplateGallery<T>({
  title,
  templates,
  onUse,
}: {
  title: string;
  templates: ReadonlyArray<Template<T>>;
  onUse: (draft: T) => void;
}) {
  const headingId = useId();
  return (
    <section className="card free-templates" aria-labelledby={headingId}>
      <div className="row gap spread wrap">
        <div className="stack">
          <h2 id={headingId}>{title}</h2>
          <p className="muted small">Personaliza el borrador antes de guardarlo.</p>
        </div>
        <span className="badge badge-violet">
          <Sparkles size={11} aria-hidden="true" /> {templates.length} PLANTILLAS
        </span>
      </div>
      <div className="free-template-grid">
        {templates.map((template) => (
          <div key={template.id} className="free-template">
            <strong>{template.name}</strong>
            <span className="muted small">{template.description}</span>
            <Button variant="secondary" size="sm" onClick={() => onUse(template.create())}>
              {`Personalizar ${template.name}`}
            </Button>
          </div>
        ))}
      </div>
    </section>
  );
}

import { useState } from 'react';
import { cn } from './cn';

const PNG_DATA_URL = 'data:image/png;base64,';

/** The first character of the trimmed name in upper case, or the product's initial. */
export function avatarInitial(name: string | null | undefined): string {
  const trimmed = (name ?? '').trim();
  const first = trimmed ? Array.from(trimmed)[0] : 'vornalith'[0];
  return first.toLocaleUpperCase();
}

export function Avatar({
  name,
  photo,
  size = 'normal',
}: {
  name: string;
  photo?: string | null;
  size?: 'normal' | 'small' | 'large';
}) {
  const [failed, setFailed] = useState(false);
  const showPhoto = typeof photo === 'string' && photo.startsWith(PNG_DATA_URL);
  return (
    <span
      role="img"
      aria-label={`Perfil de ${name}`}
      className={cn('avatar', size === 'small' && 'avatar-small', size === 'large' && 'avatar-large')}
    >
      <span aria-hidden="true">{avatarInitial(name)}</span>
      {showPhoto ? (
        <img
          src={photo}
          alt=""
          aria-hidden="true"
          hidden={failed}
          onError={() => setFailed(true)}
          onLoad={() => setFailed(false)}
        />
      ) : null}
    </span>
  );
}

import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { ImagePlus, Trash2 } from 'lucide-react';
import { errorText, useOpRunner, type ProfileDraft } from '../../bridge';
import { readProfile, shownName, type AccountUser } from './account';
import { Avatar, Button, Card, Field, FileButton, ModalDialog, SectionHeading, TextInput } from '../../components';
import { profileKey, useProfile } from './accountQueries';
import { PHOTO_ACCEPT, browserPhotoTools, preparePhoto } from './profilePhoto';

const FORM_ID = 'profile-editor-form';

const prepareWithWebView = (file: File) => preparePhoto(file, browserPhotoTools);

/**
 * The "Mi perfil" card: the local name and photo of one signed-in account, kept on this computer
 * only. One card belongs to one user id (the account screen makes a new card for a new id). The
 * draft is made when the dialog first opens and kept until a save succeeds, so closing the dialog
 * keeps it.
 */
export function ProfileEditor({
  user,
  prepare = prepareWithWebView,
}: {
  user: AccountUser;
  /** Turns a chosen file into the photo's data URL; the web view's decoder and canvas by default. */
  prepare?: (file: File) => Promise<string>;
}) {
  const client = useQueryClient();
  const runner = useOpRunner();
  const profile = useProfile(user.id);
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState<ProfileDraft | null>(null);
  const [preparing, setPreparing] = useState(false);
  const [photoError, setPhotoError] = useState<string | null>(null);
  // Numbers photo preparations: only the latest one's result is used.
  const photoJob = useRef(0);
  useEffect(
    () => () => {
      photoJob.current++;
    },
    [],
  );

  const name = shownName(profile.data, user);
  const canCustomise = profile.data !== undefined && !profile.isFetching;

  const openDialog = () => {
    if (!profile.data) return;
    setDraft((current) => current ?? { name, photo: profile.data?.photo ?? null });
    setOpen(true);
  };

  const choosePhoto = async (file: File) => {
    const job = ++photoJob.current;
    setPhotoError(null);
    setPreparing(true);
    try {
      const photo = await prepare(file);
      if (job === photoJob.current) setDraft((current) => (current ? { ...current, photo } : current));
    } catch (err) {
      if (job === photoJob.current) setPhotoError(err instanceof Error ? err.message : errorText(err));
    } finally {
      if (job === photoJob.current) setPreparing(false);
    }
  };

  const removePhoto = () => {
    photoJob.current++;
    setPreparing(false);
    setPhotoError(null);
    setDraft((current) => (current ? { ...current, photo: null } : current));
  };

  const canSave = draft !== null && !preparing && !runner.pending && draft.name.trim() !== '';

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!draft || !canSave) return;
    const result = await runner.run('profile.save', { user_id: user.id, profile: draft }, 'Perfil guardado en este equipo');
    if (!result.ok) return;
    const saved = readProfile(result.value);
    if (saved && saved.user_id === user.id) {
      client.setQueryData(profileKey(user.id), saved);
      setOpen(false);
      setDraft(null);
    }
  };

  return (
    <Card className="profile-card">
      <SectionHeading title="Mi perfil" />
      <div className="profile-editor">
        <Avatar name={name} photo={profile.data?.photo} size="large" />
        <div className="profile-editor-text">
          <strong>{name}</strong>
          <p className="muted">Nombre y foto de esta cuenta en este equipo. No se sincronizan con otros dispositivos.</p>
        </div>
        <Button variant="secondary" disabled={!canCustomise} onClick={openDialog}>
          Personalizar perfil
        </Button>
      </div>
      {profile.isError ? (
        <div className="profile-load-error">
          <p className="error-inline" role="alert">
            No se pudo cargar el perfil: {errorText(profile.error)}
          </p>
          <Button variant="ghost" size="sm" disabled={profile.isFetching} onClick={() => void profile.refetch()}>
            Reintentar perfil
          </Button>
        </div>
      ) : null}

      <ModalDialog
        open={open}
        onOpenChange={setOpen}
        title="Personalizar perfil"
        description="Se guarda por cuenta en este equipo. Cerrar conserva el borrador mientras permanezcas en Mi cuenta."
        footer={
          <>
            <Button variant="ghost" onClick={() => setOpen(false)}>
              Volver a Mi cuenta
            </Button>
            <Button type="submit" form={FORM_ID} disabled={!canSave}>
              Guardar perfil
            </Button>
          </>
        }
      >
        {draft ? (
          <form id={FORM_ID} className="profile-form" onSubmit={(event) => void save(event)}>
            <div className="profile-preview">
              <Avatar name={draft.name} photo={draft.photo} size="large" />
              <small className="muted">Vista previa · recorte centrado</small>
              <Button
                variant="ghost"
                size="sm"
                disabled={draft.photo === null || runner.pending || preparing}
                onClick={removePhoto}
              >
                <Trash2 size={14} aria-hidden="true" />
                Quitar foto
              </Button>
            </div>
            <div className="field">
              <span id="profile-photo-label">Foto de perfil</span>
              <FileButton
                className="photo-choice"
                accept={PHOTO_ACCEPT}
                aria-describedby="profile-photo-label profile-photo-hint"
                disabled={runner.pending || preparing}
                onFile={(file) => void choosePhoto(file)}
              >
                <ImagePlus size={15} aria-hidden="true" />
                Elegir foto
              </FileButton>
              <small id="profile-photo-hint">
                PNG, JPEG o WebP, hasta 5 MB. Se prepara una imagen cuadrada de 256 × 256 sin conservar el archivo original ni sus metadatos.
              </small>
            </div>
            {preparing ? (
              <p className="muted photo-status" role="status">
                Preparando foto…
              </p>
            ) : null}
            {photoError ? (
              <p className="error-inline photo-status" role="alert">
                {photoError}
              </p>
            ) : null}
            <Field label="Nombre visible" hint="Se muestra en la aplicación; no cambia tu correo ni el nombre registrado en el servidor.">
              <TextInput
                value={draft.name}
                required
                maxLength={100}
                autoComplete="nickname"
                disabled={runner.pending}
                onChange={(event) => {
                  const value = event.currentTarget.value;
                  setDraft((current) => (current ? { ...current, name: value } : current));
                }}
              />
            </Field>
          </form>
        ) : null}
      </ModalDialog>
    </Card>
  );
}

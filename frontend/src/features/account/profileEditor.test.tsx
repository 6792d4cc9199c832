import { afterEach, describe, expect, it } from 'vitest';
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useBridgeForTests } from '../../bridge/nativeBridge';
import { sessionStore } from '../../bridge/stores';
import { ProfileEditor } from './ProfileEditor';
import { MAX_PHOTO_BYTES, photoMessages, preparePhoto, type DecodedImage, type PhotoTools } from './profilePhoto';
import type { AccountUser } from './account';
import { TestBridge } from '../../../tests/testBridge';
import { renderWithClient, resetSession } from '../../../tests/helpers';
import { inputsOf, toast } from '../../../tests/screenHelpers';

afterEach(() => {
  useBridgeForTests(null);
  resetSession();
});

const PNG = 'data:image/png;base64,iVBORw0KGgo=';

function fileOf(type: string, size: number, name = 'foto') {
  const file = new File(['x'], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

/** Decoder and canvas stand-ins that report what was decoded, drawn and freed. */
function fakeTools(width: number, height: number, options: { decodeFails?: boolean; noSurface?: boolean } = {}) {
  const log = { decoded: 0, closed: 0, drawn: [] as number[][], surfaceSide: 0 };
  const tools: PhotoTools<DecodedImage> = {
    decode: async () => {
      log.decoded++;
      if (options.decodeFails) throw new Error('corrupt');
      return { width, height, close: () => void log.closed++ };
    },
    surface: (side) => {
      log.surfaceSide = side;
      if (options.noSurface) return null;
      return { draw: (_image, left, top, length) => void log.drawn.push([left, top, length]), toPngDataUrl: () => PNG };
    },
  };
  return { tools, log };
}

describe('preparePhoto', () => {
  it.each([
    ['a GIF', 'image/gif', 100],
    ['a file without a declared type', '', 100],
  ])('refuses %s before reading it', async (_case, type, size) => {
    const { tools, log } = fakeTools(10, 10);
    await expect(preparePhoto(fileOf(type, size), tools)).rejects.toThrow(photoMessages.type);
    expect(log.decoded).toBe(0);
  });

  it.each([
    [0, photoMessages.size],
    [MAX_PHOTO_BYTES + 1, photoMessages.size],
    [MAX_PHOTO_BYTES, null],
    [1, null],
  ])('a file of %i bytes: %s', async (size, message) => {
    const { tools, log } = fakeTools(10, 10);
    const result = preparePhoto(fileOf('image/png', size), tools);
    if (message) {
      await expect(result).rejects.toThrow(message);
      expect(log.decoded).toBe(0);
    } else {
      await expect(result).resolves.toBe(PNG);
    }
  });

  it.each([
    [6000, 4000, true],
    [6000, 4001, false],
    [8192, 2929, true],
    [8193, 1, false],
    [1, 8193, false],
    [0, 10, false],
  ])('an image of %i x %i is accepted: %s, and is always freed', async (width, height, accepted) => {
    const { tools, log } = fakeTools(width, height);
    const result = preparePhoto(fileOf('image/webp', 1000), tools);
    if (accepted) await expect(result).resolves.toBe(PNG);
    else await expect(result).rejects.toThrow(photoMessages.dimensions);
    expect(log.closed).toBe(1);
  });

  it.each([
    [400, 300, [50, 0, 300]],
    [300, 400, [0, 50, 300]],
    [301, 300, [0.5, 0, 300]],
    [256, 256, [0, 0, 256]],
  ])('crops %i x %i to the centred square %j on a 256 px surface', async (width, height, square) => {
    const { tools, log } = fakeTools(width, height);
    await preparePhoto(fileOf('image/jpeg', 1000), tools);
    expect(log.surfaceSide).toBe(256);
    expect(log.drawn).toEqual([square]);
  });

  it('reports an image that does not decode, and a missing 2D context after freeing the image', async () => {
    await expect(preparePhoto(fileOf('image/png', 10), fakeTools(1, 1, { decodeFails: true }).tools)).rejects.toThrow(photoMessages.decode);
    const { tools, log } = fakeTools(10, 10, { noSurface: true });
    await expect(preparePhoto(fileOf('image/png', 10), tools)).rejects.toThrow(photoMessages.surface);
    expect(log.closed).toBe(1);
  });
});

const account: AccountUser = { id: 'u1', name: 'Ana Cuenta', email: 'ana@example.com', email_verified: true, email_delivery_configured: true };

function profileSide(stored: { name: string; photo: string | null } = { name: '', photo: null }) {
  const bridge = new TestBridge({})
    .op('profile.get', (input) => ({ user_id: (input as { user_id: string }).user_id, ...stored }))
    .op('profile.save', (input) => {
      const { user_id, profile } = input as { user_id: string; profile: { name: string; photo: string | null } };
      Object.assign(stored, profile);
      return { name: profile.name, photo: profile.photo, user_id };
    });
  useBridgeForTests(bridge);
  return bridge;
}

/** A photo preparation that the test finishes by hand. */
function manualPrepare() {
  const jobs: Array<{ resolve(url: string): void; reject(err: Error): void }> = [];
  const prepare = (_file: File) => new Promise<string>((resolve, reject) => void jobs.push({ resolve, reject }));
  return { prepare, jobs };
}

const photoInput = () => document.querySelector('input[type="file"]') as HTMLInputElement;
const choose = (file = fileOf('image/png', 100)) => fireEvent.change(photoInput(), { target: { files: [file] } });
const nameInput = () => screen.getByLabelText(/^Nombre visible/);

async function openEditor(user: ReturnType<typeof userEvent.setup>) {
  const button = await screen.findByRole('button', { name: 'Personalizar perfil' });
  await waitFor(() => expect(button).toBeEnabled());
  await user.click(button);
  return screen.findByRole('dialog', { name: 'Personalizar perfil' });
}

describe('ProfileEditor', () => {
  it('shows the account name for a stored profile without a name, on the card and in the draft', async () => {
    const user = userEvent.setup();
    profileSide({ name: '', photo: null });
    renderWithClient(<ProfileEditor user={account} />);
    expect(await screen.findByText('Ana Cuenta')).toBeInTheDocument();
    await openEditor(user);
    expect(nameInput()).toHaveValue('Ana Cuenta');
    expect(nameInput()).toHaveAttribute('maxlength', '100');
    expect(nameInput()).toHaveAttribute('autocomplete', 'nickname');
  });

  it('keeps the unsaved name and photo when the dialog is closed and opened again', async () => {
    const user = userEvent.setup();
    const bridge = profileSide({ name: 'Ana', photo: null });
    const { prepare, jobs } = manualPrepare();
    renderWithClient(<ProfileEditor user={account} prepare={prepare} />);
    await openEditor(user);
    await user.clear(nameInput());
    await user.type(nameInput(), 'Ana en directo');
    choose();
    await act(async () => jobs[0].resolve(PNG));
    await user.click(screen.getByRole('button', { name: 'Volver a Mi cuenta' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    const dialog = await openEditor(user);
    expect(nameInput()).toHaveValue('Ana en directo');
    expect(within(dialog).getByRole('img', { name: 'Perfil de Ana en directo' }).querySelector('img')).toHaveAttribute('src', PNG);
    expect(bridge.opCalls('profile.save')).toHaveLength(0);
  });

  it('a name of only spaces disables saving; a saved profile closes the dialog and drops the draft', async () => {
    const user = userEvent.setup();
    const bridge = profileSide({ name: 'Ana', photo: null });
    const { client } = renderWithClient(<ProfileEditor user={account} />);
    await openEditor(user);
    await user.clear(nameInput());
    await user.type(nameInput(), '   ');
    expect(screen.getByRole('button', { name: 'Guardar perfil' })).toBeDisabled();
    fireEvent.submit(nameInput().closest('form') as HTMLFormElement);
    expect(bridge.opCalls('profile.save')).toHaveLength(0);
    await user.clear(nameInput());
    await user.paste('x'.repeat(101));
    expect(nameInput()).toHaveValue('x'.repeat(100));
    await user.click(screen.getByRole('button', { name: 'Guardar perfil' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(inputsOf(bridge, 'profile.save')).toEqual([{ user_id: 'u1', profile: { name: 'x'.repeat(100), photo: null } }]);
    expect(toast()?.message).toBe('Perfil guardado en este equipo');
    expect(client.getQueryData(['profile', 'u1'])).toEqual({ user_id: 'u1', name: 'x'.repeat(100), photo: null });
    expect(screen.getByText('x'.repeat(100))).toBeInTheDocument();
  });

  it('keeps the dialog and the draft when the save is refused or answers for another account', async () => {
    const user = userEvent.setup();
    const bridge = profileSide({ name: 'Ana', photo: null });
    renderWithClient(<ProfileEditor user={account} />);
    await openEditor(user);
    bridge.op('profile.save', () => {
      throw 'El nombre debe tener de 1 a 100 caracteres, sin caracteres de control';
    });
    await user.click(screen.getByRole('button', { name: 'Guardar perfil' }));
    await waitFor(() => expect(toast()).toMatchObject({ message: 'El nombre debe tener de 1 a 100 caracteres, sin caracteres de control', error: true }));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    bridge.op('profile.save', () => ({ user_id: 'u2', name: 'Otra', photo: null }));
    await user.click(screen.getByRole('button', { name: 'Guardar perfil' }));
    await waitFor(() => expect(bridge.opCalls('profile.save')).toHaveLength(2));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(nameInput()).toHaveValue('Ana');
  });

  it('blocks a second choice and saving while a photo is prepared; a failure keeps the previous photo', async () => {
    const user = userEvent.setup();
    profileSide({ name: 'Ana', photo: PNG });
    const { prepare, jobs } = manualPrepare();
    renderWithClient(<ProfileEditor user={account} prepare={prepare} />);
    await openEditor(user);
    const preview = () => screen.getByRole('img', { name: 'Perfil de Ana' }).querySelector('img');
    expect(photoInput()).toHaveAttribute('accept', 'image/png,image/jpeg,image/webp');
    choose();
    expect(screen.getByRole('status')).toHaveTextContent('Preparando foto…');
    expect(photoInput()).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Guardar perfil' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Quitar foto' })).toBeDisabled();
    await act(async () => jobs[0].reject(new Error(photoMessages.decode)));
    expect(screen.getByRole('alert')).toHaveTextContent(photoMessages.decode);
    expect(preview()).toHaveAttribute('src', PNG);
    // A new choice clears the error; its result replaces the photo.
    choose();
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => jobs[1].resolve('data:image/png;base64,AAAA'));
    expect(preview()).toHaveAttribute('src', 'data:image/png;base64,AAAA');
    expect(photoInput()).toBeEnabled();
    await user.click(screen.getByRole('button', { name: 'Quitar foto' }));
    expect(preview()).toBeNull();
    expect(screen.getByRole('button', { name: 'Quitar foto' })).toBeDisabled();
  });

  it('shows a profile read that answers for another account, and reads again on request', async () => {
    const user = userEvent.setup();
    const bridge = profileSide();
    bridge.op('profile.get', () => ({ user_id: 'u2', name: 'Otra', photo: null }));
    renderWithClient(<ProfileEditor user={account} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('No se pudo cargar el perfil: Error: La cuenta cambió; vuelve a abrir Mi perfil');
    expect(screen.getByRole('button', { name: 'Personalizar perfil' })).toBeDisabled();
    bridge.op('profile.get', () => ({ user_id: 'u1', name: 'Ana', photo: null }));
    await user.click(screen.getByRole('button', { name: 'Reintentar perfil' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Personalizar perfil' })).toBeEnabled());
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('opens the sign-in dialog instead of a toast when the save finds no signed-in account', async () => {
    const user = userEvent.setup();
    const bridge = profileSide({ name: 'Ana', photo: null });
    renderWithClient(<ProfileEditor user={account} />);
    await openEditor(user);
    bridge.op('profile.save', () => {
      throw 'AUTH_REQUIRED: Inicia sesión para personalizar tu perfil';
    });
    await user.click(screen.getByRole('button', { name: 'Guardar perfil' }));
    await waitFor(() => expect(sessionStore.getState()).toMatchObject({ loginRequired: true, sessionLost: true }));
    expect(toast()).toBeNull();
  });
});

// The profile photo is prepared entirely in the page: the chosen image is checked, cropped to its
// centred square and drawn onto a 256 x 256 surface, and only that surface, encoded as a PNG data
// URL, leaves the page. The file itself and its metadata are never sent or kept.

export const PHOTO_TYPES: readonly string[] = ['image/png', 'image/jpeg', 'image/webp'];
export const PHOTO_ACCEPT = PHOTO_TYPES.join(',');
export const MAX_PHOTO_BYTES = 5 * 1024 * 1024;
export const MAX_PHOTO_SIDE = 8192;
export const MAX_PHOTO_PIXELS = 24_000_000;
export const PHOTO_SIDE = 256;

const PNG_DATA_URL = 'data:image/png;base64,';

export const photoMessages = {
  type: 'Elige una foto PNG, JPEG o WebP',
  size: 'La foto debe ocupar como máximo 5 MB',
  decode: 'No se pudo leer la foto. Elige otra imagen',
  dimensions: 'La imagen es demasiado grande; usa una de hasta 24 megapíxeles y 8192 píxeles por lado',
  surface: 'No se pudo preparar la foto',
} as const;

/** A decoded picture: its size, and a way to free it. */
export interface DecodedImage {
  width: number;
  height: number;
  close(): void;
}

/** A square drawing surface. */
export interface PhotoSurface<I> {
  /** Draws the source square (left, top, side) of the image over the whole surface. */
  draw(image: I, left: number, top: number, side: number): void;
  toPngDataUrl(): string;
}

/** What preparing a photo needs of the web view: its image decoder and a 2D canvas. */
export interface PhotoTools<I extends DecodedImage> {
  decode(file: Blob): Promise<I>;
  /** A surface of `side` x `side` pixels, or null when no 2D context is available. */
  surface(side: number): PhotoSurface<I> | null;
}

export const browserPhotoTools: PhotoTools<ImageBitmap> = {
  decode: (file) => createImageBitmap(file),
  surface(side) {
    const canvas = document.createElement('canvas');
    canvas.width = side;
    canvas.height = side;
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    return {
      draw: (image, left, top, length) => context.drawImage(image, left, top, length, length, 0, 0, side, side),
      toPngDataUrl: () => canvas.toDataURL('image/png'),
    };
  },
};

/** The centred square of a picture; fractional offsets are kept. */
export function centredSquare(width: number, height: number): { left: number; top: number; side: number } {
  const side = Math.min(width, height);
  return { left: (width - side) / 2, top: (height - side) / 2, side };
}

export class PhotoError extends Error {}

/** Turns a chosen image file into the profile's 256 x 256 PNG data URL, or fails with a PhotoError. */
export async function preparePhoto<I extends DecodedImage>(file: File, tools: PhotoTools<I>): Promise<string> {
  if (!PHOTO_TYPES.includes(file.type)) throw new PhotoError(photoMessages.type);
  if (file.size < 1 || file.size > MAX_PHOTO_BYTES) throw new PhotoError(photoMessages.size);
  let image: I;
  try {
    image = await tools.decode(file);
  } catch {
    throw new PhotoError(photoMessages.decode);
  }
  try {
    const { width, height } = image;
    if (
      !(width > 0 && height > 0) ||
      width > MAX_PHOTO_SIDE ||
      height > MAX_PHOTO_SIDE ||
      width * height > MAX_PHOTO_PIXELS
    ) {
      throw new PhotoError(photoMessages.dimensions);
    }
    const surface = tools.surface(PHOTO_SIDE);
    if (!surface) throw new PhotoError(photoMessages.surface);
    const { left, top, side } = centredSquare(width, height);
    surface.draw(image, left, top, side);
    const url = surface.toPngDataUrl();
    // A canvas that could not encode answers "data:,"; nothing else may leave as the photo.
    if (!url.startsWith(PNG_DATA_URL)) throw new PhotoError(photoMessages.surface);
    return url;
  } catch (err) {
    throw err instanceof PhotoError ? err : new PhotoError(photoMessages.surface);
  } finally {
    image.close();
  }
}

/** The front end's version; the same as the desktop application's. */
export const APP_VERSION = '0.9.16';

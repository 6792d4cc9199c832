// The local speech engine as the page names it. Settings keep its engine value "windows" (stored
// settings and imported files carry it); on this system the engine is espeak-ng.
export const LOCAL_ENGINE_NAME = 'espeak-ng';

// @ts-check
// The first screen is built once the interface's own type faces are ready, or after a short
// limit. Text laid out while a face still loads is measured in the fallback families first (a
// system font lookup for every family, weight and size on the screen, the costliest part of the
// first layout) and measured again when the face arrives; built after it, the screen is laid out
// once. The faces are preloaded by the page's head, so the wait is short.

/** The faces the first screens use: the UI and heading families, Latin and Latin Extended. */
export const CZCIONKI_PIERWSZEGO_EKRANU = Object.freeze(['1em Inter', '1em Figtree']);

/** A character of each file of a family: Latin, and Latin Extended for Polish letters. */
const PROBKA = 'Aą';

/** Past this the screen is built with whatever has loaded; the faces then swap in. */
export const LIMIT_CZCIONEK_MS = 400;

/**
 * Waits until the faces of the first screen are loaded, failed, or the limit has passed;
 * never rejects.
 * @param {Document} doc
 * @param {number} [limitMs]
 * @returns {Promise<void>}
 */
export function czekajNaCzcionki(doc, limitMs = LIMIT_CZCIONEK_MS) {
  const zestaw = doc.fonts;
  if (!zestaw || typeof zestaw.load !== 'function') return Promise.resolve();
  const okno = doc.defaultView ?? globalThis;
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let czasomierz;
  const limit = new Promise((r) => {
    czasomierz = okno.setTimeout(r, limitMs);
  });
  const wczytane = Promise.allSettled(
    CZCIONKI_PIERWSZEGO_EKRANU.map(async (czcionka) => zestaw.load(czcionka, PROBKA)),
  );
  return Promise.race([wczytane, limit]).then(() => okno.clearTimeout(czasomierz));
}

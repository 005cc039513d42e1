// @ts-check
// Files a page saves for the user (the action-log export, release files). The page hands the
// browser engine a Blob through a link with the `download` attribute; inside the desktop shell
// the shell saves it into the download directory and answers with the shell event
// "pobieranie", which `pokazWynikPobrania` turns into a toast naming the saved file.

import { teksty, wstaw } from '../widoki/teksty.js';

/** How long the temporary object address of a saved Blob stays valid. */
export const ZWOLNIENIE_ADRESU_MS = 2_000;

/**
 * Offers `dane` for download under `nazwa`.
 * @param {Document} doc the page's document
 * @param {string} nazwa suggested file name
 * @param {Blob | string} dane contents; a text is saved as UTF-8
 * @param {string} [typ] media type of a text
 */
export function zapiszPlik(doc, nazwa, dane, typ = 'application/octet-stream') {
  const okno = /** @type {Window & typeof globalThis} */ (doc.defaultView);
  const blob = typeof dane === 'string' ? new okno.Blob([dane], { type: typ }) : dane;
  const adres = okno.URL.createObjectURL(blob);
  const link = doc.createElement('a');
  link.href = adres;
  link.download = nazwa;
  link.hidden = true;
  doc.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    okno.setTimeout(() => okno.URL.revokeObjectURL(adres), ZWOLNIENIE_ADRESU_MS);
  }
}

/**
 * Shows the outcome the shell reports for a saved download.
 * @param {{ toast(tekst: string, rodzaj?: 'info' | 'blad'): void }} sterownik
 * @param {any} ladunek `{stan: "zapisano", nazwa, sciezka}` or `{stan: "blad", nazwa, blad}`
 */
export function pokazWynikPobrania(sterownik, ladunek) {
  if (!ladunek || typeof ladunek !== 'object') return;
  const t = teksty.ogolne;
  const nazwa = String(ladunek.nazwa ?? '');
  if (ladunek.stan === 'zapisano') sterownik.toast(wstaw(t.pobrano, { nazwa }));
  else if (ladunek.stan === 'blad') sterownik.toast(wstaw(t.pobranieBlad, { nazwa, powod: String(ladunek.blad ?? '') }), 'blad');
}

// @ts-check
// Placeholder screen for modules whose own view is not built yet: the frame
// shows an empty slot with a short, neutral note instead of an error.

import { teksty } from './teksty.js';
import { zabezpiecz } from './znaczniki.js';

// Temporary: the dictionary has no entry for a screen that is still missing.
const NOTA = 'Ten moduł jest w przygotowaniu.';

/**
 * Makes the mount function of a module without its own view yet.
 * @param {string} ekran route name of the module
 * @returns {import('./ekran.js').MontowanieEkranu}
 */
export function widokWkrotce(ekran) {
  return ({ slot }) => {
    const nazwa = teksty.nawigacja[ekran] ?? ekran;
    slot.innerHTML =
      `<section class="axo-wkrotce" data-wkrotce="${zabezpiecz(ekran)}">` +
      `<h2 class="axo-ekran__tytul">${zabezpiecz(nazwa)}</h2>` +
      `<p class="axo-wkrotce__nota">${zabezpiecz(NOTA)}</p></section>`;
  };
}

// @ts-check
// Keyboard of a tab list: roving tab stop, and the left/right arrows move to the previous or
// next tab, wrapping around at both ends, focusing and activating it.

/**
 * Marks `wybrana` as the only selected tab of `lista` and the only one in the tab order.
 * @param {HTMLElement} lista element with role "tablist"
 * @param {HTMLElement} wybrana
 */
export function zaznaczZakladke(lista, wybrana) {
  for (const z of lista.querySelectorAll('[role="tab"]')) {
    const tak = z === wybrana;
    z.setAttribute('aria-selected', String(tak));
    z.setAttribute('tabindex', tak ? '0' : '-1');
  }
}

/**
 * Handles the arrow keys on the tabs of `lista`; `aktywuj` is called with the tab moved to.
 * @param {import('./ekran.js').Ekran} ekran
 * @param {HTMLElement} lista
 * @param {(zakladka: HTMLElement) => void} aktywuj
 */
export function klawiaturaZakladek(ekran, lista, aktywuj) {
  ekran.nasluchuj(lista, 'keydown', (/** @type {KeyboardEvent} */ e) => {
    if (e.key !== 'ArrowRight' && e.key !== 'ArrowLeft') return;
    const zakladki = /** @type {HTMLElement[]} */ ([...lista.querySelectorAll('[role="tab"]')]);
    const biezaca = zakladki.indexOf(/** @type {HTMLElement} */ (e.target));
    if (biezaca < 0) return;
    e.preventDefault();
    const krok = e.key === 'ArrowRight' ? 1 : -1;
    const cel = zakladki[(biezaca + krok + zakladki.length) % zakladki.length];
    cel.focus();
    aktywuj(cel);
  });
}

// @ts-check
// The edge toolbox's page: a card with two large buttons (the cursor helper, the main window)
// and a close button. It renders once; a click only sends its command and the toolbox stays.

import { mostPomocniczy, obszarPrzeciagania, utworzElement } from './element.js';
import { tekstyPrzybornika as T } from './teksty-pomocnicze.js';

/**
 * @param {HTMLElement} korzen
 * @param {import('./element.js').MostPomocniczy} [most]
 */
export function uruchomPrzybornik(korzen, most = mostPomocniczy) {
  const karta = utworzElement(
    'nav',
    { class: 'axo-przybornik', 'data-testid': 'przybornik', 'aria-label': 'Kelvra Axo' },
    utworzElement('button', { type: 'button', class: 'axo-tytul__przycisk', 'aria-label': T.schowaj, title: T.schowaj, 'data-polecenie': 'zamknij_okno_pomocnicze' }, '×'),
    ...T.pozycje.map((p) =>
      utworzElement(
        'button',
        { type: 'button', class: 'axo-przybornik__akcja', 'data-testid': `przybornik-${p.klucz}`, title: p.opis, 'aria-label': p.opis, 'data-polecenie': p.polecenie },
        p.etykieta,
      ),
    ),
  );
  karta.addEventListener('click', (e) => {
    const przycisk = /** @type {HTMLElement} */ (e.target).closest?.('[data-polecenie]');
    if (!przycisk) return;
    const polecenie = /** @type {HTMLElement} */ (przycisk).dataset.polecenie ?? '';
    const argumenty = polecenie === 'zamknij_okno_pomocnicze' ? { etykieta: 'przybornik' } : {};
    most.wywolaj(polecenie, argumenty).catch(() => {});
  });
  obszarPrzeciagania(karta);
  korzen.replaceChildren(karta);
}

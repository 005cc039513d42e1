// @ts-check
// The More screen: the modules that do not fit the narrow bottom navigation,
// as one list of buttons that navigate to them.

import { teksty } from './teksty.js';
import { zabezpiecz, ikona } from './znaczniki.js';

/** Entries in menu order: screen, sub-path, icon. Names and descriptions come from the dictionary. */
export const POZYCJE_WIECEJ = Object.freeze([
  { ekran: 'wiadomosci', podsciezka: '', ikona: 'wiadomosc', opis: 'wiadomosci' },
  { ekran: 'pamiec', podsciezka: '', ikona: 'pamiec', opis: 'pamiec' },
  { ekran: 'dziennik', podsciezka: '', ikona: 'dziennik', opis: 'dziennik' },
  { ekran: 'historia', podsciezka: '', ikona: 'rozmowa', opis: 'historia' },
  { ekran: 'ustawienia', podsciezka: 'dostepy', ikona: 'klodka', opis: 'dostepy' },
  { ekran: 'ustawienia', podsciezka: '', ikona: 'ustawienia', opis: 'ustawienia' },
  { ekran: 'aplikacje', podsciezka: '', ikona: 'start', opis: 'aplikacje' },
]);

/** @param {{ ekran: string, podsciezka: string }} p */
function nazwaPozycji(p) {
  if (p.ekran === 'ustawienia' && p.podsciezka === 'dostepy') return teksty.ustawienia.grupy.dostepy.nazwa;
  return teksty.nawigacja[/** @type {keyof typeof teksty.nawigacja} */ (p.ekran)];
}

/** @param {import('./ekran.js').Ekran} ekran */
export function montujWiecej(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.wiecej;
  const wiersze = POZYCJE_WIECEJ.map(
    (p, i) =>
      '<li>' +
      `<button type="button" class="axo-wiersz axo-wiecej__wiersz" data-akcja="idz" data-indeks="${i}">` +
      `<span class="axo-kafel">${ikona(p.ikona)}</span>` +
      '<span class="axo-wiecej__opis">' +
      `<span class="axo-wiecej__nazwa">${zabezpiecz(nazwaPozycji(p))}</span>` +
      `<span class="axo-wiecej__tekst">${zabezpiecz(t[/** @type {keyof typeof t} */ (p.opis)])}</span>` +
      `</span>${ikona('strzalka', true)}</button></li>`,
  ).join('');
  slot.innerHTML =
    '<section class="axo-wiecej">' +
    `<header class="axo-ekran__naglowek"><h2 class="axo-ekran__tytul">${zabezpiecz(t.tytul)}</h2></header>` +
    `<div class="axo-karta axo-wiecej__karta"><ul class="axo-lista">${wiersze}</ul></div></section>`;
  ekran.akcje(slot, {
    idz: (el) => {
      const p = POZYCJE_WIECEJ[Number(el.dataset.indeks)];
      if (p) sterownik.idz(p.ekran, p.podsciezka);
    },
  });
}

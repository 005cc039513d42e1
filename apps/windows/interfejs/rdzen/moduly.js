// @ts-check
// The window's modules: one row per screen (its group in the navigation, its
// route, icon and mount function, and whether the Now panel stands beside it),
// and how a URL fragment names one of them.

import { teksty } from '../widoki/teksty.js';
import { montujRozmowe } from '../widoki/rozmowa.js';
import { montujHistorie } from '../widoki/historia.js';
import { montujKontekst } from '../widoki/kontekst.js';
import { montujUstawienia } from '../widoki/ustawienia.js';
import { montujAplikacje } from '../widoki/aplikacje.js';
import { montujWiecej } from '../widoki/wiecej.js';
import { montujDziennik } from '../widoki/dziennik.js';
import { montujDecyzje } from '../widoki/decyzje.js';
import { montujPamiec } from '../widoki/pamiec.js';
import { montujWiadomosci } from '../widoki/wiadomosci.js';

/** @typedef {import('../widoki/ekran.js').MontowanieEkranu} MontowanieEkranu */

/**
 * @typedef {{ grupa: 'glowne' | 'dodatkowe', ekran: string, nazwa: string, ikona: string, montuj: MontowanieEkranu, panel: boolean }} Modul
 */

/** @type {readonly Modul[]} */
export const MODULY = Object.freeze([
  { grupa: 'glowne', ekran: 'rozmowa', ikona: 'rozmowa', montuj: montujRozmowe, panel: true },
  { grupa: 'glowne', ekran: 'kontekst', ikona: 'kontekst', montuj: montujKontekst, panel: false },
  { grupa: 'glowne', ekran: 'decyzje', ikona: 'decyzja', montuj: montujDecyzje, panel: false },
  { grupa: 'glowne', ekran: 'wiadomosci', ikona: 'wiadomosc', montuj: montujWiadomosci, panel: false },
  { grupa: 'glowne', ekran: 'pamiec', ikona: 'pamiec', montuj: montujPamiec, panel: false },
  { grupa: 'glowne', ekran: 'dziennik', ikona: 'dziennik', montuj: montujDziennik, panel: false },
  { grupa: 'dodatkowe', ekran: 'historia', ikona: 'rozmowa', montuj: montujHistorie, panel: false },
  { grupa: 'dodatkowe', ekran: 'aplikacje', ikona: 'start', montuj: montujAplikacje, panel: false },
  { grupa: 'dodatkowe', ekran: 'ustawienia', ikona: 'ustawienia', montuj: montujUstawienia, panel: false },
  { grupa: 'dodatkowe', ekran: 'wiecej', ikona: 'wiecej', montuj: montujWiecej, panel: false },
].map((m) => Object.freeze({ ...m, grupa: /** @type {'glowne' | 'dodatkowe'} */ (m.grupa), nazwa: teksty.nawigacja[m.ekran] })));

const MODUL_DOMYSLNY = 'rozmowa';

/**
 * Parses a URL fragment into a route: a leading "#" and one "/" after it go,
 * everything from the first "?" is cut, the first part names the module.
 * @param {string} fragment
 * @returns {{ ekran: string, podsciezka: string }}
 */
export function przetworzFragment(fragment) {
  let f = String(fragment ?? '');
  if (f.startsWith('#')) f = f.slice(1);
  if (f.startsWith('/')) f = f.slice(1);
  const pytajnik = f.indexOf('?');
  if (pytajnik >= 0) f = f.slice(0, pytajnik);
  const czesci = f.split('/');
  const pierwsza = czesci.shift() ?? '';
  const znany = MODULY.some((m) => m.ekran === pierwsza);
  return { ekran: znany ? pierwsza : MODUL_DOMYSLNY, podsciezka: czesci.join('/') };
}

/**
 * The module of that name (the default module for an unknown one).
 * @param {string} ekran
 */
export function modul(ekran) {
  return MODULY.find((m) => m.ekran === ekran) ?? MODULY[0];
}

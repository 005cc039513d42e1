// @ts-check
// The dictionary of every text the interface shows, with the Polish typography rule applied
// once at load, plus placeholder filling and plural forms.

import { aplikacja, ogolne, nawigacja, polaczenie, parowanie, walidacja } from './teksty/ogolne.js';
import { bledy } from './teksty/bledy.js';
import { rozmowa, teraz, historia } from './teksty/rozmowa.js';
import { decyzje, kontekst, wiadomosci, pamiec, dziennik, aplikacje, wiecej } from './teksty/moduly.js';
import { ustawienia } from './teksty/ustawienia.js';

const TWARDA = '\u00a0';

// A one-letter word at the start, after white space, "(", "„" or an em dash keeps the next word.
const JEDNOLITEROWE = /(^|[\s(„—])([aiouwzAIOUWZ]) /g;
// A number stays with the word or percent sign that follows it.
const LICZBA_I_JEDNOSTKA = /(\d) (?=[\p{L}%])/gu;
const PRZED_PAUZA = / —/g;

/**
 * Binds one-letter words and numbers to what follows them with non-breaking spaces, and keeps
 * an em dash off the start of a line.
 * @param {string} tekst
 * @returns {string}
 */
export function twardeSpacje(tekst) {
  let wynik = String(tekst);
  // Two passes: a match consumes the space after a letter, so a one-letter word right after
  // another one is only seen by the second pass.
  for (let i = 0; i < 2; i++) wynik = wynik.replace(JEDNOLITEROWE, `$1$2${TWARDA}`);
  return wynik.replace(LICZBA_I_JEDNOSTKA, `$1${TWARDA}`).replace(PRZED_PAUZA, `${TWARDA}—`);
}

/**
 * Fills `{name}` placeholders from `wartosci`; a placeholder without a value stays as it is.
 * @param {string} tekst
 * @param {Record<string, unknown>} [wartosci]
 * @returns {string}
 */
export function wstaw(tekst, wartosci = {}) {
  const wynik = String(tekst).replace(/\{([A-Za-z0-9_]+)\}/g, (calosc, nazwa) =>
    wartosci && Object.hasOwn(wartosci, nazwa) && wartosci[nazwa] !== undefined ? String(wartosci[nazwa]) : calosc,
  );
  return twardeSpacje(wynik);
}

/**
 * Picks the Polish plural form: [one, two-to-four, many].
 * @param {number} liczba
 * @param {readonly string[]} formy
 * @returns {string}
 */
export function odmiana(liczba, formy) {
  const a = Math.abs(Number(liczba));
  if (a === 1) return formy[0];
  const d = a % 10;
  const s = a % 100;
  if (d >= 2 && d <= 4 && !(s >= 12 && s <= 14)) return formy[1];
  return formy[2];
}

/**
 * The number, one ordinary space and its plural form ("3 wiadomości").
 * @param {number} liczba
 * @param {readonly string[]} formy
 * @returns {string}
 */
export function liczbaZSlowem(liczba, formy) {
  return `${liczba} ${odmiana(liczba, formy)}`;
}

/**
 * Applies the typography rule to every string at any depth and freezes the result.
 * @template T
 * @param {T} wartosc
 * @returns {T}
 */
function przetworz(wartosc) {
  if (typeof wartosc === 'string') return /** @type {T} */ (/** @type {unknown} */ (twardeSpacje(wartosc)));
  if (Array.isArray(wartosc)) return /** @type {T} */ (/** @type {unknown} */ (Object.freeze(wartosc.map(przetworz))));
  if (wartosc && typeof wartosc === 'object') {
    /** @type {Record<string, unknown>} */
    const wynik = {};
    for (const [klucz, w] of Object.entries(wartosc)) wynik[klucz] = przetworz(w);
    return /** @type {T} */ (/** @type {unknown} */ (Object.freeze(wynik)));
  }
  return wartosc;
}

const SEKCJE = {
  aplikacja,
  ogolne,
  nawigacja,
  polaczenie,
  parowanie,
  walidacja,
  bledy,
  rozmowa,
  teraz,
  historia,
  decyzje,
  kontekst,
  wiadomosci,
  pamiec,
  dziennik,
  aplikacje,
  wiecej,
  ustawienia,
};

/** @type {Record<string, unknown>} the sections already read, with the rule applied */
const przetworzone = {};

/**
 * The dictionary. A section gets the typography rule at its first reading, not when the module
 * loads: the whole dictionary took about 8 ms of every start, which reads only the sections of
 * its first screen. Each section is made once and frozen, as is the dictionary.
 * @type {Readonly<typeof SEKCJE>}
 */
export const teksty = /** @type {any} */ (
  Object.freeze(
    Object.defineProperties(
      {},
      Object.fromEntries(
        Object.entries(SEKCJE).map(([nazwa, sekcja]) => [
          nazwa,
          { enumerable: true, get: () => (przetworzone[nazwa] ??= przetworz(sekcja)) },
        ]),
      ),
    ),
  )
);

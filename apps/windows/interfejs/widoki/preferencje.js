// @ts-check
// The three appearance preferences (theme, text size, reduced motion), kept in local storage.
// Storage may be missing or throw: reads then give the defaults, writes are skipped, and the
// visible effect is applied all the same.

export const KLUCZ_MOTYWU = 'axo-motyw';
export const KLUCZ_TEKSTU = 'axo-tekst';
export const KLUCZ_RUCHU = 'axo-ruch';

const MOTYWY = ['light', 'dark', 'system'];

/** @returns {Storage | null} */
function magazyn() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** @param {string} klucz @returns {string | null} */
function odczytaj(klucz) {
  try {
    return magazyn()?.getItem(klucz) ?? null;
  } catch {
    return null;
  }
}

/** @param {string} klucz @param {string} wartosc */
function zapisz(klucz, wartosc) {
  try {
    magazyn()?.setItem(klucz, wartosc);
  } catch {
    // Storage full, disabled or blocked: the choice holds until the window is reloaded.
  }
}

/** @returns {HTMLElement | null} */
function korzen() {
  return globalThis.document?.documentElement ?? null;
}

/** @param {string} zapytanie @returns {boolean} */
function mediaPasuje(zapytanie) {
  try {
    return Boolean(globalThis.matchMedia?.(zapytanie).matches);
  } catch {
    return false;
  }
}

/** @returns {'light' | 'dark' | 'system'} */
export function wczytajMotyw() {
  const zapisany = odczytaj(KLUCZ_MOTYWU);
  return MOTYWY.includes(zapisany) ? /** @type {'light' | 'dark' | 'system'} */ (zapisany) : 'dark';
}

/**
 * "system" follows the system's light preference, else dark; anything unknown is dark.
 * @param {string} wybor
 * @returns {'light' | 'dark'}
 */
export function rozwiazMotyw(wybor) {
  if (wybor === 'light') return 'light';
  if (wybor === 'system' && mediaPasuje('(prefers-color-scheme: light)')) return 'light';
  return 'dark';
}

/**
 * Applies a theme choice, stores the choice itself and returns the resolved theme.
 * @param {string} wybor
 * @returns {'light' | 'dark'}
 */
export function ustawMotyw(wybor) {
  const poprawny = MOTYWY.includes(wybor) ? wybor : 'dark';
  const wynik = rozwiazMotyw(poprawny);
  korzen()?.setAttribute('data-theme', wynik);
  zapisz(KLUCZ_MOTYWU, poprawny);
  return wynik;
}

/**
 * Switches between light and dark by what is shown now, storing the explicit choice.
 * @returns {'light' | 'dark'}
 */
export function przelaczMotyw() {
  const biezacy = korzen()?.getAttribute('data-theme');
  return ustawMotyw(biezacy === 'dark' ? 'light' : 'dark');
}

/** @returns {number} a whole percent from 100 to 200 */
export function wczytajRozmiarTekstu() {
  const zapisany = odczytaj(KLUCZ_TEKSTU);
  if (zapisany === null || !/^\s*\d+(\.\d+)?\s*$/.test(zapisany)) return 100;
  const liczba = Number(zapisany);
  return liczba >= 100 && liczba <= 200 ? Math.round(liczba) : 100;
}

/**
 * Rounds and clamps the percent to 100..200, scales the interface and stores it.
 * @param {number} procent
 * @returns {number} the percent applied
 */
export function ustawRozmiarTekstu(procent) {
  const liczba = Number(procent);
  const wynik = Number.isFinite(liczba) ? Math.min(200, Math.max(100, Math.round(liczba))) : 100;
  korzen()?.style.setProperty('--app-skala', String(wynik / 100));
  zapisz(KLUCZ_TEKSTU, String(wynik));
  return wynik;
}

/** @returns {boolean} */
export function wczytajOgraniczenieRuchu() {
  return odczytaj(KLUCZ_RUCHU) === '1';
}

/** @param {boolean} wlaczone */
export function ustawOgraniczenieRuchu(wlaczone) {
  const el = korzen();
  if (wlaczone) el?.setAttribute('data-ruch-ograniczony', '');
  else el?.removeAttribute('data-ruch-ograniczony');
  zapisz(KLUCZ_RUCHU, wlaczone ? '1' : '0');
}

/** Applies the stored theme, text size and motion flag, in this order. */
export function zastosujPreferencje() {
  ustawMotyw(wczytajMotyw());
  ustawRozmiarTekstu(wczytajRozmiarTekstu());
  ustawOgraniczenieRuchu(wczytajOgraniczenieRuchu());
}

/** @returns {boolean} true when the user or the system asks for reduced motion */
export function ruchOgraniczony() {
  if (korzen()?.hasAttribute('data-ruch-ograniczony')) return true;
  return mediaPasuje('(prefers-reduced-motion: reduce)');
}

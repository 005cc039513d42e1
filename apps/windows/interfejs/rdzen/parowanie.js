// @ts-check
// The pairing screen and the identity lifecycle around it: pairing with a
// one-time code, forgetting the device, and the return to pairing when the
// core revokes or no longer knows the device.

import { teksty } from '../widoki/teksty.js';
import { zabezpiecz, ikona, blokBledu, szczegoly } from '../widoki/znaczniki.js';
import { walidacjaFormularza, sprawdzWymagane, sprawdzDlugosc } from '../widoki/walidacja.js';
import { komunikatBledu } from './klient.js';
import { KLUCZE_URZADZENIA } from './tozsamosc.js';
import { belkaTytulowa, podepnijMotyw } from './rama.js';

/** @typedef {import('./sterownik.js').SterownikAplikacji} SterownikAplikacji */

export const DLUGOSC_KODU = 10;
export const POLE_KODU_MAKS = 14;
export const NAZWA_MIN = 2;
export const NAZWA_MAKS = 60;

/** Key store names reported by the shell's `konfiguracja`. */
export const MENEDZER_POSWIADCZEN = 'menedzer-poswiadczen';

// Texts of this screen that belong to the desktop client rather than to the
// shared dictionary; shown as written. Two of them name where the key lives,
// so they follow the key store the shell reports.
const PULPIT = Object.freeze({
  naglowek: 'Połącz ten komputer z',
  nazwaOpis: 'Pod tą nazwą komputer pojawi się na liście urządzeń.',
  zakres: 'Na komputerze dostępne są rozmowa, pamięć, kontekst, wiadomości, decyzje, autonomia i zarządzanie dostępami.',
});

const TEKSTY_MAGAZYNU = Object.freeze({
  [MENEDZER_POSWIADCZEN]: Object.freeze({
    tekst:
      'Ten komputer otrzyma własny klucz zabezpieczeń zapisany w Menedżerze poświadczeń Windows. Klucz zostaje na tym urządzeniu i nie trafia na serwer.',
    szczegoly:
      'Klucz podpisu Ed25519 w Menedżerze poświadczeń Windows tego konta (poświadczenie „Kelvra Axo/urzadzenie”). Serwer zapisuje tylko klucz publiczny, po sprawdzeniu jednorazowego kodu parowania.',
  }),
  // Any other store is the system's secret service (Linux).
  inny: Object.freeze({
    tekst:
      'Ten komputer otrzyma własny klucz zabezpieczeń zapisany w usłudze sekretów systemu. Klucz zostaje na tym urządzeniu i nie trafia na serwer.',
    szczegoly:
      'Klucz podpisu Ed25519 w usłudze sekretów systemu dla tego konta (wpis „Kelvra Axo/urzadzenie”). Serwer zapisuje tylko klucz publiczny, po sprawdzeniu jednorazowego kodu parowania.',
  }),
});

/**
 * The two texts that name where the device key is kept.
 * @param {string | undefined} ochronaKlucza
 */
export function tekstyMagazynu(ochronaKlucza) {
  return ochronaKlucza === MENEDZER_POSWIADCZEN || !ochronaKlucza
    ? TEKSTY_MAGAZYNU[MENEDZER_POSWIADCZEN]
    : TEKSTY_MAGAZYNU.inny;
}

/**
 * What the code field keeps while typing: capitals, A–Z, 0–9 and "-".
 * @param {string} tekst
 */
export function oczyscPoleKodu(tekst) {
  return String(tekst).toUpperCase().replace(/[^A-Z0-9-]/g, '');
}

/**
 * The code as registered: without white space and "-", in capitals.
 * @param {string} tekst
 */
export function normalizujKod(tekst) {
  return String(tekst).replace(/[\s-]/g, '').toUpperCase();
}

/**
 * Validator of the pairing code.
 * @param {string} tekst
 * @returns {string | undefined}
 */
export function sprawdzKodParowania(tekst) {
  const kod = normalizujKod(tekst);
  if (/[^A-Z0-9]/.test(kod)) return teksty.walidacja.kodParowaniaZnaki;
  if (kod.length !== DLUGOSC_KODU) return teksty.walidacja.kodParowaniaDlugosc;
  return undefined;
}

/**
 * A failed step in the shell. The pairing fallback texts stand for it, except that the shell's
 * own text (a locked or missing secret store, say) replaces the fallback description: advice
 * to get a new code would be wrong there.
 */
class BladKroku extends Error {
  /** @param {unknown} [przyczyna] */
  constructor(przyczyna) {
    super(przyczyna instanceof Error ? przyczyna.message : typeof przyczyna === 'string' ? przyczyna : '');
    this.name = 'BladKroku';
  }
}

/**
 * An alert block with a title only (no description, no retry).
 * @param {string} tytul
 */
function komunikatNaGorze(tytul) {
  return blokBledu(tytul);
}

/**
 * Shows the pairing screen, optionally with a message saying why.
 * @param {SterownikAplikacji} sterownik
 * @param {string} [komunikat]
 */
export function pokazParowanie(sterownik, komunikat) {
  sterownik.zatrzymajPolaczenie();
  sterownik.rama.odmontujBiezacy();
  const korzen = /** @type {HTMLElement} */ (sterownik.korzen);
  korzen.textContent = '';
  const p = teksty.parowanie;
  const magazyn = tekstyMagazynu(sterownik.ochronaKlucza);

  korzen.innerHTML =
    '<div class="app-okno app-okno--parowanie">' +
    belkaTytulowa(false) +
    '<main class="app-parowanie" id="ekran-korzen"><div class="app-parowanie__kolumna">' +
    (komunikat ? `<div class="app-parowanie__komunikat">${komunikatNaGorze(komunikat)}</div>` : '') +
    `<p class="axo-nadtytul">${zabezpiecz(p.nadtytul)}</p>` +
    `<h1 class="app-parowanie__tytul">${zabezpiecz(PULPIT.naglowek)}\u00a0<span class="app-parowanie__marka">` +
    `${zabezpiecz(teksty.aplikacja.nazwa)}</span></h1>` +
    '<section class="axo-karta app-parowanie__karta">' +
    `<h2 class="app-parowanie__karta-tytul">${ikona('klodka', true)}<span>${zabezpiecz(p.bezpieczenstwoTytul)}</span></h2>` +
    `<p>${zabezpiecz(magazyn.tekst)}</p>${szczegoly(magazyn.szczegoly)}</section>` +
    '<form id="formularz-parowania" class="app-parowanie__formularz" novalidate>' +
    '<div class="axo-pole">' +
    `<label class="axo-pole__etykieta" for="kod">${zabezpiecz(p.kod)}</label>` +
    `<input class="axo-pole__wejscie axo-mono" id="kod" name="kod" type="text" autocomplete="off" autocapitalize="characters"` +
    ` spellcheck="false" maxlength="${POLE_KODU_MAKS}" required placeholder="${zabezpiecz(p.kodPodpowiedz)}"` +
    ' aria-describedby="kod-opis">' +
    `<p class="axo-pole__komunikat" id="kod-opis">${zabezpiecz(p.kodOpis)}</p></div>` +
    '<div class="axo-pole">' +
    `<label class="axo-pole__etykieta" for="nazwa">${zabezpiecz(p.nazwa)}</label>` +
    `<input class="axo-pole__wejscie" id="nazwa" name="nazwa" type="text" autocomplete="off" maxlength="${NAZWA_MAKS}"` +
    ` required value="${zabezpiecz(p.nazwaDomyslna)}" aria-describedby="nazwa-opis">` +
    `<p class="axo-pole__komunikat" id="nazwa-opis">${zabezpiecz(PULPIT.nazwaOpis)}</p></div>` +
    '<div id="blad-parowania" role="alert" aria-live="assertive"></div>' +
    '<button type="submit" id="przycisk-parowania" class="axo-przycisk axo-przycisk--glowny axo-przycisk--duzy">' +
    `${zabezpiecz(p.sparuj)}</button></form>` +
    '<section class="axo-karta app-parowanie__karta">' +
    `<h2 class="app-parowanie__karta-tytul">${ikona('tarcza', true)}<span>${zabezpiecz(p.pomocTytul)}</span></h2>` +
    `<p>${zabezpiecz(p.pomocTekst)}</p><p>${zabezpiecz(PULPIT.zakres)}</p>${szczegoly(p.pomocSzczegoly)}</section>` +
    '</div></main></div>';
  podepnijMotyw(korzen);
  korzen.ownerDocument.title = teksty.aplikacja.nazwa;

  const formularz = /** @type {HTMLFormElement} */ (korzen.querySelector('#formularz-parowania'));
  const poleKodu = /** @type {HTMLInputElement} */ (formularz.querySelector('#kod'));
  const poleNazwy = /** @type {HTMLInputElement} */ (formularz.querySelector('#nazwa'));
  const bladEl = /** @type {HTMLElement} */ (formularz.querySelector('#blad-parowania'));
  const przycisk = /** @type {HTMLButtonElement} */ (formularz.querySelector('#przycisk-parowania'));

  // Keeps only what a code may hold, at once, with the caret where it was.
  poleKodu.addEventListener('input', () => {
    const tekst = poleKodu.value;
    const czysty = oczyscPoleKodu(tekst).slice(0, POLE_KODU_MAKS);
    if (czysty === tekst) return;
    const kursor = poleKodu.selectionStart ?? tekst.length;
    const nowyKursor = Math.min(oczyscPoleKodu(tekst.slice(0, kursor)).length, czysty.length);
    poleKodu.value = czysty;
    try {
      poleKodu.setSelectionRange(nowyKursor, nowyKursor);
    } catch {
      // a field that is not focused may refuse a selection
    }
  });

  const walidacja = walidacjaFormularza(formularz, {
    kod: [sprawdzWymagane, sprawdzKodParowania],
    nazwa: [sprawdzWymagane, sprawdzDlugosc(NAZWA_MIN, NAZWA_MAKS)],
  });

  formularz.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (przycisk.disabled) return;
    bladEl.textContent = '';
    if (!walidacja.sprawdzWszystko()) return;
    const kod = normalizujKod(poleKodu.value);
    przycisk.disabled = true;
    przycisk.classList.add('axo-przycisk--laduje');
    przycisk.setAttribute('aria-busy', 'true');
    try {
      await sterownik.sparuj(kod, poleNazwy.value.trim());
    } catch (blad) {
      if (!formularz.isConnected) return;
      przycisk.disabled = false;
      przycisk.classList.remove('axo-przycisk--laduje');
      przycisk.removeAttribute('aria-busy');
      const k =
        blad instanceof BladKroku && blad.message
          ? { tytul: p.blad.tytul, opis: blad.message, szczegoly: undefined }
          : komunikatBledu(blad, { tytul: p.blad.tytul, opis: p.blad.opis });
      bladEl.innerHTML = blokBledu(k.tytul, k.opis, null, szczegoly(k.szczegoly));
      poleKodu.focus();
    }
  });

  poleKodu.focus();
}

/**
 * Pairs this device: reuses the key of an unfinished pairing or has the shell
 * create one, registers it with the code, stores the result and logs in.
 * @param {SterownikAplikacji} sterownik
 * @param {string} kod
 * @param {string} nazwa
 */
export async function sparuj(sterownik, kod, nazwa) {
  const magazyn = sterownik.magazyn;
  let rekord;
  try {
    rekord = await magazyn.wczytaj();
  } catch {
    rekord = null;
  }
  if (!rekord) {
    let kluczPubliczny;
    try {
      kluczPubliczny = await magazyn.utworzKlucz();
    } catch (blad) {
      throw new BladKroku(blad);
    }
    rekord = { klucze: KLUCZE_URZADZENIA, kluczPubliczny: String(kluczPubliczny), utworzono: new Date().toISOString() };
    try {
      await magazyn.zapisz(rekord);
    } catch {
      throw new BladKroku();
    }
  }
  const klucze = rekord.klucze ?? KLUCZE_URZADZENIA;
  const odp = await sterownik.klient.zarejestruj(normalizujKod(kod), nazwa, rekord.kluczPubliczny, klucze.prywatny);
  const sparowany = { ...rekord, klucze, deviceId: odp?.deviceId, nazwa, poziom: odp?.level };
  try {
    await magazyn.zapisz(sparowany);
  } catch {
    throw new BladKroku();
  }
  sterownik.zalogujZ(sparowany);
}

/**
 * Forgets the device after the user confirmed it in the settings.
 * @param {SterownikAplikacji} sterownik
 */
export async function zapomnijUrzadzenie(sterownik) {
  try {
    await sterownik.magazyn.usun();
  } catch {
    // a refused or failed deletion leaves the record for the next start
  }
  sterownik.tozsamosc = null;
  sterownik.klient.ustawTozsamosc(null);
  sterownik.wyczyscDaneSesji();
  sterownik.pokazParowanie(teksty.parowanie.poZapomnieniu);
}

/**
 * The event stream rejected the device: back to pairing with the reason.
 * @param {SterownikAplikacji} sterownik
 * @param {any} blad
 */
export function obsluzOdwolanie(sterownik, blad) {
  const tekst = blad && blad.kod === 'E_DEVICE_REVOKED' ? teksty.parowanie.poOdwolaniu : teksty.parowanie.nieznane;
  sterownik.pokazParowanie(tekst);
  Promise.resolve()
    .then(() => sterownik.magazyn.usun())
    .catch(() => {});
  sterownik.tozsamosc = null;
}

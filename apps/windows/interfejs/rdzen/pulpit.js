// @ts-check
// The desktop layer of the main window: it adapts the web client to the shell
// (configuration, requests through the shell's HTTP facility, clock offset,
// log lines, system notifications, navigation requests, the window's own
// controls in every title bar) and owns the order in which everything starts.

import * as mostPowloki from './most.js';
import { KlientRdzeniaWindows } from './klient.js';
import { obliczPrzesuniecie, wstrzymajPodpisy } from './podpis.js';
import { adresKanalu } from './kanal.js';
import { SterownikAplikacji } from './sterownik.js';
import { MagazynTozsamosciPowloki } from './tozsamosc.js';
import { pokazWynikPobrania } from './pobieranie.js';
import { zastosujPreferencje } from '../widoki/preferencje.js';
import { zdefiniujIkone } from '../widoki/znaczniki.js';
import { oznaczFaze } from './fazy-startu.js';
import { czekajNaCzcionki } from './czcionki.js';

export const SYNCHRONIZACJA_ZEGARA_MS = 600_000;
export const LIMIT_SYNCHRONIZACJI_MS = 5_000;

const TYTUL_ODPOWIEDZI = 'Kelvra Axo — odpowiedź gotowa';
const TRESC_ODPOWIEDZI_PUSTEJ = 'Asystent odpowiedział.';
const TYTUL_POWIADOMIENIA = 'Kelvra Axo';
const BLAD_STARTU = 'Nie udało się uruchomić Kelvra Axo: ';

/** Texts of the window controls: name, label and the 10 × 10 line glyph. */
const PRZYCISKI_OKNA = Object.freeze([
  { nazwa: 'minimalizuj', etykieta: 'Minimalizuj', glif: '<path d="M0 5H10"/>' },
  { nazwa: 'maksymalizuj', etykieta: 'Maksymalizuj', glif: '<rect x="1.5" y="1.5" width="7" height="7"/>' },
  { nazwa: 'zamknij', etykieta: 'Zamknij do zasobnika', glif: '<path d="M1.5 1.5L8.5 8.5M8.5 1.5L1.5 8.5"/>' },
]);
const STEROWANIE_ARIA = 'Sterowanie oknem';

/**
 * @typedef {object} Most what the layer needs from the shell
 * @property {(komenda: string, argumenty?: Record<string, unknown>) => Promise<any>} wywolaj
 * @property {(zdarzenie: string, funkcja: (ladunek: any) => void) => (() => void) | Promise<() => void>} nasluchuj
 * @property {(url: string, opcje?: any) => Promise<Response>} pobierzPrzezPowloke
 * @property {() => any} minimalizuj
 * @property {() => any} przelaczMaksymalizacje
 * @property {() => any} zamknij
 * @property {(przycisk?: number) => any} zacznijPrzeciaganie
 */

/**
 * Cuts a text to at most `n` characters.
 * @param {unknown} tekst
 * @param {number} n
 */
const utnij = (tekst, n) => String(tekst ?? '').slice(0, n);

/** @param {unknown} blad */
function tekstBledu(blad) {
  if (blad && typeof blad === 'object' && 'message' in blad && /** @type {any} */ (blad).message) {
    return String(/** @type {any} */ (blad).message);
  }
  return String(blad);
}

/**
 * Runs a call of the shell whose failure does not matter.
 * @param {() => any} f
 */
function bezBledu(f) {
  try {
    Promise.resolve(f()).catch(() => {});
  } catch {
    // ignored
  }
}

/**
 * The text of the finished-answer notification: the last assistant bubble of
 * the open conversation with white space runs made single blanks.
 * @param {any} rozmowa
 */
export function trescOdpowiedzi(rozmowa) {
  const dymki = Array.isArray(rozmowa?.dymki) ? rozmowa.dymki : [];
  let tekst = '';
  for (let i = dymki.length - 1; i >= 0; i--) {
    if (dymki[i]?.rola === 'assistant') {
      tekst = String(dymki[i].tekst ?? '');
      break;
    }
  }
  const wynik = utnij(tekst.replace(/\s+/g, ' ').trim(), 200);
  return wynik === '' ? TRESC_ODPOWIEDZI_PUSTEJ : wynik;
}

/**
 * The window controls group appended to a title bar.
 * @param {Document} doc
 * @param {Most} most
 */
function zbudujSterowanie(doc, most) {
  const grupa = doc.createElement('div');
  grupa.className = 'okno-sterowanie';
  grupa.setAttribute('role', 'group');
  grupa.setAttribute('aria-label', STEROWANIE_ARIA);
  grupa.innerHTML = PRZYCISKI_OKNA.map(
    (p) =>
      `<button type="button" class="okno-sterowanie__przycisk okno-sterowanie__przycisk--${p.nazwa}"` +
      ` data-okno-akcja="${p.nazwa}" title="${p.etykieta}" aria-label="${p.etykieta}">` +
      `<svg viewBox="0 0 10 10" width="10" height="10" aria-hidden="true" focusable="false">${p.glif}</svg></button>`,
  ).join('');
  grupa.addEventListener('click', (e) => {
    const cel = /** @type {HTMLElement} */ (e.target).closest?.('[data-okno-akcja]');
    if (!cel) return;
    const akcja = /** @type {HTMLElement} */ (cel).dataset.oknoAkcja;
    if (akcja === 'minimalizuj') bezBledu(() => most.minimalizuj());
    else if (akcja === 'maksymalizuj') bezBledu(() => most.przelaczMaksymalizacje());
    else if (akcja === 'zamknij') bezBledu(() => most.zamknij());
  });
  return grupa;
}

/**
 * Gives every title bar in `korzen`, now and later, the window controls and
 * makes it the window's drag region.
 * @param {HTMLElement} korzen
 * @param {Most} most
 * @returns {() => void} stops watching
 */
export function podepnijSterowanieOkna(korzen, most) {
  const doc = korzen.ownerDocument;
  const wyposaz = () => {
    for (const belka of korzen.querySelectorAll('.app-belka:not([data-okno])')) {
      const el = /** @type {HTMLElement} */ (belka);
      el.setAttribute('data-okno', '1');
      el.setAttribute('data-okno-przeciaganie', '');
      el.addEventListener('mousedown', (e) => {
        if (e.button !== 0) return;
        const cel = /** @type {HTMLElement} */ (e.target);
        if (cel.closest?.('button, a, input, select, textarea, [role="button"]')) return;
        if (e.detail >= 2) bezBledu(() => most.przelaczMaksymalizacje());
        else bezBledu(() => most.zacznijPrzeciaganie(e.button));
      });
      el.appendChild(zbudujSterowanie(doc, most));
    }
  };
  wyposaz();
  const Obserwator = doc.defaultView?.MutationObserver ?? globalThis.MutationObserver;
  const obserwator = new Obserwator(wyposaz);
  obserwator.observe(korzen, { childList: true, subtree: true });
  return () => obserwator.disconnect();
}

/**
 * Starts the main window's interface.
 * @param {object} [opcje]
 * @param {Window & typeof globalThis} [opcje.okno]
 * @param {Most} [opcje.most]
 * @param {typeof SterownikAplikacji} [opcje.Sterownik]
 * @param {AbortSignal} [opcje.sygnal] ends the layer's timer, listeners and watching (the page's
 *   life when absent)
 * @returns {Promise<SterownikAplikacji | null>} the controller, or null when start-up failed
 */
export async function uruchomPulpit(opcje = {}) {
  const okno = opcje.okno ?? /** @type {Window & typeof globalThis} */ (globalThis.window);
  const most = opcje.most ?? /** @type {Most} */ (/** @type {unknown} */ (mostPowloki));
  const Sterownik = opcje.Sterownik ?? SterownikAplikacji;
  const sygnal = opcje.sygnal ?? new okno.AbortController().signal;
  /** @param {() => void} f runs when the layer ends */
  const naKoniec = (f) => sygnal.addEventListener('abort', f, { once: true });
  const doc = okno.document;
  const zapiszWDzienniku = (/** @type {string} */ wiersz) => bezBledu(() => most.wywolaj('zapisz_w_dzienniku', { wiersz }));
  const powiadom = (/** @type {string} */ tytul, /** @type {string} */ tresc) =>
    bezBledu(() => most.wywolaj('powiadom', { tytul, tresc }));

  const korzen = doc.getElementById('aplikacja');
  try {
    if (!korzen) throw new Error('Brak elementu #aplikacja');
    const czcionki = czekajNaCzcionki(doc).then(() => oznaczFaze('czcionki'));
    // The identity is read from the secret store while the configuration and the clock are
    // being settled; the controller's start then takes this read.
    const magazyn = new MagazynTozsamosciPowloki(most.wywolaj);
    magazyn.wczytajZawczasu();
    const konfiguracja = await most.wywolaj('konfiguracja');
    oznaczFaze('konfiguracja');
    const coreUrl = String(konfiguracja?.coreUrl ?? '');
    const ochronaKlucza = String(konfiguracja?.ochronaKlucza ?? '');
    doc.documentElement.setAttribute('data-platforma', 'windows');

    // The desktop transport: the shell's HTTP facility, with failures that
    // were not cancellations written to the log.
    /** @type {(url: string, opcje?: any) => Promise<Response>} */
    const transport = async (url, o) => {
      try {
        return await most.pobierzPrzezPowloke(url, o);
      } catch (blad) {
        if (!o?.signal?.aborted) zapiszWDzienniku(`http: ${utnij(tekstBledu(blad), 160)}`);
        throw blad;
      }
    };

    // Requests of the page for /api/ and /releases/ go to the core.
    const pierwotnyFetch = typeof okno.fetch === 'function' ? okno.fetch.bind(okno) : null;
    okno.fetch = /** @type {typeof fetch} */ (
      (wejscie, o) => {
        if (typeof wejscie === 'string' && (wejscie.startsWith('/api/') || wejscie.startsWith('/releases/'))) {
          return transport(coreUrl + wejscie, o);
        }
        if (!pierwotnyFetch) return Promise.reject(new TypeError('fetch niedostępny'));
        return pierwotnyFetch(wejscie, o);
      }
    );

    /** @param {() => void} [poUstaleniu] runs once the page's own offset is settled or the attempt failed */
    const synchronizuj = async (poUstaleniu = () => {}) => {
      const sterowanie = new AbortController();
      let czasomierz;
      const limit = new Promise((_, odrzuc) => {
        czasomierz = okno.setTimeout(() => {
          sterowanie.abort();
          odrzuc(new Error('limit czasu'));
        }, LIMIT_SYNCHRONIZACJI_MS);
      });
      try {
        const przed = Date.now();
        const odp = await Promise.race([
          most.pobierzPrzezPowloke(`${coreUrl}/api/zdrowie`, { method: 'GET', headers: {}, signal: sterowanie.signal }),
          limit,
        ]);
        const po = Date.now();
        const sekundy = obliczPrzesuniecie(odp?.headers?.get?.('Date'), przed, po);
        poUstaleniu();
        await most.wywolaj('ustaw_przesuniecie_zegara', { sekundy });
        if (sekundy !== 0) zapiszWDzienniku(`zegar: przesunięcie wobec rdzenia ${sekundy} s`);
      } catch {
        // the previous offset stays
      } finally {
        okno.clearTimeout(czasomierz);
        poUstaleniu();
      }
    };
    // The interface is built while the first alignment is on its way; every timestamped
    // signature waits until the page's offset is settled, so the first signed request already
    // carries it.
    const pierwszaSynchronizacja = synchronizuj(wstrzymajPodpisy()).then(() => {
      oznaczFaze('zegar');
      if (sygnal.aborted) return;
      const zegarSynchronizacji = okno.setInterval(() => void synchronizuj(), SYNCHRONIZACJA_ZEGARA_MS);
      naKoniec(() => okno.clearInterval(zegarSynchronizacji));
    });

    zastosujPreferencje();
    zdefiniujIkone(okno);

    const adresWs = adresKanalu(coreUrl);
    const klient = new KlientRdzeniaWindows(coreUrl, transport);
    const WebSocketOkna = okno.WebSocket;
    const skrzynki = konfiguracja?.skrzynkiPoczty;
    const skrzynkiPoczty = Array.isArray(skrzynki) ? skrzynki.filter((s) => typeof s === 'string' && s !== '') : [];
    const sterownik = new Sterownik(klient, magazyn, () => new WebSocketOkna(adresWs), { ochronaKlucza, skrzynkiPoczty });

    naKoniec(podepnijSterowanieOkna(korzen, most));

    sterownik.poZdarzeniu((zdarzenie) => {
      const typ = zdarzenie?.type;
      const ladunek = zdarzenie?.payload && typeof zdarzenie.payload === 'object' ? zdarzenie.payload : {};
      if (typ === 'stream.ready') {
        zapiszWDzienniku('strumień zdarzeń: gotowy');
      } else if (typ === 'chat.end') {
        zapiszWDzienniku(`odpowiedź: koniec (${ladunek.reason ?? ''})`);
        const wTle = doc.hidden || (typeof doc.hasFocus === 'function' && !doc.hasFocus());
        if (wTle) powiadom(TYTUL_ODPOWIEDZI, trescOdpowiedzi(sterownik.rozmowa));
      } else if (typ === 'notify.created') {
        const tytul = ladunek.title ? String(ladunek.title) : TYTUL_POWIADOMIENIA;
        const tresc = ladunek.body ? ladunek.body : ladunek.text ? ladunek.text : '';
        powiadom(tytul, utnij(tresc, 200));
      }
    }, sygnal);

    bezBledu(async () => {
      const odpisz = await most.nasluchuj('nawigacja', (ladunek) => {
        if (!sterownik.tozsamosc) return;
        const cel = typeof ladunek === 'string' ? ladunek : ladunek?.payload;
        if (cel === 'ustawienia') sterownik.idz('ustawienia', '');
        else if (cel === 'nowa-rozmowa') {
          sterownik.nowaRozmowa();
          sterownik.idz('rozmowa', '');
        }
      });
      if (sygnal.aborted) odpisz();
      else naKoniec(odpisz);
    });

    bezBledu(async () => {
      const odpisz = await most.nasluchuj('pobieranie', (ladunek) => pokazWynikPobrania(sterownik, ladunek));
      if (sygnal.aborted) odpisz();
      else naKoniec(odpisz);
    });

    okno.addEventListener(
      'error',
      (e) => {
        const wiadomosc = e?.message || (e?.error ? tekstBledu(e.error) : '');
        zapiszWDzienniku(`błąd JS: ${wiadomosc}`);
      },
      { signal: sygnal },
    );
    okno.addEventListener(
      'unhandledrejection',
      (e) => {
        zapiszWDzienniku(`odrzucenie: ${utnij(tekstBledu(e?.reason), 200)}`);
      },
      { signal: sygnal },
    );

    zapiszWDzienniku(`interfejs: start (rdzeń ${coreUrl}, klucz: ${ochronaKlucza})`);
    await czcionki;
    await sterownik.start(korzen);
    await pierwszaSynchronizacja;
    oznaczFaze('sterownik');
    return sterownik;
  } catch (blad) {
    const tekst = tekstBledu(blad);
    zapiszWDzienniku(`interfejs: błąd startu ${utnij(tekst, 200)}`);
    if (korzen) korzen.textContent = BLAD_STARTU + tekst;
    return null;
  }
}

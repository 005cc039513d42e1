// @ts-check
// The one object through which the main window talks to the core over HTTP:
// it signs every request, sends it through the transport it was given and
// turns every failure into a `BladRdzenia` with Polish texts ready to show.

import { teksty, wstaw } from '../widoki/teksty.js';
import { naglowkiPodpisu } from './podpis.js';
import { CzytnikSse } from './czytnik-sse.js';

/** Time limit of one request when the caller gives no cancel signal. */
export const LIMIT_CZASU_MS = 20_000;

/** Codes whose own message from the core is shown as the title. */
const KODY_Z_WIADOMOSCIA = new Set(['E_BAD_REQUEST', 'E_CONFLICT', 'E_NOT_FOUND']);

/**
 * @typedef {(url: string, opcje: RequestInit) => Promise<Response>} Fetcher
 * @typedef {{deviceId: string, prywatny: unknown}} TozsamoscKlienta
 * @typedef {{tytul: string, opis: string, szczegoly?: string}} KomunikatBledu
 * @typedef {{signal?: AbortSignal}} OpcjeZadania a caller signal that cancels the request
 */

/** @param {string} kod */
function wierszTabeli(kod) {
  const kody = /** @type {Record<string, {tytul: string, opis: string}>} */ (teksty.bledy.kody);
  // hasOwn: a code such as "constructor" from the core must not reach the prototype.
  return Object.hasOwn(kody, kod) ? kody[kod] : teksty.bledy.domyslny;
}

/** A failed core request, with the texts the views show for it. */
export class BladRdzenia extends Error {
  /**
   * @param {string} kod
   * @param {string|null|undefined} wiadomosc the core's own message, if any
   * @param {number} status
   */
  constructor(kod, wiadomosc, status) {
    const wiersz = wierszTabeli(kod);
    const maWiadomosc = typeof wiadomosc === 'string' && wiadomosc !== '';
    const tytul = maWiadomosc && KODY_Z_WIADOMOSCIA.has(kod) ? wiadomosc : wiersz.tytul;
    super(tytul);
    this.name = 'BladRdzenia';
    /** @type {string} */
    this.kod = kod;
    /** @type {number} */
    this.status = status;
    /** @type {string} */
    this.opis = wiersz.opis;
    /** @type {string} */
    this.szczegoly = maWiadomosc && wiadomosc !== tytul ? `${kod}: ${wiadomosc}` : wstaw(teksty.ogolne.kodBledu, { kod });
  }

  /** True exactly for a request that never reached the core. */
  get offline() {
    return this.kod === 'E_OFFLINE';
  }
}

/**
 * @param {unknown} blad
 * @returns {blad is {kod: string, opis: string, message: string, szczegoly?: string}}
 */
function toBladRdzenia(blad) {
  return (
    blad !== null &&
    typeof blad === 'object' &&
    typeof (/** @type {any} */ (blad).kod) === 'string' &&
    typeof (/** @type {any} */ (blad).opis) === 'string'
  );
}

/**
 * The displayed form of any failure. `zapas` serves failures that are not core
 * errors: a title (with the default description) or a {tytul, opis} record.
 * @param {unknown} blad
 * @param {string | {tytul: string, opis: string}} zapas
 * @returns {KomunikatBledu}
 */
export function komunikatBledu(blad, zapas) {
  const rezerwa = typeof zapas === 'string' ? { tytul: zapas, opis: teksty.bledy.domyslny.opis } : zapas;
  if (toBladRdzenia(blad)) {
    return { tytul: blad.message, opis: blad.opis, szczegoly: blad.szczegoly };
  }
  const wiadomosc = blad !== null && typeof blad === 'object' ? /** @type {any} */ (blad).message : undefined;
  if (typeof wiadomosc === 'string' && wiadomosc !== '') {
    return { tytul: rezerwa.tytul, opis: rezerwa.opis, szczegoly: wiadomosc };
  }
  return { tytul: rezerwa.tytul, opis: rezerwa.opis };
}

/**
 * @param {unknown} blad
 * @param {string | {tytul: string, opis: string}} zapas
 */
export function tytulBledu(blad, zapas) {
  return komunikatBledu(blad, zapas).tytul;
}

/**
 * Reads code and message of a failed response body.
 * @param {Response} odpowiedz
 * @param {boolean} tylkoGora only the top level counts (registration)
 */
async function bladZOdpowiedzi(odpowiedz, tylkoGora) {
  let kod = `HTTP_${odpowiedz.status}`;
  let wiadomosc;
  try {
    const dane = JSON.parse(await odpowiedz.text());
    const zrodlo = !tylkoGora && dane && typeof dane === 'object' && dane.payload !== null && dane.payload !== undefined ? dane.payload : dane;
    if (zrodlo && typeof zrodlo === 'object') {
      if (typeof zrodlo.code === 'string' && zrodlo.code !== '') kod = zrodlo.code;
      if (typeof zrodlo.message === 'string' && zrodlo.message !== '') wiadomosc = zrodlo.message;
    }
  } catch {
    // A body that is not JSON (or cannot be read) leaves the defaults.
  }
  return new BladRdzenia(kod, wiadomosc, odpowiedz.status);
}

/** @param {number} ms */
function sygnalCzasu(ms) {
  if (typeof AbortSignal.timeout === 'function') return AbortSignal.timeout(ms);
  const sterowanie = new AbortController();
  setTimeout(() => sterowanie.abort(new DOMException('Przekroczono czas oczekiwania.', 'TimeoutError')), ms);
  return sterowanie.signal;
}

/**
 * A status within 200–299 (read from the status itself, so a transport's own
 * response object needs no `ok`).
 * @param {Response} odpowiedz
 */
const udana = (odpowiedz) => odpowiedz.status >= 200 && odpowiedz.status <= 299;

/** @param {string|number} wartosc */
const zakoduj = (wartosc) => encodeURIComponent(String(wartosc));

export class KlientRdzenia {
  /**
   * @param {string} baza core address; paths are appended to it as they are
   * @param {Fetcher} fetcher transport
   * @param {number} [limitCzasuMs]
   */
  constructor(baza, fetcher, limitCzasuMs = LIMIT_CZASU_MS) {
    this.baza = baza;
    this.fetcher = fetcher;
    this.limitCzasuMs = limitCzasuMs;
    /** @type {TozsamoscKlienta|null} */
    this.tozsamosc = null;
  }

  /** @param {TozsamoscKlienta|null} tozsamosc */
  ustawTozsamosc(tozsamosc) {
    this.tozsamosc = tozsamosc ?? null;
  }

  /** Identity used to sign confirmation objects, or null. */
  tozsamoscDoPotwierdzen() {
    return this.tozsamosc;
  }

  /**
   * Sends one request. Without a caller signal the time limit applies; a
   * transport failure becomes `E_OFFLINE` unless the caller cancelled.
   * @param {string} metoda
   * @param {string} sciezka path with query
   * @param {string|undefined|null} cialo
   * @param {Record<string, string>} naglowki
   * @param {AbortSignal} [sygnal]
   * @returns {Promise<Response>}
   */
  wykonaj(metoda, sciezka, cialo, naglowki, sygnal) {
    return this.przeslij(metoda, sciezka, cialo, naglowki, sygnal, !sygnal);
  }

  /**
   * `wykonaj` with the time limit kept also beside a caller signal: the
   * request ends at whichever fires first, and only the caller's own signal
   * passes the transport's failure on unchanged.
   * @private
   * @param {string} metoda
   * @param {string} sciezka
   * @param {string|undefined|null} cialo
   * @param {Record<string, string>} naglowki
   * @param {AbortSignal|undefined} sygnal
   * @param {boolean} zLimitem
   * @returns {Promise<Response>}
   */
  async przeslij(metoda, sciezka, cialo, naglowki, sygnal, zLimitem) {
    let sygnalZadania = sygnal;
    if (zLimitem) {
      const czas = sygnalCzasu(this.limitCzasuMs);
      sygnalZadania = sygnal ? AbortSignal.any([sygnal, czas]) : czas;
    }
    /** @type {RequestInit} */
    const opcje = { method: metoda, headers: naglowki, signal: sygnalZadania };
    if (cialo !== undefined && cialo !== null) opcje.body = cialo;
    try {
      return await this.fetcher(this.baza + sciezka, opcje);
    } catch (blad) {
      if (sygnal && sygnal.aborted) throw blad;
      throw new BladRdzenia('E_OFFLINE', undefined, 0);
    }
  }

  /**
   * @param {Response} odpowiedz a response outside 200–299
   * @returns {Promise<BladRdzenia>}
   */
  zbudujBlad(odpowiedz) {
    return bladZOdpowiedzi(odpowiedz, false);
  }

  /**
   * Signature headers for a request, plus the content type when a body is sent.
   * @param {string} metoda
   * @param {string} sciezka
   * @param {string} [cialo]
   * @returns {Promise<Record<string, string>>}
   */
  async podpisane(metoda, sciezka, cialo) {
    const tozsamosc = this.tozsamosc;
    if (!tozsamosc) throw new BladRdzenia('E_UNAUTHORIZED', undefined, 401);
    const naglowki = await naglowkiPodpisu(metoda, sciezka, cialo ?? '', tozsamosc.deviceId);
    if (cialo !== undefined && cialo !== null) naglowki['Content-Type'] = 'application/json';
    return naglowki;
  }

  /**
   * A signed JSON request; resolves with the parsed body.
   * @param {string} metoda
   * @param {string} sciezka
   * @param {unknown} [cialo] body object
   * @param {OpcjeZadania} [opcje] a caller signal cancels it; the 20 s limit stays
   * @returns {Promise<any>}
   */
  async zadanie(metoda, sciezka, cialo, opcje = {}) {
    const tekst = cialo === undefined ? undefined : JSON.stringify(cialo);
    const naglowki = await this.podpisane(metoda, sciezka, tekst);
    opcje.signal?.throwIfAborted();
    const odpowiedz = await this.przeslij(metoda, sciezka, tekst, naglowki, opcje.signal, true);
    if (!udana(odpowiedz)) throw await this.zbudujBlad(odpowiedz);
    return JSON.parse(await odpowiedz.text());
  }

  /** Unsigned health request; `version` is used. */
  /** @param {OpcjeZadania} [opcje] */
  async zdrowie(opcje = {}) {
    const odpowiedz = await this.przeslij('GET', '/api/zdrowie', undefined, {}, opcje.signal, true);
    if (!udana(odpowiedz)) throw await this.zbudujBlad(odpowiedz);
    return JSON.parse(await odpowiedz.text());
  }

  /**
   * The Server-Sent Events fallback of the event channel. Resolves when the
   * stream ends or is cancelled.
   * @param {number|null} ostatniSeq
   * @param {(zdarzenie: any) => void} naZdarzenie
   * @param {AbortSignal} sygnal
   * @param {() => void} [naOtwarcie]
   * @param {() => void} [naDane]
   */
  async strumien(ostatniSeq, naZdarzenie, sygnal, naOtwarcie, naDane) {
    // The stream has no time limit: without a signal it would get the default one.
    const sygnalStrumienia = sygnal ?? new AbortController().signal;
    const naglowki = await this.podpisane('GET', '/api/zdarzenia');
    naglowki.Accept = 'text/event-stream';
    if (ostatniSeq !== null && ostatniSeq !== undefined) naglowki['Last-Event-ID'] = String(ostatniSeq);
    const odpowiedz = await this.wykonaj('GET', '/api/zdarzenia', undefined, naglowki, sygnalStrumienia);
    if (!udana(odpowiedz) || !odpowiedz.body) throw await this.zbudujBlad(odpowiedz);
    naOtwarcie?.();

    const czytnik = odpowiedz.body.getReader();
    const dekoder = new TextDecoder('utf-8');
    const parser = new CzytnikSse();
    const przerwij = () => {
      czytnik.cancel().catch(() => {});
    };
    sygnalStrumienia.addEventListener('abort', przerwij, { once: true });
    /** @param {string} tekst */
    const przekaz = (tekst) => {
      for (const zdarzenie of parser.wczytaj(tekst)) {
        let dane;
        try {
          dane = JSON.parse(zdarzenie.dane);
        } catch {
          continue;
        }
        try {
          naZdarzenie(dane);
        } catch {
          // A failed handling skips the rest of this event only.
        }
      }
    };
    try {
      for (;;) {
        if (sygnalStrumienia.aborted) return;
        const { done, value } = await czytnik.read();
        if (sygnalStrumienia.aborted) return;
        if (done) {
          przekaz(dekoder.decode());
          return;
        }
        naDane?.();
        przekaz(typeof value === 'string' ? value : dekoder.decode(value, { stream: true }));
      }
    } catch {
      if (sygnalStrumienia.aborted) return;
      throw new BladRdzenia('E_OFFLINE', undefined, 0);
    } finally {
      sygnalStrumienia.removeEventListener('abort', przerwij);
    }
  }

  // --- endpoints -----------------------------------------------------------

  /** @param {OpcjeZadania} [opcje] */
  stan(opcje) {
    return this.zadanie('GET', '/api/stan', undefined, opcje);
  }

  /** @param {number} [limit] @param {OpcjeZadania} [opcje] */
  rozmowy(limit = 50, opcje) {
    return this.zadanie('GET', `/api/rozmowy?limit=${limit}`, undefined, opcje);
  }

  /** @param {string|null} [tytul] @param {OpcjeZadania} [opcje] */
  zalozRozmowe(tytul, opcje) {
    return this.zadanie('POST', '/api/rozmowy', tytul !== undefined && tytul !== null ? { title: tytul } : {}, opcje);
  }

  /** @param {string} id @param {number} [po] @param {number} [limit] @param {OpcjeZadania} [opcje] */
  historia(id, po = 0, limit = 200, opcje) {
    return this.zadanie('GET', `/api/rozmowy/${zakoduj(id)}/wiadomosci?po=${po}&limit=${limit}`, undefined, opcje);
  }

  /** @param {string} id @param {string} text @param {string} clientId @param {OpcjeZadania} [opcje] */
  wyslij(id, text, clientId, opcje) {
    return this.zadanie('POST', `/api/rozmowy/${zakoduj(id)}/wiadomosci`, { text, clientId }, opcje);
  }

  /** @param {string|null} [stan] @param {OpcjeZadania} [opcje] */
  decyzje(stan, opcje) {
    return this.zadanie('GET', stan ? `/api/decyzje?stan=${stan}` : '/api/decyzje', undefined, opcje);
  }

  /** @param {OpcjeZadania} [opcje] */
  odswiezDecyzje(opcje) {
    return this.zadanie('POST', '/api/decyzje/odswiez', {}, opcje);
  }

  /** @param {string} id @param {OpcjeZadania} [opcje] */
  pokazWSesji(id, opcje) {
    return this.zadanie('POST', `/api/decyzje/${zakoduj(id)}/pokaz-w-sesji`, {}, opcje);
  }

  /** @param {OpcjeZadania} [opcje] */
  zlecenia(opcje) {
    return this.zadanie('GET', '/api/zlecenia', undefined, opcje);
  }

  /** @param {OpcjeZadania} [opcje] */
  autonomia(opcje) {
    return this.zadanie('GET', '/api/autonomia', undefined, opcje);
  }

  /** @param {string} kategoria @param {string|number} level @param {OpcjeZadania} [opcje] */
  ustawAutonomie(kategoria, level, opcje) {
    return this.zadanie('PUT', `/api/autonomia/${zakoduj(kategoria)}`, { level }, opcje);
  }

  /** @param {number} [limit] @param {OpcjeZadania} [opcje] */
  audyt(limit = 50, opcje) {
    return this.zadanie('GET', `/api/audyt?limit=${limit}`, undefined, opcje);
  }

  /** @param {number} id audit entry, inserted as is @param {OpcjeZadania} [opcje] */
  cofnij(id, opcje) {
    return this.zadanie('POST', `/api/audyt/${id}/cofnij`, {}, opcje);
  }

  /** @param {OpcjeZadania} [opcje] */
  urzadzenia(opcje) {
    return this.zadanie('GET', '/api/urzadzenia', undefined, opcje);
  }

  /** @param {string} q @param {number} [limit] @param {OpcjeZadania} [opcje] */
  pamiecSzukaj(q, limit = 30, opcje) {
    return this.zadanie('GET', `/api/pamiec/szukaj?q=${zakoduj(q)}&limit=${limit}`, undefined, opcje);
  }

  /** @param {number} [limit] @param {OpcjeZadania} [opcje] */
  pamiecPrzeglad(limit = 50, opcje) {
    return this.zadanie('GET', `/api/pamiec/przeglad?limit=${limit}`, undefined, opcje);
  }

  /** @param {{kind: string, text: string, source?: string}} wpis @param {OpcjeZadania} [opcje] */
  pamiecZapisz(wpis, opcje) {
    return this.zadanie('POST', '/api/pamiec', { kind: wpis.kind, text: wpis.text, source: wpis.source }, opcje);
  }

  /** @param {string} id @param {{text?: string, kind?: string}} zmiany @param {OpcjeZadania} [opcje] */
  pamiecZmien(id, zmiany, opcje) {
    return this.zadanie('PUT', `/api/pamiec/${zakoduj(id)}`, { text: zmiany.text, kind: zmiany.kind }, opcje);
  }

  /** @param {string} id @param {OpcjeZadania} [opcje] */
  pamiecUsun(id, opcje) {
    return this.zadanie('DELETE', `/api/pamiec/${zakoduj(id)}`, undefined, opcje);
  }

  /** @param {string} id @param {OpcjeZadania} [opcje] */
  pamiecPotwierdz(id, opcje) {
    return this.zadanie('POST', `/api/pamiec/${zakoduj(id)}/potwierdz`, {}, opcje);
  }

  /** @param {OpcjeZadania} [opcje] */
  kontekst(opcje) {
    return this.zadanie('GET', '/api/kontekst', undefined, opcje);
  }

  /** @param {number} [limit] @param {OpcjeZadania} [opcje] */
  kalendarz(limit = 20, opcje) {
    return this.zadanie('GET', `/api/kalendarz?limit=${limit}`, undefined, opcje);
  }

  /** @param {number} [dni] @param {OpcjeZadania} [opcje] */
  koszt(dni = 1, opcje) {
    return this.zadanie('GET', `/api/koszt?dni=${dni}`, undefined, opcje);
  }

  /**
   * @param {string|null} [etykieta]
   * @param {boolean} [tylkoNieprzeczytane]
   * @param {number} [limit]
   * @param {OpcjeZadania} [opcje]
   */
  poczta(etykieta, tylkoNieprzeczytane = false, limit = 50, opcje) {
    let sciezka = `/api/poczta?limit=${limit}`;
    if (etykieta) sciezka += `&etykieta=${zakoduj(etykieta)}`;
    if (tylkoNieprzeczytane) sciezka += '&nieprzeczytane=1';
    return this.zadanie('GET', sciezka, undefined, opcje);
  }

  /** @param {OpcjeZadania} [opcje] */
  odswiezPoczte(opcje) {
    return this.zadanie('POST', '/api/poczta/odswiez', {}, opcje);
  }

  /** @param {number} [limit] @param {OpcjeZadania} [opcje] */
  szkicePoczty(limit = 50, opcje) {
    return this.zadanie('GET', `/api/poczta/szkice?limit=${limit}`, undefined, opcje);
  }

  /** @param {number} id message, inserted as is @param {string|null} [instrukcja] @param {OpcjeZadania} [opcje] */
  szkicOdpowiedzi(id, instrukcja, opcje) {
    const cialo = instrukcja !== undefined && instrukcja !== null ? { instruction: instrukcja } : {};
    return this.zadanie('POST', `/api/poczta/${id}/szkic`, cialo, opcje);
  }

  /** @param {number} id job, inserted as is @param {OpcjeZadania} [opcje] */
  zatwierdzZadanie(id, opcje) {
    return this.zadanie('POST', `/api/kolejka/${id}/zatwierdz`, {}, opcje);
  }

  /** @param {number} id job, inserted as is @param {OpcjeZadania} [opcje] */
  odrzucZadanie(id, opcje) {
    return this.zadanie('POST', `/api/kolejka/${id}/odrzuc`, {}, opcje);
  }

  /** @param {OpcjeZadania} [opcje] */
  dostepy(opcje) {
    return this.zadanie('GET', '/api/dostepy', undefined, opcje);
  }

  /** @param {{kind: string, name: string, secret: unknown, confirmation: unknown}} cialo @param {OpcjeZadania} [opcje] */
  dodajDostep(cialo, opcje) {
    const { kind, name, secret, confirmation } = cialo;
    return this.zadanie('POST', '/api/dostepy', { kind, name, secret, confirmation }, opcje);
  }

  /** @param {string} id @param {OpcjeZadania} [opcje] */
  odwolajDostep(id, opcje) {
    return this.zadanie('DELETE', `/api/dostepy/${zakoduj(id)}`, undefined, opcje);
  }

  /** @param {string} id @param {OpcjeZadania} [opcje] */
  sprawdzDostep(id, opcje) {
    return this.zadanie('POST', `/api/dostepy/${zakoduj(id)}/sprawdz`, {}, opcje);
  }
}

/** The desktop client: the base client plus the registration of a new device. */
export class KlientRdzeniaWindows extends KlientRdzenia {
  /**
   * @param {string} adresRdzenia
   * @param {Fetcher} wykonawca
   */
  constructor(adresRdzenia, wykonawca) {
    super(adresRdzenia, wykonawca);
    this.adresRdzenia = adresRdzenia;
    this.wykonawca = wykonawca;
  }

  /**
   * Registers this device's public key with a one-time pairing code. Errors
   * are read from the top level of the body only.
   * @param {string} kod
   * @param {string} nazwa
   * @param {string} kluczPubliczny Base64
   * @param {unknown} _uchwyt key handle; the shell signs with the one key it holds
   * @returns {Promise<any>}
   */
  async zarejestruj(kod, nazwa, kluczPubliczny, _uchwyt) {
    const sciezka = '/api/urzadzenia/rejestracja';
    const cialo = JSON.stringify({ pairingCode: kod, deviceName: nazwa, deviceType: 'windows', publicKey: kluczPubliczny });
    const naglowki = { 'Content-Type': 'application/json', ...(await naglowkiPodpisu('POST', sciezka, cialo, 'register')) };
    let odpowiedz;
    try {
      odpowiedz = await this.wykonawca(this.adresRdzenia + sciezka, {
        method: 'POST',
        headers: naglowki,
        body: cialo,
        signal: sygnalCzasu(LIMIT_CZASU_MS),
      });
    } catch {
      throw new BladRdzenia('E_OFFLINE', undefined, 0);
    }
    if (!udana(odpowiedz)) throw await bladZOdpowiedzi(odpowiedz, true);
    return JSON.parse(await odpowiedz.text());
  }
}

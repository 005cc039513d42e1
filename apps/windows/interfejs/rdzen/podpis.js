// @ts-check
// Texts the device signs and the header set of a signed request.
//
// The page never holds the device key: every signature comes from the shell
// command `podpisz_tekst`, reached through the bridge (`wywolaj` of most.js).
// Tests replace the bridge with `ustawMost`.

import { wywolaj } from './most.js';

/** @typedef {(komenda: string, argumenty?: Record<string, unknown>) => Promise<any>} FunkcjaMostu */

/** @type {FunkcjaMostu} */
let most = wywolaj;

/**
 * Replaces the bridge used for signing (tests); without an argument the real
 * bridge is restored.
 * @param {FunkcjaMostu} [funkcja]
 */
export function ustawMost(funkcja) {
  most = funkcja ?? wywolaj;
}

/** Clock offset in whole seconds added to the local clock for every timestamp. */
let przesuniecie = 0;

/** @returns {number} */
export function przesuniecieZegara() {
  return przesuniecie;
}

/** @param {number} sekundy */
export function ustawPrzesuniecieZegara(sekundy) {
  przesuniecie = Number.isFinite(sekundy) ? Math.trunc(sekundy) : 0;
}

/** @type {Promise<void> | null} the clock alignment timestamped signatures wait for, while it runs */
let wyrownywanie = null;

/**
 * Holds every timestamped signature (request headers, confirmations) until the function
 * returned is called, so that a page which starts before its clock is aligned with the core
 * still signs with the offset. A challenge of the event channel carries no time and is not held.
 * @returns {() => void} lets the held signatures go on
 */
export function wstrzymajPodpisy() {
  /** @type {() => void} */
  let zwolnij = () => {};
  /** @type {Promise<void>} */
  const biezace = new Promise((r) => (zwolnij = () => r()));
  wyrownywanie = biezace;
  void biezace.then(() => {
    if (wyrownywanie === biezace) wyrownywanie = null;
  });
  return zwolnij;
}

/**
 * Timestamp of a protocol text: whole seconds since 1970 plus the offset.
 * @param {number} [terazMs] local time in milliseconds (default: now)
 */
export function znacznikCzasu(terazMs = Date.now()) {
  return Math.floor(terazMs / 1000) + przesuniecie;
}

/**
 * Canonical JSON: object keys in UTF-16 code unit order, undefined members left
 * out, no white space.
 * @param {unknown} wartosc
 * @returns {string}
 */
export function kanonicznyJson(wartosc) {
  // Objects that serialise themselves (Date) are written the way JSON.stringify
  // sends them, so the core, which hashes what it received, gets the same text.
  if (wartosc !== null && typeof wartosc === 'object' && typeof (/** @type {any} */ (wartosc).toJSON) === 'function') {
    wartosc = /** @type {any} */ (wartosc).toJSON();
  }
  if (Array.isArray(wartosc)) {
    return `[${wartosc.map((element) => kanonicznyJson(element)).join(',')}]`;
  }
  if (wartosc !== null && typeof wartosc === 'object') {
    const obiekt = /** @type {Record<string, unknown>} */ (wartosc);
    const pary = [];
    // The default sort compares UTF-16 code units, which is the order required.
    for (const klucz of Object.keys(obiekt).sort()) {
      if (obiekt[klucz] === undefined) continue;
      pary.push(`${JSON.stringify(klucz)}:${kanonicznyJson(obiekt[klucz])}`);
    }
    return `{${pary.join(',')}}`;
  }
  let tekst;
  try {
    tekst = JSON.stringify(wartosc);
  } catch {
    tekst = undefined; // BigInt and the like have no JSON text
  }
  return tekst === undefined ? 'null' : tekst;
}

/**
 * Request text (7 lines).
 * @param {string} metoda
 * @param {string} cel path with query exactly as sent
 * @param {string} skrotCiala SHA-256 of the body, lower-case hex
 * @param {number|string} czas
 * @param {string} nonce
 * @param {string} urzadzenie device identifier or "register"
 */
export function tekstZadania(metoda, cel, skrotCiala, czas, nonce, urzadzenie) {
  return ['KELVRA-AXO-V1', String(metoda).toUpperCase(), cel, skrotCiala, String(czas), nonce, urzadzenie].join('\n');
}

/**
 * Realtime challenge text (3 lines).
 * @param {string|null|undefined} nonce
 * @param {string} urzadzenie
 */
export function tekstWyzwania(nonce, urzadzenie) {
  return ['KELVRA-AXO-WS-V1', nonce === null || nonce === undefined ? '' : String(nonce), urzadzenie].join('\n');
}

/**
 * Confirmation text (5 lines).
 * @param {string} urzadzenie
 * @param {string} akcja
 * @param {string} skrotLadunku SHA-256 of the canonical JSON of the payload
 * @param {number|string} podpisano
 */
export function tekstPotwierdzenia(urzadzenie, akcja, skrotLadunku, podpisano) {
  return ['KELVRA-AXO-CONFIRM-V1', urzadzenie, akcja, skrotLadunku, String(podpisano)].join('\n');
}

/** @param {ArrayBuffer|Uint8Array} bajty */
function szesnastkowo(bajty) {
  return Array.from(new Uint8Array(bajty), (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * SHA-256 of the text's UTF-8 bytes, 64 lower-case hex digits.
 * @param {string} tekst
 */
export async function sha256Hex(tekst) {
  const skrot = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(tekst));
  return szesnastkowo(skrot);
}

/** @param {Uint8Array} bajty */
function base64(bajty) {
  let binarny = '';
  for (const b of bajty) binarny += String.fromCharCode(b);
  return btoa(binarny);
}

/** A fresh nonce: 24 random bytes in URL-safe Base64 without padding (32 characters). */
export function nowyNonce() {
  const bajty = crypto.getRandomValues(new Uint8Array(24));
  return base64(bajty).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/**
 * Has the shell sign a protocol text with the device key.
 * @param {string} tekst
 * @returns {Promise<string>} standard Base64 signature
 */
export async function podpiszTekst(tekst) {
  const podpis = await most('podpisz_tekst', { tekst });
  if (typeof podpis !== 'string') throw new Error('Powłoka nie zwróciła podpisu.');
  return podpis;
}

/**
 * @typedef {object} NaglowkiPodpisu
 * @property {string} X-Axo-Timestamp
 * @property {string} X-Axo-Nonce
 * @property {string} X-Axo-Signature
 * @property {string} [X-Axo-Device]
 */

/**
 * Signature headers of one request. The caller must send exactly this method,
 * target and body.
 * @param {string} metoda
 * @param {string} cel
 * @param {string|null|undefined} cialo body text; absent counts as the empty text
 * @param {string} urzadzenie device identifier or "register"
 * @param {number} [czas] timestamp (default: now with the offset)
 * @param {string} [nonce] (default: fresh)
 * @returns {Promise<Record<string, string>>}
 */
export async function naglowkiPodpisu(metoda, cel, cialo, urzadzenie, czas, nonce) {
  if (wyrownywanie) await wyrownywanie;
  const znacznik = czas ?? znacznikCzasu();
  const jednorazowy = nonce ?? nowyNonce();
  const skrot = await sha256Hex(cialo ?? '');
  const tekst = tekstZadania(metoda, cel, skrot, znacznik, jednorazowy, urzadzenie);
  const podpis = await podpiszTekst(tekst);
  /** @type {Record<string, string>} */
  const naglowki = {
    'X-Axo-Timestamp': String(znacznik),
    'X-Axo-Nonce': jednorazowy,
    'X-Axo-Signature': podpis,
  };
  if (urzadzenie !== 'register') naglowki['X-Axo-Device'] = urzadzenie;
  return naglowki;
}

/**
 * Confirmation object sent inside a confirmed payload.
 * @param {string} urzadzenie
 * @param {string} akcja
 * @param {unknown} ladunek
 * @param {string} metoda confirmation method, e.g. "device_password"
 * @param {number} [czas]
 * @returns {Promise<{method: string, signedAt: number, signature: string}>}
 */
export async function podpisPotwierdzenia(urzadzenie, akcja, ladunek, metoda, czas) {
  if (wyrownywanie) await wyrownywanie;
  const signedAt = czas ?? znacznikCzasu();
  const skrot = await sha256Hex(kanonicznyJson(ladunek));
  const signature = await podpiszTekst(tekstPotwierdzenia(urzadzenie, akcja, skrot, signedAt));
  return { method: metoda, signedAt, signature };
}

const MIESIACE = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
const DNI = '(?:mon|tue|wed|thu|fri|sat|sun)';
const DNI_PELNE = '(?:monday|tuesday|wednesday|thursday|friday|saturday|sunday)';
const MIESIAC = '(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)';
const GODZINA = '(\\d{2}):(\\d{2}):(\\d{2})';
// Sun, 06 Nov 1994 08:49:37 GMT
const IMF = new RegExp(`^${DNI}, (\\d{2}) ${MIESIAC} (\\d{4}) ${GODZINA} GMT$`, 'i');
// Sunday, 06-Nov-94 08:49:37 GMT
const RFC850 = new RegExp(`^${DNI_PELNE}, (\\d{2})-${MIESIAC}-(\\d{2}) ${GODZINA} GMT$`, 'i');
// Sun Nov  6 08:49:37 1994
const ASCTIME = new RegExp(`^${DNI} ${MIESIAC} ([ \\d]\\d) ${GODZINA} (\\d{4})$`, 'i');

/**
 * @param {number} rok @param {string} miesiac @param {string|number} dzien
 * @param {string} g @param {string} m @param {string} s
 */
function utc(rok, miesiac, dzien, g, m, s) {
  const mies = MIESIACE.indexOf(miesiac.toLowerCase());
  const d = Number(dzien);
  const [hh, mm, ss] = [Number(g), Number(m), Number(s)];
  if (d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 60) return NaN;
  const czas = Date.UTC(rok, mies, d, hh, mm, Math.min(ss, 59));
  // 31 Feb and the like roll over into the next month: not a date.
  if (new Date(czas).getUTCDate() !== d) return NaN;
  return czas;
}

/**
 * Parses an HTTP date in any of the three forms a `Date` header may take.
 * @param {string|null|undefined} tekst
 * @param {number} [terazMs] reference for two-digit years
 * @returns {number} milliseconds since 1970, NaN when not a date
 */
export function parsujDateHttp(tekst, terazMs = Date.now()) {
  if (typeof tekst !== 'string') return NaN;
  const t = tekst.trim();
  let w = IMF.exec(t);
  if (w) return utc(Number(w[3]), w[2], w[1], w[4], w[5], w[6]);
  w = RFC850.exec(t);
  if (w) {
    // A two-digit year that would lie more than 50 years ahead means the last
    // century with the same digits.
    const biezacyRok = new Date(terazMs).getUTCFullYear();
    let rok = Math.floor(biezacyRok / 100) * 100 + Number(w[3]);
    if (rok > biezacyRok + 50) rok -= 100;
    return utc(rok, w[2], w[1], w[4], w[5], w[6]);
  }
  w = ASCTIME.exec(t);
  if (w) return utc(Number(w[6]), w[1], w[2].trim(), w[3], w[4], w[5]);
  return NaN;
}

/**
 * New clock offset from a response's `Date` header and the local times before
 * the request and after the response. It also becomes the page's own offset;
 * an absent or malformed date leaves the offset as it was.
 * @param {string|null|undefined} data
 * @param {number} przedMs
 * @param {number} poMs
 * @returns {number}
 */
export function obliczPrzesuniecie(data, przedMs, poMs) {
  const zdalny = parsujDateHttp(data, poMs);
  if (!Number.isFinite(zdalny)) return przesuniecie;
  // The header is cut to whole seconds: the core's clock lies half a second
  // later on average. Math.round rounds halves upward.
  const n = Math.round((zdalny + 500 - (przedMs + poMs) / 2) / 1000);
  przesuniecie = Math.abs(n) > 5 ? n : 0;
  return przesuniecie;
}

/**
 * Fingerprint of a public key: first 16 hex digits of the SHA-256 of its bytes,
 * in four groups of four.
 * @param {string} kluczPubliczny Base64 text
 */
export async function odciskKlucza(kluczPubliczny) {
  const binarny = atob(String(kluczPubliczny).trim());
  const bajty = Uint8Array.from(binarny, (z) => z.charCodeAt(0));
  const hex = szesnastkowo(await crypto.subtle.digest('SHA-256', bajty)).slice(0, 16);
  return hex.match(/.{4}/g).join(' ');
}

// @ts-check
// Test doubles for the interface core: a bridge that signs with a real
// Ed25519 key, a recording transport, a WebSocket stand-in and a manual clock.

import { createHash, generateKeyPairSync, sign, verify } from 'node:crypto';
import { sprawdzPolecenie } from './manifest-polecen.js';

/** Lines of each protocol text, by its first line (as the shell checks them). */
const PROTOKOLY = { 'KELVRA-AXO-V1': 7, 'KELVRA-AXO-CONFIRM-V1': 5, 'KELVRA-AXO-WS-V1': 3 };

/**
 * A bridge holding a real device key: `podpisz_tekst` refuses anything that is
 * not a protocol text, like the shell, and signs the rest.
 */
export function nowyMost() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  /** @type {string[]} */
  const podpisane = [];
  let odmowa = false;
  const most = {
    podpisane,
    /** Raw 32-byte public key in Base64. */
    kluczPubliczny: publicKey.export({ format: 'der', type: 'spki' }).subarray(-32).toString('base64'),
    /** @param {boolean} tak */
    odmawiaj(tak) {
      odmowa = tak;
    },
    /**
     * @param {string} komenda
     * @param {Record<string, any>} [argumenty]
     */
    async wywolaj(komenda, argumenty = {}) {
      sprawdzPolecenie(komenda);
      if (komenda !== 'podpisz_tekst') throw new Error(`nieznane polecenie ${komenda}`);
      if (odmowa) throw new Error('Brak klucza urządzenia');
      const tekst = String(argumenty.tekst);
      const linie = tekst.split('\n');
      if (PROTOKOLY[linie[0]] !== linie.length) throw new Error('Ten tekst nie jest komunikatem protokołu Kelvra Axo');
      podpisane.push(tekst);
      return sign(null, Buffer.from(tekst, 'utf8'), privateKey).toString('base64');
    },
    /**
     * True when `podpis` is this key's signature of `tekst`.
     * @param {string} tekst
     * @param {string} podpis
     */
    sprawdz(tekst, podpis) {
      return verify(null, Buffer.from(tekst, 'utf8'), publicKey, Buffer.from(podpis, 'base64'));
    },
  };
  return most;
}

/**
 * @typedef {object} Zapytanie
 * @property {string} url
 * @property {string} metoda
 * @property {Record<string, string>} naglowki
 * @property {string|undefined} cialo
 * @property {AbortSignal} sygnal
 */

/**
 * A transport that records every request and answers with `odpowiedz`.
 * @param {(z: Zapytanie) => Response | Promise<Response>} odpowiedz
 */
export function nowyTransport(odpowiedz) {
  /** @type {Zapytanie[]} */
  const zapytania = [];
  /** @param {string} url @param {RequestInit} opcje */
  const fetcher = async (url, opcje) => {
    const z = {
      url,
      metoda: String(opcje.method),
      naglowki: /** @type {Record<string, string>} */ ({ ...(opcje.headers ?? {}) }),
      cialo: /** @type {string|undefined} */ (opcje.body ?? undefined),
      sygnal: /** @type {AbortSignal} */ (opcje.signal),
    };
    zapytania.push(z);
    return odpowiedz(z);
  };
  return { fetcher, zapytania };
}

/** @param {unknown} dane @param {number} [status] */
export function odpowiedzJson(dane, status = 200) {
  return new Response(JSON.stringify(dane), { status, headers: { 'Content-Type': 'application/json' } });
}

/**
 * A manual clock with the channel's timer interface.
 * @param {number} [start]
 */
export function nowyZegar(start = 1_000_000) {
  let teraz = start;
  let nastepnyId = 1;
  /** @type {Map<number, {kiedy: number, funkcja: () => void, okres: number}>} */
  const czasomierze = new Map();
  const zegar = {
    teraz: () => teraz,
    /** @param {() => void} funkcja @param {number} ms */
    ustawCzasomierz(funkcja, ms) {
      const id = nastepnyId++;
      czasomierze.set(id, { kiedy: teraz + ms, funkcja, okres: 0 });
      return id;
    },
    /** @param {any} id */
    wyczyscCzasomierz(id) {
      czasomierze.delete(id);
    },
    /** @param {() => void} funkcja @param {number} ms */
    ustawInterwal(funkcja, ms) {
      const id = nastepnyId++;
      czasomierze.set(id, { kiedy: teraz + ms, funkcja, okres: ms });
      return id;
    },
    /** @param {any} id */
    wyczyscInterwal(id) {
      czasomierze.delete(id);
    },
    /** Number of pending timers. */
    ileCzasomierzy: () => czasomierze.size,
    /**
     * Moves time forward by `ms`, firing due timers in order and letting the
     * promise chains they start run after each.
     * @param {number} ms
     */
    async przesun(ms) {
      const koniec = teraz + ms;
      await splucz();
      for (;;) {
        let id = 0;
        /** @type {{kiedy: number, funkcja: () => void, okres: number} | null} */
        let c = null;
        for (const [i, kandydat] of czasomierze) {
          if (kandydat.kiedy <= koniec && (!c || kandydat.kiedy < c.kiedy)) [id, c] = [i, kandydat];
        }
        if (!c) break;
        teraz = c.kiedy;
        if (c.okres > 0) c.kiedy += c.okres;
        else czasomierze.delete(id);
        c.funkcja();
        await splucz();
      }
      teraz = koniec;
      await splucz();
    },
  };
  return zegar;
}

/** Lets pending promise chains run. */
export async function splucz() {
  for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
}

/**
 * Makes `crypto.subtle.digest` answer SHA-256 without the thread pool, so that
 * a fake-clock test knows that every signature is ready once the promise
 * chains have run. The hash itself is real. Returns the function that puts
 * the original back.
 */
export function skrotBezWatkow() {
  const subtle = /** @type {any} */ (globalThis.crypto.subtle);
  const oryginal = subtle.digest;
  subtle.digest = async (/** @type {string} */ algorytm, /** @type {BufferSource} */ dane) => {
    if (algorytm !== 'SHA-256') return oryginal.call(subtle, algorytm, dane);
    const bajty = ArrayBuffer.isView(dane) ? Buffer.from(dane.buffer, dane.byteOffset, dane.byteLength) : Buffer.from(dane);
    const wynik = createHash('sha256').update(bajty).digest();
    return wynik.buffer.slice(wynik.byteOffset, wynik.byteOffset + wynik.byteLength);
  };
  return () => {
    subtle.digest = oryginal;
  };
}

/**
 * Waits for a condition, checking after each turn of the event loop.
 * @param {() => boolean} warunek
 * @param {number} [limitMs]
 */
export async function czekajNa(warunek, limitMs = 5000) {
  const koniec = Date.now() + limitMs;
  while (!warunek()) {
    if (Date.now() > koniec) throw new Error('warunek nie został spełniony w czasie');
    await new Promise((r) => setImmediate(r));
  }
}

/** A WebSocket stand-in that the test drives. */
export class FalszyweGniazdo {
  /** @param {string} adres */
  constructor(adres) {
    this.adres = adres;
    /** @type {any[]} frames sent by the client, parsed */
    this.wyslane = [];
    /** @type {number|null} */
    this.zamknietoKodem = null;
    /** @type {((z: {data: any}) => void) | null} */
    this.onmessage = null;
    /** @type {((z: any) => void) | null} */
    this.onerror = null;
    /** @type {((z: {code: number}) => void) | null} */
    this.onclose = null;
  }
  /** @param {string} dane */
  send(dane) {
    this.wyslane.push(JSON.parse(dane));
  }
  /** @param {number} [kod] */
  close(kod) {
    this.zamknietoKodem = kod ?? 1005;
  }
  /** @param {unknown} ramka */
  odbierz(ramka) {
    this.onmessage?.({ data: typeof ramka === 'string' ? ramka : JSON.stringify(ramka) });
  }
  /** @param {number} kod */
  zamknijZdalnie(kod) {
    this.onclose?.({ code: kod });
  }
}

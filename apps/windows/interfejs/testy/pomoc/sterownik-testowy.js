// @ts-check
// A bare controller carrying the channel and conversation members, with the
// rest of the controller replaced by recorders.

import { KlientRdzenia } from '../../rdzen/klient.js';
import { zainicjujKanal } from '../../rdzen/kanal.js';
import { zainicjujRozmowe } from '../../rdzen/rozmowa.js';
import { nowyTransport, nowyZegar, FalszyweGniazdo } from './rdzen-testowy.js';

export const ADRES = 'http://127.0.0.1:8799';

/** A Storage stand-in; `zepsuty` makes every call throw. */
export class PamiecTestowa {
  constructor(zepsuty = false) {
    this.zepsuty = zepsuty;
    /** @type {Map<string, string>} */
    this.dane = new Map();
  }
  /** @param {string} k */
  getItem(k) {
    if (this.zepsuty) throw new Error('SecurityError');
    return this.dane.has(k) ? /** @type {string} */ (this.dane.get(k)) : null;
  }
  /** @param {string} k @param {string} v */
  setItem(k, v) {
    if (this.zepsuty) throw new Error('QuotaExceededError');
    this.dane.set(k, String(v));
  }
  /** @param {string} k */
  removeItem(k) {
    if (this.zepsuty) throw new Error('SecurityError');
    this.dane.delete(k);
  }
}

/**
 * @param {object} [opcje]
 * @param {(z: import('./rdzen-testowy.js').Zapytanie) => Response | Promise<Response>} [opcje.odpowiedz] core answers
 * @param {boolean} [opcje.wsNiedostepny] the WebSocket cannot be created
 */
export function nowySterownik({ odpowiedz = () => new Response('{}'), wsNiedostepny = false } = {}) {
  const zegar = nowyZegar();
  const transport = nowyTransport(odpowiedz);
  const klient = new KlientRdzenia(ADRES, transport.fetcher);
  klient.ustawTozsamosc({ deviceId: 'dev-1', prywatny: null });
  /** @type {FalszyweGniazdo[]} */
  const gniazda = [];
  const zapis = {
    /** @type {[string, string][]} */
    toasty: [],
    /** @type {any[]} */
    odwolania: [],
    odswiezeniaStanu: 0,
    odswiezeniaRozmow: 0,
    zmiany: 0,
  };
  const baza = {
    klient,
    tozsamosc: { deviceId: 'dev-1' },
    /** @param {string} adres */
    fabrykaWs(adres) {
      if (wsNiedostepny) throw new Error('SecurityError: CSP');
      const g = new FalszyweGniazdo(adres);
      gniazda.push(g);
      return g;
    },
    sluchacze: new Set(),
    sluchaczeZmian: new Set(),
    obserwatorzyZdarzen: new Set(),
    /** @type {any[]} */
    zegary: [],
    magazynLokalny: new PamiecTestowa(),
    powiadomOZmianie() {
      zapis.zmiany++;
      for (const f of [...this.sluchaczeZmian]) f();
    },
    odswiezStan() {
      zapis.odswiezeniaStanu++;
    },
    odswiezRozmowy() {
      zapis.odswiezeniaRozmow++;
    },
    /** @param {string} tekst @param {string} [rodzaj] */
    toast(tekst, rodzaj = 'info') {
      zapis.toasty.push([tekst, rodzaj]);
    },
    /** @param {any} blad */
    obsluzOdwolanie(blad) {
      zapis.odwolania.push(blad);
      /** @type {any} */ (this).zatrzymajPolaczenie();
      this.tozsamosc = null;
    },
  };
  const s = zainicjujRozmowe(zainicjujKanal(baza));
  s.zegar = zegar;
  return { s, zegar, gniazda, zapytania: transport.zapytania, zapis };
}

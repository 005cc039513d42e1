// @ts-check
// The event channel on its own, and the real controller without a window
// frame (the frame's toasts and the state refresh replaced by recorders), both
// on a recording transport, a manual clock and WebSocket stand-ins.

import { KlientRdzenia } from '../../rdzen/klient.js';
import { KanalZdarzen } from '../../rdzen/kanal.js';
import { SterownikAplikacji } from '../../rdzen/sterownik.js';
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
 * The core and the sockets the tests drive.
 * @param {object} [opcje]
 * @param {(z: import('./rdzen-testowy.js').Zapytanie) => Response | Promise<Response>} [opcje.odpowiedz] core answers
 * @param {boolean} [opcje.wsNiedostepny] the WebSocket cannot be created
 */
function otoczenie({ odpowiedz = () => new Response('{}'), wsNiedostepny = false } = {}) {
  const zegar = nowyZegar();
  const transport = nowyTransport(odpowiedz);
  const klient = new KlientRdzenia(ADRES, transport.fetcher);
  klient.ustawTozsamosc({ deviceId: 'dev-1', prywatny: null });
  /** @type {FalszyweGniazdo[]} */
  const gniazda = [];
  /** @type {number[]} clock times of every WebSocket the channel tried to open */
  const probyWs = [];
  /** @param {string} adres */
  const fabrykaWs = (adres) => {
    probyWs.push(zegar.teraz());
    if (wsNiedostepny) throw new Error('SecurityError: CSP');
    const g = new FalszyweGniazdo(adres);
    gniazda.push(g);
    return g;
  };
  return { zegar, klient, gniazda, probyWs, fabrykaWs, zapytania: transport.zapytania };
}

/**
 * The channel alone, its sink and callbacks recorded.
 * @param {Parameters<typeof otoczenie>[0]} [opcje]
 */
export function nowyKanal(opcje) {
  const o = otoczenie(opcje);
  /** @type {{ zdarzenie: any, luka: boolean }[]} */
  const zdarzenia = [];
  /** @type {any[]} */
  const odwolania = [];
  /** @type {string[]} the connection state at each change notice */
  const stany = [];
  const kanal = new KanalZdarzen({
    klient: o.klient,
    zegar: o.zegar,
    fabrykaWs: o.fabrykaWs,
    ujscie: (zdarzenie, luka) => zdarzenia.push({ zdarzenie, luka }),
    naOdwolanie: (blad) => odwolania.push(blad),
    naZmianie: () => stany.push(kanal.polaczenie),
  });
  return { kanal, ...o, zdarzenia, odwolania, stany };
}

/**
 * A logged-in controller without a window (no frame is built): the channel,
 * the conversation and the event handling are the real ones; its toasts, the
 * state refresh, the recent list refresh and the revocation are recorded.
 * @param {Parameters<typeof otoczenie>[0]} [opcje]
 */
export function nowySterownik(opcje) {
  const o = otoczenie(opcje);
  const zapis = {
    /** @type {[string, string][]} */
    toasty: [],
    /** @type {any[]} */
    odwolania: [],
    odswiezeniaStanu: 0,
    odswiezeniaRozmow: 0,
    zmiany: 0,
  };
  const magazynLokalny = new PamiecTestowa();
  const s = bezRamy(
    new SterownikAplikacji(/** @type {any} */ (o.klient), magazynBezTozsamosci, o.fabrykaWs, { zegar: o.zegar, magazynLokalny: /** @type {any} */ (magazynLokalny) }),
    zapis,
  );
  s.odswiezStan = async () => {
    zapis.odswiezeniaStanu++;
  };
  s.odswiezRozmowy = async () => {
    zapis.odswiezeniaRozmow++;
  };
  return { s, ...o, zapis, magazynLokalny };
}

/** @type {import('../../rdzen/sterownik.js').MagazynTozsamosci} */
const magazynBezTozsamosci = { wczytaj: async () => null, zapisz: async () => {}, usun: async () => {} };

/**
 * Logs `s` in as `deviceId` without building its frame and records what
 * would reach the frame or the pairing screen.
 * @param {SterownikAplikacji} s
 * @param {{ toasty: [string, string][], odwolania: any[], zmiany: number }} zapis
 * @param {string} [deviceId]
 */
export function bezRamy(s, zapis, deviceId = 'dev-1') {
  s.tozsamosc = { deviceId, klucze: /** @type {any} */ (null), kluczPubliczny: '', utworzono: '' };
  s.toast = (tekst, rodzaj = 'info') => {
    zapis.toasty.push([tekst, rodzaj]);
  };
  s.obsluzOdwolanie = (blad) => {
    zapis.odwolania.push(blad);
    s.zatrzymajPolaczenie();
    s.tozsamosc = null;
  };
  s.naZmianie(() => {
    zapis.zmiany++;
  });
  return s;
}

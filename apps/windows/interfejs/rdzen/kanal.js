// @ts-check
// The realtime event channel: one live stream of core events per login, over a
// WebSocket when one can be established and over the Server-Sent Events
// stream otherwise, with resumption, back-off and an idle watchdog.
//
// How the controller hosts it
// ---------------------------
// The channel lives on the application controller. In the controller's
// constructor, after its own fields are set, call
//
//     zainicjujKanal(this);
//
// It sets the channel's fields (below) and puts the channel's members on the
// object, leaving alone any member the controller defines itself (so the
// controller may supply its own `obsluzWlasne`, for example). Alternatively
// `zainstalujKanal(Klasa)` puts the members on a class's prototype and
// `poczatkowyStanKanalu()` gives the fields.
//
// The members expect from the controller (see `SterownikKanalu`): `klient`
// (KlientRdzenia), `tozsamosc` (null when nobody is logged in), `fabrykaWs`,
// `sluchacze` and `sluchaczeZmian` (sets of functions), `obserwatorzyZdarzen`
// (the page's own handlers, run after the listeners and kept while the
// channel is stopped), `zegary` (timer ids
// of the login's periodic timers, cleared through `zegar.wyczyscInterwal`),
// and the operations `powiadomOZmianie`, `odswiezStan`, `odswiezRozmowy`,
// `toast`, `obsluzOdwolanie(blad)` (revocation: pairing screen, identity
// deleted) and the conversation members of rozmowa.js.
//
// Login sets `ostatniSeq` to null and `wsOdCzasu` to 0, then starts
// `petlaStrumienia()` without waiting for it and runs `sprawdzBezczynnosc()`
// every SPRAWDZANIE_BEZCZYNNOSCI_MS; `zacznijKanal()` does all of that in one
// call. All timing goes through `zegar`, which tests replace with a fake clock.
//
// Cancellation has one form: an AbortController. `przebieg` is the loop's
// (a new loop or a stop aborts it, which ends its attempt and any back-off
// wait), `sterowanie` the current attempt's (the idle watchdog and
// `ponowPolaczenie` abort only that, so the loop reconnects).

import { teksty } from '../widoki/teksty.js';
import { BladRdzenia } from './klient.js';
import { podpiszTekst, tekstWyzwania } from './podpis.js';
import { godzinaZdarzenia, przyjmijFragment, zakonczOdpowiedz } from './rozmowa.js';

/** A ready connection silent for longer than this is cut. */
export const LIMIT_BEZCZYNNOSCI_MS = 35_000;
/** Period of the idle check. */
export const SPRAWDZANIE_BEZCZYNNOSCI_MS = 10_000;
/** WebSocket attempts pause this long after a WebSocket failed before readiness. */
export const PAUZA_WS_MS = 60_000;
/** Longest back-off wait. */
export const NAJDLUZSZA_PRZERWA_MS = 30_000;

/**
 * Back-off wait after the n-th attempt since login or the last ready connection.
 * @param {number} n
 */
export function przerwaPonowienia(n) {
  return Math.min(NAJDLUZSZA_PRZERWA_MS, 1000 * 2 ** n);
}

/**
 * Channel address: the core address with its leading "http" turned into "ws",
 * followed by "/ws".
 * @param {string} adresRdzenia
 */
export function adresKanalu(adresRdzenia) {
  return `${String(adresRdzenia).replace(/^http/, 'ws')}/ws`;
}

/**
 * @typedef {object} Zegar
 * @property {() => number} teraz
 * @property {(funkcja: () => void, ms: number) => any} ustawCzasomierz
 * @property {(id: any) => void} wyczyscCzasomierz
 * @property {(funkcja: () => void, ms: number) => any} ustawInterwal
 * @property {(id: any) => void} wyczyscInterwal
 */

/** @type {Zegar} */
export const zegarSystemowy = {
  teraz: () => Date.now(),
  ustawCzasomierz: (funkcja, ms) => setTimeout(funkcja, ms),
  wyczyscCzasomierz: (id) => clearTimeout(id),
  ustawInterwal: (funkcja, ms) => setInterval(funkcja, ms),
  wyczyscInterwal: (id) => clearInterval(id),
};

/** How a WebSocket connection failed. */
export class BladKanaluWs extends Error {
  /**
   * @param {string} wiadomosc
   * @param {boolean} przedGotowoscia
   * @param {number} kod close code, 0 without a close
   */
  constructor(wiadomosc, przedGotowoscia, kod) {
    super(wiadomosc);
    this.name = 'BladKanaluWs';
    this.przedGotowoscia = przedGotowoscia;
    this.kod = kod;
  }
}

/**
 * The failure that a close with `kod` means.
 * @param {number} kod
 * @param {boolean} gotowy the connection had become ready
 */
export function bladZamkniecia(kod, gotowy) {
  if (kod === 4403) return new BladKanaluWs('Urządzenie odwołane.', !gotowy, kod);
  if (kod === 4401) return new BladKanaluWs('Wyzwanie odrzucone.', !gotowy, kod);
  if (!gotowy) return new BladKanaluWs('Kanał WebSocket zamknięty przed gotowością.', true, kod);
  return new BladKanaluWs('Kanał WebSocket zamknięty.', false, kod);
}

/**
 * @typedef {object} GniazdoWs the part of a WebSocket the channel uses
 * @property {((zdarzenie: {data: any}) => void) | null} onmessage
 * @property {((zdarzenie: any) => void) | null} onerror
 * @property {((zdarzenie: {code: number}) => void) | null} onclose
 * @property {(dane: string) => void} send
 * @property {(kod?: number) => void} close
 */

/**
 * @typedef {object} StanKanalu
 * @property {'laczenie'|'ok'|'offline'} polaczenie
 * @property {'ws'|'sse'|null} transport
 * @property {AbortController|null} przebieg
 * @property {AbortController|null} sterowanie
 * @property {number|null} ostatniSeq
 * @property {number} aktywnosc
 * @property {number} wsOdCzasu
 * @property {boolean} bylaPrzerwa
 * @property {Zegar} zegar
 */

/**
 * @typedef {StanKanalu & {
 *   klient: import('./klient.js').KlientRdzenia,
 *   tozsamosc: {deviceId: string}|null,
 *   fabrykaWs: (adres: string) => GniazdoWs,
 *   sluchacze: Set<(zdarzenie: any) => void>,
 *   sluchaczeZmian: Set<() => void>,
 *   obserwatorzyZdarzen: Set<(zdarzenie: any) => void>,
 *   zegary: any[],
 *   rozmowa: import('./rozmowa.js').StanRozmowy,
 *   powiadomOZmianie: () => void,
 *   odswiezStan: () => any,
 *   odswiezRozmowy: () => any,
 *   toast: (tekst: string, rodzaj?: 'info'|'blad') => void,
 *   obsluzOdwolanie: (blad: BladRdzenia) => void,
 *   przeladujRozmowe: () => Promise<void>,
 *   wyslijSkrzynke: () => Promise<void>,
 * } & CzlonkowieKanalu} SterownikKanalu
 */

/** Fields of a fresh controller. */
export function poczatkowyStanKanalu() {
  /** @type {StanKanalu} */
  const stan = {
    polaczenie: 'laczenie',
    transport: null,
    przebieg: null,
    sterowanie: null,
    ostatniSeq: null,
    aktywnosc: 0,
    wsOdCzasu: 0,
    bylaPrzerwa: false,
    zegar: zegarSystemowy,
  };
  return stan;
}

/** Events after which the state snapshot is refreshed. */
const ODSWIEZAJACE = new Set(['notify.created', 'decisions.pending', 'agents.state', 'queue.changed']);

export const metodyKanalu = {
  /**
   * Login's part of the channel: resets the resume position and the pause,
   * starts the loop and the idle check.
   * @this {SterownikKanalu}
   */
  zacznijKanal() {
    this.ostatniSeq = null;
    this.wsOdCzasu = 0;
    this.petlaStrumienia().catch(() => {});
    this.zegary.push(this.zegar.ustawInterwal(() => this.sprawdzBezczynnosc(), SPRAWDZANIE_BEZCZYNNOSCI_MS));
  },

  /**
   * The stream loop: one connection attempt after another with back-off,
   * until the channel is stopped or the identity is rejected.
   * @this {SterownikKanalu}
   */
  async petlaStrumienia() {
    // A new loop replaces any older one; a stopped loop never resumes.
    this.przebieg?.abort();
    const przebieg = new AbortController();
    this.przebieg = przebieg;
    const zywa = () => !przebieg.signal.aborted;
    let proby = 0;
    while (this.tozsamosc && zywa()) {
      const sterowanie = new AbortController();
      this.sterowanie = sterowanie;
      // The loop's end ends its attempt.
      przebieg.signal.addEventListener('abort', () => sterowanie.abort(), { once: true, signal: sterowanie.signal });
      this.aktywnosc = this.zegar.teraz();
      let blad = null;
      try {
        await this.cyklPolaczenia(sterowanie.signal, () => {
          proby = 0;
          this.aktywnosc = this.zegar.teraz();
        });
      } catch (e) {
        blad = e;
      }
      if (blad instanceof BladRdzenia && (blad.kod === 'E_DEVICE_REVOKED' || blad.status === 401) && zywa()) {
        this.obsluzOdwolanie(blad);
        return;
      }
      if (!zywa()) return;
      this.ustawPolaczenie('offline');
      // When the client cut the connection itself the wait runs its full length;
      // otherwise `ponowPolaczenie` ends it at once. A stop always ends it.
      const konczace = sterowanie.signal.aborted ? [przebieg.signal] : [przebieg.signal, sterowanie.signal];
      await this.czekajPrzerwe(przerwaPonowienia(proby), konczace);
      proby += 1;
    }
  },

  /**
   * Waits `ms`, or less when one of `sygnaly` fires.
   * @this {SterownikKanalu}
   * @param {number} ms
   * @param {AbortSignal[]} sygnaly
   * @returns {Promise<void>}
   */
  czekajPrzerwe(ms, sygnaly) {
    return new Promise((resolve) => {
      if (sygnaly.some((s) => s.aborted)) {
        resolve();
        return;
      }
      const koniecCzekania = new AbortController();
      /** @type {any} */
      let id = null;
      const koniec = () => {
        this.zegar.wyczyscCzasomierz(id);
        koniecCzekania.abort();
        resolve();
      };
      id = this.zegar.ustawCzasomierz(koniec, ms);
      for (const s of sygnaly) s.addEventListener('abort', koniec, { once: true, signal: koniecCzekania.signal });
    });
  },

  /**
   * One connection attempt: the WebSocket unless paused, then the event stream
   * as fallback.
   * @this {SterownikKanalu}
   * @param {AbortSignal} sygnal
   * @param {() => void} naGotowosc
   */
  async cyklPolaczenia(sygnal, naGotowosc) {
    if (this.zegar.teraz() >= this.wsOdCzasu) {
      try {
        await this.polaczenieWs(
          adresKanalu(this.klient.baza),
          /** @type {{deviceId: string}} */ (this.tozsamosc).deviceId,
          this.ostatniSeq,
          sygnal,
          () => {
            this.ustawTransport('ws');
            naGotowosc();
          },
        );
        return;
      } catch (blad) {
        if (!(blad instanceof BladKanaluWs) || !blad.przedGotowoscia) throw blad;
        this.wsOdCzasu = this.zegar.teraz() + PAUZA_WS_MS;
      }
    }
    if (sygnal.aborted) return;
    await this.klient.strumien(
      this.ostatniSeq,
      (zdarzenie) => this.obsluz(zdarzenie),
      sygnal,
      () => {
        this.ustawTransport('sse');
        naGotowosc();
      },
      () => {
        this.aktywnosc = this.zegar.teraz();
      },
    );
  },

  /**
   * One WebSocket connection. Resolves when it was cancelled, rejects with a
   * `BladKanaluWs` when it failed.
   * @this {SterownikKanalu}
   * @param {string} adres
   * @param {string} deviceId
   * @param {number|null} odSeq resume position for the first challenge
   * @param {AbortSignal} sygnal
   * @param {() => void} naGotowosc
   * @returns {Promise<void>}
   */
  polaczenieWs(adres, deviceId, odSeq, sygnal, naGotowosc) {
    return new Promise((resolve, reject) => {
      if (sygnal.aborted) {
        resolve();
        return;
      }
      /** @type {GniazdoWs} */
      let gniazdo;
      try {
        gniazdo = this.fabrykaWs(adres);
      } catch {
        reject(new BladKanaluWs('Nie można otworzyć gniazda WebSocket.', true, 0));
        return;
      }
      let gotowy = false;
      let zakonczone = false;
      let pierwszeWyzwanie = true;
      const zamknij = () => {
        try {
          gniazdo.close(1000);
        } catch {
          // a socket that cannot be closed is left to the browser
        }
      };
      /** @param {BladKanaluWs} [blad] */
      const zakoncz = (blad) => {
        if (zakonczone) return;
        zakonczone = true;
        sygnal.removeEventListener('abort', naPrzerwanie);
        if (blad) reject(blad);
        else resolve();
      };
      const naPrzerwanie = () => {
        zamknij();
        zakoncz();
      };
      sygnal.addEventListener('abort', naPrzerwanie);

      gniazdo.onerror = () => {
        // the close that follows decides
      };
      gniazdo.onclose = (zdarzenie) => {
        if (sygnal.aborted) zakoncz();
        else zakoncz(bladZamkniecia(Number(zdarzenie?.code) || 0, gotowy));
      };
      gniazdo.onmessage = (wiadomosc) => {
        if (zakonczone) return;
        this.aktywnosc = this.zegar.teraz();
        let ramka;
        try {
          ramka = JSON.parse(String(wiadomosc.data));
        } catch {
          return;
        }
        if (!ramka || typeof ramka !== 'object') return;
        if (ramka.type === 'auth.challenge') {
          const nonce = ramka.payload?.nonce;
          const tekst = tekstWyzwania(nonce === undefined || nonce === null ? '' : String(nonce), deviceId);
          const seq = pierwszeWyzwanie ? odSeq : null;
          pierwszeWyzwanie = false;
          podpiszTekst(tekst).then(
            (signature) => {
              if (zakonczone) return;
              /** @type {Record<string, unknown>} */
              const payload = { deviceId, signature };
              if (seq !== null && seq !== undefined) payload.lastEventId = seq;
              gniazdo.send(
                JSON.stringify({
                  type: 'auth.response',
                  id: crypto.randomUUID(),
                  sessionId: 'system',
                  payload,
                  status: 'ok',
                  timestamp: new Date(this.zegar.teraz()).toISOString(),
                }),
              );
            },
            () => {
              if (zakonczone) return;
              zakoncz(new BladKanaluWs('Nie można podpisać wyzwania.', !gotowy, 0));
              zamknij();
            },
          );
          return;
        }
        if (ramka.type === 'system.heartbeat') return;
        if (ramka.type === 'stream.ready' && !gotowy) {
          gotowy = true;
          naGotowosc();
        }
        // A failure here goes up to the page's error logging; the socket goes on.
        this.obsluz(ramka);
      };
    });
  },

  /**
   * Handles one event: activity, resume position, the controller's own
   * handling, then every listener in registration order.
   * @this {SterownikKanalu}
   * @param {any} zdarzenie
   */
  obsluz(zdarzenie) {
    this.aktywnosc = this.zegar.teraz();
    if (!zdarzenie || typeof zdarzenie !== 'object') return;
    if (typeof zdarzenie.seq === 'number' && Number.isFinite(zdarzenie.seq)) {
      this.ostatniSeq = Math.max(this.ostatniSeq ?? 0, zdarzenie.seq);
    }
    this.obsluzWlasne(zdarzenie);
    for (const sluchacz of [...this.sluchacze]) sluchacz(zdarzenie);
    for (const obserwator of [...this.obserwatorzyZdarzen]) obserwator(zdarzenie);
  },

  /**
   * The controller's own handling of an event.
   * @this {SterownikKanalu}
   * @param {any} zdarzenie
   */
  obsluzWlasne(zdarzenie) {
    const payload = zdarzenie.payload && typeof zdarzenie.payload === 'object' ? zdarzenie.payload : {};
    switch (zdarzenie.type) {
      case 'stream.ready':
        this.ustawPolaczenie('ok');
        if (this.bylaPrzerwa && payload.resumed !== true) void this.przeladujRozmowe();
        this.bylaPrzerwa = false;
        void this.wyslijSkrzynke();
        void this.odswiezStan();
        break;
      case 'chat.chunk':
        this.rozmowa = przyjmijFragment(this.rozmowa, payload, godzinaZdarzenia(zdarzenie.timestamp));
        break;
      case 'chat.end':
        this.rozmowa = zakonczOdpowiedz(this.rozmowa, payload, godzinaZdarzenia(zdarzenie.timestamp));
        void this.odswiezRozmowy();
        break;
      case 'error':
        if (payload.code === 'E_RESUME_GAP') {
          this.ostatniSeq = null;
          void this.przeladujRozmowe();
          void this.odswiezStan();
        }
        break;
      default:
        if (zdarzenie.type === 'notify.created') {
          const tytul = typeof payload.title === 'string' && payload.title !== '' ? payload.title : teksty.ogolne.nowePowiadomienie;
          this.toast(tytul, 'info');
        }
        if (ODSWIEZAJACE.has(zdarzenie.type)) void this.odswiezStan();
    }
  },

  /**
   * @this {SterownikKanalu}
   * @param {'laczenie'|'ok'|'offline'} stan
   */
  ustawPolaczenie(stan) {
    if (this.polaczenie === stan) return;
    this.polaczenie = stan;
    if (stan === 'offline') {
      this.bylaPrzerwa = true;
      this.transport = null;
    }
    this.powiadomOZmianie();
  },

  /**
   * @this {SterownikKanalu}
   * @param {'ws'|'sse'|null} transport
   */
  ustawTransport(transport) {
    if (this.transport === transport) return;
    this.transport = transport;
    this.powiadomOZmianie();
  },

  /**
   * Idle watchdog: cuts a ready connection that has been silent too long.
   * @this {SterownikKanalu}
   */
  sprawdzBezczynnosc() {
    if (this.polaczenie === 'ok' && this.zegar.teraz() - this.aktywnosc > LIMIT_BEZCZYNNOSCI_MS) {
      this.sterowanie?.abort();
    }
  },

  /**
   * Cancels the current attempt so that the loop reconnects.
   * @this {SterownikKanalu}
   */
  ponowPolaczenie() {
    this.sterowanie?.abort();
  },

  /**
   * Stops the channel: the loop, its wait, the login's timers and every
   * listener.
   * @this {SterownikKanalu}
   */
  zatrzymajPolaczenie() {
    this.przebieg?.abort();
    this.sterowanie?.abort();
    for (const id of this.zegary.splice(0)) this.zegar.wyczyscInterwal(id);
    this.sluchacze.clear();
    this.sluchaczeZmian.clear();
    this.transport = null;
  },
};

/**
 * @typedef {object} CzlonkowieKanalu
 * @property {() => void} zacznijKanal
 * @property {() => Promise<void>} petlaStrumienia
 * @property {(ms: number, sygnaly: AbortSignal[]) => Promise<void>} czekajPrzerwe
 * @property {(sygnal: AbortSignal, naGotowosc: () => void) => Promise<void>} cyklPolaczenia
 * @property {(adres: string, deviceId: string, odSeq: number|null, sygnal: AbortSignal, naGotowosc: () => void) => Promise<void>} polaczenieWs
 * @property {(zdarzenie: any) => void} obsluz
 * @property {(zdarzenie: any) => void} obsluzWlasne
 * @property {(stan: 'laczenie'|'ok'|'offline') => void} ustawPolaczenie
 * @property {(transport: 'ws'|'sse'|null) => void} ustawTransport
 * @property {() => void} sprawdzBezczynnosc
 * @property {() => void} ponowPolaczenie
 * @property {() => void} zatrzymajPolaczenie
 */

/**
 * Sets the channel's fields on a controller and adds the members it does not
 * define itself.
 * @template T
 * @param {T} sterownik
 * @returns {T & StanKanalu & CzlonkowieKanalu}
 */
export function zainicjujKanal(sterownik) {
  const cel = /** @type {any} */ (sterownik);
  Object.assign(cel, poczatkowyStanKanalu());
  for (const [nazwa, metoda] of Object.entries(metodyKanalu)) {
    if (!(nazwa in cel)) cel[nazwa] = metoda;
  }
  return cel;
}

/**
 * Puts the channel's members on a class's prototype (members the class
 * defines itself stay).
 * @template {new (...a: any[]) => any} K
 * @param {K} Klasa
 * @returns {K}
 */
export function zainstalujKanal(Klasa) {
  for (const [nazwa, metoda] of Object.entries(metodyKanalu)) {
    if (!(nazwa in Klasa.prototype)) Klasa.prototype[nazwa] = metoda;
  }
  return Klasa;
}

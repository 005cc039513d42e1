// @ts-check
// The realtime event channel: one live stream of core events per login, over a
// WebSocket when one can be established and over the Server-Sent Events
// stream otherwise, with resumption, back-off and an idle watchdog.
//
// The channel is an object of its own, built with what it needs: the API
// client (the core's address and the signed event stream), a clock (every
// wait goes through it, so tests drive it by hand), a WebSocket factory and
// the sink that takes each event. `zacznij(deviceId)` starts the loop and the
// idle check, `zatrzymaj()` ends both; `ponow()` cuts the current attempt.
// The connection state (`polaczenie`, `transport`) lives here and every
// change of it is told through `naZmianie`.

import { BladRdzenia } from './klient.js';
import { podpiszTekst, tekstWyzwania } from './podpis.js';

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
 * An event of the core as the channel hands it on.
 * @typedef {{ type?: string, seq?: number, payload?: any, timestamp?: string, [pole: string]: unknown }} Zdarzenie
 */

/**
 * Where the channel sends each event, after its own bookkeeping. `luka` says
 * events may have been missed: a stream that became ready after a break
 * without resuming, or a resume position the core no longer has.
 * @typedef {(zdarzenie: Zdarzenie, luka: boolean) => void} UjscieZdarzen
 */

/**
 * @typedef {object} ZaleznosciKanalu
 * @property {import('./klient.js').KlientRdzenia} klient signs the event stream's requests and knows the core's address
 * @property {Zegar} zegar every wait and timestamp of the channel
 * @property {(adres: string) => GniazdoWs} fabrykaWs opens a WebSocket
 * @property {UjscieZdarzen} ujscie
 * @property {(blad: BladRdzenia) => void} naOdwolanie the core rejected the device; the loop has ended
 * @property {() => void} [naZmianie] the connection state or the transport changed
 */

/** @typedef {'laczenie' | 'ok' | 'offline'} StanPolaczenia */

/**
 * The channel. Cancellation has one form: an AbortController. `przebieg` is
 * the loop's (a new loop or a stop aborts it, which ends its attempt and any
 * back-off wait), `sterowanie` the current attempt's (the idle watchdog and
 * `ponow` abort only that, so the loop reconnects).
 */
export class KanalZdarzen {
  /** @param {ZaleznosciKanalu} zaleznosci */
  constructor({ klient, zegar, fabrykaWs, ujscie, naOdwolanie, naZmianie = () => {} }) {
    this.klient = klient;
    this.zegar = zegar;
    this.fabrykaWs = fabrykaWs;
    /** @private */
    this.ujscie = ujscie;
    /** @private */
    this.naOdwolanie = naOdwolanie;
    /** @private */
    this.naZmianie = naZmianie;
    /** @type {StanPolaczenia} */
    this.polaczenie = 'laczenie';
    /** @type {'ws' | 'sse' | null} */
    this.transport = null;
    /** @type {number | null} the highest event number seen: where a new connection resumes */
    this.ostatniSeq = null;
    /** @type {number} clock time of the last sign of life */
    this.aktywnosc = 0;
    /** @type {number} no WebSocket attempt before this clock time */
    this.wsOdCzasu = 0;
    /** @type {boolean} the connection was lost since the last readiness */
    this.bylaPrzerwa = false;
    /** @type {string} the device the stream is opened for */
    this.deviceId = '';
    /** @private @type {AbortController | null} */
    this.przebieg = null;
    /** @private @type {AbortController | null} */
    this.sterowanie = null;
    /** @private @type {any} */
    this.kontrolaBezczynnosci = null;
  }

  /**
   * Starts the channel for a device: forgets the resume position and the
   * WebSocket pause, starts the loop and the idle check.
   * @param {string} deviceId
   */
  zacznij(deviceId) {
    this.zatrzymajKontrole();
    this.deviceId = deviceId;
    this.ostatniSeq = null;
    this.wsOdCzasu = 0;
    this.petlaStrumienia().catch(() => {});
    this.kontrolaBezczynnosci = this.zegar.ustawInterwal(() => this.sprawdzBezczynnosc(), SPRAWDZANIE_BEZCZYNNOSCI_MS);
  }

  /** Stops the channel: the loop, its attempt, its wait and the idle check. */
  zatrzymaj() {
    this.przebieg?.abort();
    this.sterowanie?.abort();
    this.zatrzymajKontrole();
    this.transport = null;
  }

  /** @private */
  zatrzymajKontrole() {
    if (this.kontrolaBezczynnosci === null) return;
    this.zegar.wyczyscInterwal(this.kontrolaBezczynnosci);
    this.kontrolaBezczynnosci = null;
  }

  /** Cancels the current attempt so that the loop reconnects (at once when it was waiting). */
  ponow() {
    this.sterowanie?.abort();
  }

  /**
   * The stream loop: one connection attempt after another with back-off,
   * until the channel is stopped or the identity is rejected.
   * @private
   */
  async petlaStrumienia() {
    // A new loop replaces any older one; a stopped loop never resumes.
    this.przebieg?.abort();
    const przebieg = new AbortController();
    this.przebieg = przebieg;
    const zywa = () => !przebieg.signal.aborted;
    let proby = 0;
    while (zywa()) {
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
        this.naOdwolanie(blad);
        return;
      }
      if (!zywa()) return;
      this.ustawPolaczenie('offline');
      // When the client cut the connection itself the wait runs its full length;
      // otherwise `ponow` ends it at once. A stop always ends it.
      const konczace = sterowanie.signal.aborted ? [przebieg.signal] : [przebieg.signal, sterowanie.signal];
      await this.czekajPrzerwe(przerwaPonowienia(proby), konczace);
      proby += 1;
    }
  }

  /**
   * Waits `ms`, or less when one of `sygnaly` fires.
   * @private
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
  }

  /**
   * One connection attempt: the WebSocket unless paused, then the event stream
   * as fallback.
   * @private
   * @param {AbortSignal} sygnal
   * @param {() => void} naGotowosc
   */
  async cyklPolaczenia(sygnal, naGotowosc) {
    if (this.zegar.teraz() >= this.wsOdCzasu) {
      try {
        await this.polaczenieWs(adresKanalu(this.klient.baza), this.deviceId, this.ostatniSeq, sygnal, () => {
          this.ustawTransport('ws');
          naGotowosc();
        });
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
  }

  /**
   * One WebSocket connection. Resolves when it was cancelled, rejects with a
   * `BladKanaluWs` when it failed.
   * @private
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
  }

  /**
   * Takes one event from either transport: activity, resume position,
   * readiness and resume gaps, then the sink. A failure of the sink goes up.
   * @param {Zdarzenie} zdarzenie
   */
  obsluz(zdarzenie) {
    this.aktywnosc = this.zegar.teraz();
    if (!zdarzenie || typeof zdarzenie !== 'object') return;
    if (typeof zdarzenie.seq === 'number' && Number.isFinite(zdarzenie.seq)) {
      this.ostatniSeq = Math.max(this.ostatniSeq ?? 0, zdarzenie.seq);
    }
    const payload = zdarzenie.payload && typeof zdarzenie.payload === 'object' ? zdarzenie.payload : {};
    let luka = false;
    if (zdarzenie.type === 'stream.ready') {
      this.ustawPolaczenie('ok');
      luka = this.bylaPrzerwa && payload.resumed !== true;
      this.bylaPrzerwa = false;
    } else if (zdarzenie.type === 'error' && payload.code === 'E_RESUME_GAP') {
      this.ostatniSeq = null;
      luka = true;
    }
    this.ujscie(zdarzenie, luka);
  }

  /** @param {StanPolaczenia} stan */
  ustawPolaczenie(stan) {
    if (this.polaczenie === stan) return;
    this.polaczenie = stan;
    if (stan === 'offline') {
      this.bylaPrzerwa = true;
      this.transport = null;
    }
    this.naZmianie();
  }

  /** @param {'ws' | 'sse' | null} transport */
  ustawTransport(transport) {
    if (this.transport === transport) return;
    this.transport = transport;
    this.naZmianie();
  }

  /** Idle watchdog: cuts a ready connection that has been silent too long. */
  sprawdzBezczynnosc() {
    if (this.polaczenie === 'ok' && this.zegar.teraz() - this.aktywnosc > LIMIT_BEZCZYNNOSCI_MS) {
      this.sterowanie?.abort();
    }
  }
}

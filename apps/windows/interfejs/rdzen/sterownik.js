// @ts-check
// The application controller of the main window. It puts together the parts
// and owns the login: the state store (magazyn-stanu.js), the event channel
// (kanal.js), the conversation operations (rozmowa.js) and the frame with its
// router (rama.js). It decides between the pairing screen and the modules,
// keeps the state snapshot fresh, handles the core's events before the
// screens' listeners see them, and is what every screen gets as its context.

import { teksty } from '../widoki/teksty.js';
import { pokazParowanie, sparuj, zapomnijUrzadzenie, obsluzOdwolanie } from './parowanie.js';
import { KanalZdarzen, zegarSystemowy } from './kanal.js';
import { ObslugaRozmowy, godzinaZdarzenia, przyjmijFragment, zakonczOdpowiedz } from './rozmowa.js';
import { MagazynStanu } from './magazyn-stanu.js';
import { Rama } from './rama.js';
import { Subskrypcje } from './subskrypcje.js';
import { BladRdzenia, tytulBledu } from './klient.js';

export const ODSWIEZANIE_STANU_MS = 30_000;
export const OSTATNIE_ROZMOWY_POBIERZ = 6;
/** How long a login's frame waits for the event stream's first answer. */
export const CZEKANIE_NA_STRUMIEN_MS = 150;

/** Events after which the state snapshot is refreshed. */
const ODSWIEZAJACE = new Set(['notify.created', 'decisions.pending', 'agents.state', 'queue.changed']);

/**
 * @typedef {import('./kanal.js').Zdarzenie} Zdarzenie
 * @typedef {import('./tozsamosc.js').TozsamoscUrzadzenia} TozsamoscUrzadzenia
 * @typedef {{ wczytaj(): Promise<TozsamoscUrzadzenia | null>, zapisz(t: TozsamoscUrzadzenia): Promise<void>,
 *   usun(): Promise<void>, utworzKlucz?(): Promise<string> }} MagazynTozsamosci
 */

/**
 * @typedef {object} OpcjeSterownika
 * @property {string} [ochronaKlucza] how the shell protects the device key (shown on the pairing screen)
 * @property {string[]} [skrzynkiPoczty] the owner's mailbox names offered by the credential form (fixed by the build)
 * @property {import('./kanal.js').Zegar} [zegar] the clock of every timer (tests give a fake one)
 * @property {Storage} [magazynLokalny] where the last opened conversation is kept (the page's localStorage when absent)
 */

/** @param {unknown} blad */
function zglosNieobsluzony(blad) {
  const zglos = /** @type {any} */ (globalThis).reportError;
  if (typeof zglos === 'function') zglos(blad);
  else console.error(blad);
}

/**
 * The controller. One per window; created by the desktop layer.
 */
export class SterownikAplikacji {
  /**
   * @param {import('./klient.js').KlientRdzeniaWindows} klient the API client
   * @param {MagazynTozsamosci} magazyn identity store
   * @param {(adres?: string) => import('./kanal.js').GniazdoWs} fabrykaWs opens the channel's WebSocket
   * @param {OpcjeSterownika} [opcje]
   */
  constructor(klient, magazyn, fabrykaWs, opcje = {}) {
    this.klient = klient;
    this.magazyn = magazyn;
    this.ochronaKlucza = opcje.ochronaKlucza ?? '';
    /** @type {string[]} */
    this.skrzynkiPoczty = opcje.skrzynkiPoczty ?? [];
    this.zegar = opcje.zegar ?? zegarSystemowy;
    /** @type {TozsamoscUrzadzenia | null} the logged-in device; null on the pairing screen */
    this.tozsamosc = null;
    this.stan = new MagazynStanu();
    /** @private @type {Subskrypcje<(z: Zdarzenie) => void>} the screens' event listeners (`nasluchuj`) */
    this.sluchacze = new Subskrypcje();
    /** @private @type {Subskrypcje<(z: Zdarzenie) => void>} the page's own event handlers (`poZdarzeniu`) */
    this.obserwatorzy = new Subskrypcje();
    this.kanal = new KanalZdarzen({
      klient,
      zegar: this.zegar,
      fabrykaWs,
      ujscie: (zdarzenie, luka) => this.obsluzZdarzenie(zdarzenie, luka),
      naOdwolanie: (blad) => this.obsluzOdwolanie(blad),
      naZmianie: () => this.stan.powiadom(),
    });
    this.rozmowy = new ObslugaRozmowy({
      klient,
      stan: this.stan,
      magazynLokalny: opcje.magazynLokalny,
      powiadomUi: () => this.powiadomUi(),
      zglosBlad: (blad) => this.zglosBlad(blad),
    });
    this.rama = new Rama({
      kontekst: this,
      stan: this.stan,
      kanal: this.kanal,
      zegar: this.zegar,
      zalogowany: () => !!this.tozsamosc,
      otworzRozmowe: (id) => this.rozmowy.otworzRozmowe(id),
    });
    /** @private @type {AbortController | null} a login's wait for the stream before its frame */
    this.czekanieNaStrumien = null;
    /** @private @type {any} the login's state refresh timer */
    this.odswiezanie = null;
    this.pobieranieStanu = false;
  }

  // --- what the screens read ------------------------------------------------

  /** The window's root element. */
  get korzen() {
    return this.rama.korzen;
  }
  get polaczenie() {
    return this.kanal.polaczenie;
  }
  get transport() {
    return this.kanal.transport;
  }
  get migawka() {
    return this.stan.migawka;
  }
  get pierwszaDecyzja() {
    return this.stan.pierwszaDecyzja;
  }
  get wersjaRdzenia() {
    return this.stan.wersjaRdzenia;
  }
  get ostatnieRozmowy() {
    return this.stan.ostatnieRozmowy;
  }
  /** The open conversation. */
  get rozmowa() {
    return this.stan.rozmowa;
  }

  // --- login ------------------------------------------------------------------

  /**
   * Enters the pairing screen or the modules.
   * @param {HTMLElement} korzen
   */
  async start(korzen) {
    this.rama.korzen = korzen;
    const okno = this.rama.okno;
    okno.addEventListener('hashchange', () => this.rama.pokazEkran());
    okno.addEventListener('online', () => {
      if (this.tozsamosc) this.kanal.ponow();
    });
    okno.addEventListener('offline', () => this.kanal.ustawPolaczenie('offline'));
    let tozsamosc;
    try {
      tozsamosc = await this.magazyn.wczytaj();
    } catch {
      tozsamosc = null;
    }
    if (tozsamosc && tozsamosc.deviceId) this.zalogujZ(tozsamosc);
    else this.pokazParowanie();
  }

  /**
   * Logs in with a paired identity.
   * @param {TozsamoscUrzadzenia} tozsamosc
   */
  zalogujZ(tozsamosc) {
    this.tozsamosc = tozsamosc;
    this.klient.ustawTozsamosc({ deviceId: tozsamosc.deviceId, prywatny: tozsamosc.klucze?.prywatny });
    // The channel opens first, and the frame is built once the stream has answered (ready or
    // lost) or CZEKANIE_NA_STRUMIEN_MS have passed: the handshake's messages then reach an idle
    // page instead of waiting behind the frame's layout and paint (tens of milliseconds in a
    // window rendered in software), and the first painted frame already shows the connection.
    const pierwszeLaczenie = this.kanal.polaczenie === 'laczenie';
    this.kanal.zacznij(tozsamosc.deviceId);
    // A later login of the page finds the stream's state from before: nothing to wait for.
    if (!pierwszeLaczenie) {
      this.pokazZalogowanego(tozsamosc);
      return;
    }
    const czekanie = new AbortController();
    this.czekanieNaStrumien = czekanie;
    const dalej = () => {
      if (czekanie.signal.aborted) return;
      czekanie.abort();
      if (this.tozsamosc === tozsamosc) this.pokazZalogowanego(tozsamosc);
    };
    const limit = this.zegar.ustawCzasomierz(dalej, CZEKANIE_NA_STRUMIEN_MS);
    czekanie.signal.addEventListener('abort', () => this.zegar.wyczyscCzasomierz(limit), { once: true });
    this.stan.naZmianie(() => {
      if (this.kanal.polaczenie !== 'laczenie') dalej();
    }, czekanie.signal);
  }

  /**
   * The rest of a login: the frame and the current screen, then the loads and timers that
   * draw into them.
   * @private
   * @param {TozsamoscUrzadzenia} tozsamosc
   */
  pokazZalogowanego(tozsamosc) {
    this.rama.zbuduj();
    this.rama.pokazEkran();
    Promise.resolve()
      .then(() => this.rozmowy.wczytajOstatniaRozmowe())
      .catch(() => {});
    this.odswiezStan();
    if (this.odswiezanie !== null) this.zegar.wyczyscInterwal(this.odswiezanie);
    this.odswiezanie = this.zegar.ustawInterwal(() => this.odswiezStan(), ODSWIEZANIE_STANU_MS);
    Promise.resolve()
      .then(() => this.klient.zdrowie())
      .then(
        (odp) => {
          if (this.tozsamosc !== tozsamosc) return;
          this.stan.zmien({ wersjaRdzenia: odp && odp.version !== undefined && odp.version !== null ? String(odp.version) : '' });
        },
        () => {},
      );
  }

  /**
   * Stops the login's live parts: the channel, the state refresh timer and
   * the screens' event listeners.
   */
  zatrzymajPolaczenie() {
    this.czekanieNaStrumien?.abort();
    this.kanal.zatrzymaj();
    if (this.odswiezanie !== null) this.zegar.wyczyscInterwal(this.odswiezanie);
    this.odswiezanie = null;
    this.sluchacze.wyczysc();
  }

  /** @param {string} [komunikat] */
  pokazParowanie(komunikat) {
    pokazParowanie(this, komunikat);
  }

  /**
   * @param {string} kod
   * @param {string} nazwa
   */
  sparuj(kod, nazwa) {
    return sparuj(this, kod, nazwa);
  }

  zapomnijUrzadzenie() {
    return zapomnijUrzadzenie(this);
  }

  /** @param {BladRdzenia} blad the failure that ended the event stream */
  obsluzOdwolanie(blad) {
    obsluzOdwolanie(this, blad);
  }

  /** Empties the conversation, the outbox, the recent list and the stored last conversation. */
  wyczyscDaneSesji() {
    this.rozmowy.wyczysc();
    this.stan.ostatnieRozmowy = [];
  }

  // --- navigation and messages ------------------------------------------------

  /**
   * Navigates to a module; the module already shown is mounted afresh.
   * @param {string} ekran
   * @param {string} [podsciezka]
   */
  idz(ekran, podsciezka = '') {
    this.rama.idz(ekran, podsciezka);
  }

  /**
   * Shows a short message at the bottom of the window.
   * @param {string} tekst
   * @param {'info' | 'blad'} [rodzaj]
   */
  toast(tekst, rodzaj = 'info') {
    this.rama.toast(tekst, rodzaj);
  }

  /**
   * Reports a failure: offline only changes the connection state, a core error
   * shows its title, anything else the generic failure text.
   * @param {unknown} blad
   */
  zglosBlad(blad) {
    if (blad instanceof BladRdzenia && blad.offline) {
      this.kanal.ustawPolaczenie('offline');
    } else if (blad instanceof BladRdzenia) {
      this.toast(blad.message, 'blad');
    } else {
      this.toast(tytulBledu(blad, teksty.ogolne.bladDzialania), 'blad');
    }
  }

  // --- the open conversation ----------------------------------------------------

  /** @param {string} id */
  otworzRozmowe(id) {
    return this.rozmowy.otworzRozmowe(id);
  }

  nowaRozmowa() {
    this.rozmowy.nowaRozmowa();
  }

  /** @param {string} tekst */
  wyslijWiadomosc(tekst) {
    return this.rozmowy.wyslijWiadomosc(tekst);
  }

  /** @param {string} id */
  ponowWiadomosc(id) {
    return this.rozmowy.ponowWiadomosc(id);
  }

  // --- subscriptions ------------------------------------------------------------

  /**
   * Registers an event listener until `sygnal` fires, the function returned
   * is called or the login's channel stops.
   * @param {(z: Zdarzenie) => void} funkcja
   * @param {AbortSignal} [sygnal]
   * @returns {() => void}
   */
  nasluchuj(funkcja, sygnal) {
    return this.sluchacze.dodaj(funkcja, sygnal);
  }

  /**
   * Registers a listener of shared state changes until `sygnal` fires or the
   * function returned is called.
   * @param {() => void} funkcja
   * @param {AbortSignal} [sygnal]
   * @returns {() => void}
   */
  naZmianie(funkcja, sygnal) {
    return this.stan.naZmianie(funkcja, sygnal);
  }

  /**
   * Registers a handler of the page itself that runs after the controller and
   * every listener have handled an event. Unlike `nasluchuj` it outlives a
   * stop of the channel (logout, revocation), so it is registered once.
   * @param {(z: Zdarzenie) => void} funkcja
   * @param {AbortSignal} [sygnal]
   * @returns {() => void}
   */
  poZdarzeniu(funkcja, sygnal) {
    return this.obserwatorzy.dodaj(funkcja, sygnal);
  }

  /** How many event listeners and state subscribers there are (the frame is one of the latter). */
  get ileSubskrypcji() {
    return { sluchacze: this.sluchacze.rozmiar, zmiany: this.stan.ileSubskrybentow, obserwatorzy: this.obserwatorzy.rozmiar };
  }

  // --- events ---------------------------------------------------------------------

  /**
   * The channel's sink: the controller's own handling of an event, then every
   * listener in registration order, then the page's handlers. A failing
   * listener ends this event's round and goes up.
   * @param {Zdarzenie} zdarzenie
   * @param {boolean} luka events may have been missed
   */
  obsluzZdarzenie(zdarzenie, luka) {
    this.obsluzWlasne(zdarzenie, luka);
    this.sluchacze.kazdy((f) => f(zdarzenie));
    this.obserwatorzy.kazdy((f) => f(zdarzenie));
  }

  /**
   * @private
   * @param {Zdarzenie} zdarzenie
   * @param {boolean} luka
   */
  obsluzWlasne(zdarzenie, luka) {
    const payload = zdarzenie.payload && typeof zdarzenie.payload === 'object' ? zdarzenie.payload : {};
    switch (zdarzenie.type) {
      case 'stream.ready':
        if (luka) void this.rozmowy.przeladujRozmowe();
        void this.rozmowy.wyslijSkrzynke();
        void this.odswiezStan();
        break;
      case 'chat.chunk':
        this.stan.rozmowa = przyjmijFragment(this.stan.rozmowa, payload, godzinaZdarzenia(zdarzenie.timestamp));
        break;
      case 'chat.end':
        this.stan.rozmowa = zakonczOdpowiedz(this.stan.rozmowa, payload, godzinaZdarzenia(zdarzenie.timestamp));
        void this.odswiezRozmowy();
        break;
      case 'error':
        if (luka) {
          void this.rozmowy.przeladujRozmowe();
          void this.odswiezStan();
        }
        break;
      default:
        if (zdarzenie.type === 'notify.created') {
          const tytul = typeof payload.title === 'string' && payload.title !== '' ? payload.title : teksty.ogolne.nowePowiadomienie;
          this.toast(tytul, 'info');
        }
        if (ODSWIEZAJACE.has(String(zdarzenie.type))) void this.odswiezStan();
    }
  }

  /**
   * Tells the event listeners that the interface itself changed the
   * conversation. A failing listener does not stop the others.
   */
  powiadomUi() {
    const zdarzenie = {
      type: 'ui.rozmowa',
      id: '',
      sessionId: '',
      payload: {},
      status: 'ok',
      timestamp: new Date().toISOString(),
    };
    this.sluchacze.kazdy((sluchacz) => {
      try {
        sluchacz(zdarzenie);
      } catch (blad) {
        zglosNieobsluzony(blad);
      }
    });
  }

  // --- the state snapshot ---------------------------------------------------------

  /** Refreshes the state snapshot; a refresh asked for while one runs is dropped. */
  async odswiezStan() {
    if (!this.tozsamosc || this.pobieranieStanu) return;
    this.pobieranieStanu = true;
    const dla = this.tozsamosc;
    try {
      const migawka = await this.klient.stan();
      if (this.tozsamosc !== dla) return;
      this.stan.migawka = migawka;
      /** @type {import('./magazyn-stanu.js').PierwszaDecyzja | null} */
      let pierwsza = null;
      if (Number(migawka?.pendingDecisions) > 0) {
        try {
          const odp = await this.klient.decyzje('pending');
          const p = Array.isArray(odp?.items) ? odp.items[0] : null;
          pierwsza = p ? { id: p.id, title: p.title } : null;
        } catch {
          pierwsza = null;
        }
        if (this.tozsamosc !== dla) return;
      }
      this.stan.pierwszaDecyzja = pierwsza;
      this.odswiezRozmowy();
      if (this.kanal.polaczenie === 'offline') this.kanal.ponow();
      this.stan.powiadom();
    } catch (blad) {
      if (blad && /** @type {any} */ (blad).offline && this.tozsamosc === dla) this.kanal.ustawPolaczenie('offline');
    } finally {
      this.pobieranieStanu = false;
    }
  }

  /** Refreshes the recent conversations list; a failure keeps the old one. */
  async odswiezRozmowy() {
    const dla = this.tozsamosc;
    try {
      const odp = await this.klient.rozmowy(OSTATNIE_ROZMOWY_POBIERZ);
      if (this.tozsamosc !== dla) return;
      const otwarta = this.stan.rozmowa?.rozmowaId;
      const wpis = (/** @type {import('./magazyn-stanu.js').WpisRozmowy[]} */ lista) =>
        otwarta ? lista.find((r) => r && r.conversationId === otwarta) : null;
      const przed = wpis(this.stan.ostatnieRozmowy);
      this.stan.ostatnieRozmowy = Array.isArray(odp?.items) ? odp.items : [];
      this.rama.rysujLicznikiIRozmowy();
      // The conversation screen titles the open conversation from this list,
      // so a change of its own entry is a change of shared state; a new list
      // alone is not.
      const po = wpis(this.stan.ostatnieRozmowy);
      if (!!przed !== !!po || przed?.title !== po?.title || przed?.updatedAt !== po?.updatedAt) this.stan.powiadom();
    } catch {
      // the old list stays
    }
  }
}

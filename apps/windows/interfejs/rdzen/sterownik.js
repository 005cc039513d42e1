// @ts-check
// The application controller of the main window: it decides between the
// pairing screen and the modules, builds the window frame, routes by the URL
// fragment, mounts and unmounts the screens, keeps a small snapshot of the
// core's state fresh and offers the screens one shared set of data and
// operations. The realtime channel and the conversation state live on the
// same object (installed from kanal.js and rozmowa.js below).

import { teksty, wstaw } from '../widoki/teksty.js';
import { zabezpiecz, ikona, plakietka } from '../widoki/znaczniki.js';
import { przelaczMotyw } from '../widoki/preferencje.js';
import { animujEkran, animujToast, animujZnikniecie } from '../widoki/animacje.js';
import { montujRozmowe } from '../widoki/rozmowa.js';
import { montujTeraz } from '../widoki/teraz.js';
import { montujHistorie } from '../widoki/historia.js';
import { montujKontekst } from '../widoki/kontekst.js';
import { montujUstawienia } from '../widoki/ustawienia.js';
import { montujAplikacje } from '../widoki/aplikacje.js';
import { montujWiecej } from '../widoki/wiecej.js';
import { montujDziennik } from '../widoki/dziennik.js';
import { montujDecyzje } from '../widoki/decyzje.js';
import { montujPamiec } from '../widoki/pamiec.js';
import { montujWiadomosci } from '../widoki/wiadomosci.js';
import { zamontujEkran } from '../widoki/ekran.js';
import { pokazParowanie, sparuj, zapomnijUrzadzenie, obsluzOdwolanie } from './parowanie.js';
import { zainicjujKanal } from './kanal.js';
import { zainicjujRozmowe, pustaRozmowa } from './rozmowa.js';

export const ODSWIEZANIE_STANU_MS = 30_000;
export const OSTATNIE_ROZMOWY_POBIERZ = 6;
export const OSTATNIE_ROZMOWY_POKAZ = 5;
export const TOAST_MS = 6_000;

/** @typedef {import('../widoki/ekran.js').MontowanieEkranu} MontowanieEkranu @typedef {import('../widoki/ekran.js').Ekran} Ekran */

/**
 * @typedef {{ grupa: 'glowne' | 'dodatkowe', ekran: string, nazwa: string, ikona: string, montuj: MontowanieEkranu, panel: boolean }} Modul
 */

/** @type {readonly Modul[]} */
export const MODULY = Object.freeze([
  { grupa: 'glowne', ekran: 'rozmowa', ikona: 'rozmowa', montuj: montujRozmowe, panel: true },
  { grupa: 'glowne', ekran: 'kontekst', ikona: 'kontekst', montuj: montujKontekst, panel: false },
  { grupa: 'glowne', ekran: 'decyzje', ikona: 'decyzja', montuj: montujDecyzje, panel: false },
  { grupa: 'glowne', ekran: 'wiadomosci', ikona: 'wiadomosc', montuj: montujWiadomosci, panel: false },
  { grupa: 'glowne', ekran: 'pamiec', ikona: 'pamiec', montuj: montujPamiec, panel: false },
  { grupa: 'glowne', ekran: 'dziennik', ikona: 'dziennik', montuj: montujDziennik, panel: false },
  { grupa: 'dodatkowe', ekran: 'historia', ikona: 'rozmowa', montuj: montujHistorie, panel: false },
  { grupa: 'dodatkowe', ekran: 'aplikacje', ikona: 'start', montuj: montujAplikacje, panel: false },
  { grupa: 'dodatkowe', ekran: 'ustawienia', ikona: 'ustawienia', montuj: montujUstawienia, panel: false },
  { grupa: 'dodatkowe', ekran: 'wiecej', ikona: 'wiecej', montuj: montujWiecej, panel: false },
].map((m) => Object.freeze({ ...m, grupa: /** @type {'glowne' | 'dodatkowe'} */ (m.grupa), nazwa: teksty.nawigacja[m.ekran] })));

const MODUL_DOMYSLNY = 'rozmowa';

/**
 * Parses a URL fragment into a route: a leading "#" and one "/" after it go,
 * everything from the first "?" is cut, the first part names the module.
 * @param {string} fragment
 * @returns {{ ekran: string, podsciezka: string }}
 */
export function przetworzFragment(fragment) {
  let f = String(fragment ?? '');
  if (f.startsWith('#')) f = f.slice(1);
  if (f.startsWith('/')) f = f.slice(1);
  const pytajnik = f.indexOf('?');
  if (pytajnik >= 0) f = f.slice(0, pytajnik);
  const czesci = f.split('/');
  const pierwsza = czesci.shift() ?? '';
  const znany = MODULY.some((m) => m.ekran === pierwsza);
  return { ekran: znany ? pierwsza : MODUL_DOMYSLNY, podsciezka: czesci.join('/') };
}

/** @param {string} ekran */
function modul(ekran) {
  return MODULY.find((m) => m.ekran === ekran) ?? MODULY[0];
}

/**
 * Markup of the title bar shared by the frame and the pairing screen.
 * @param {boolean} zWskaznikiem
 */
export function belkaTytulowa(zWskaznikiem) {
  const a = teksty.aplikacja;
  return (
    '<header class="axo-okno__belka app-belka">' +
    '<img class="app-belka__logo" src="/logo/axo-sygnet.svg" width="22" height="22" alt="">' +
    `<span class="app-belka__nazwa">${zabezpiecz(a.nazwa)}</span>` +
    (zWskaznikiem ? '<span id="belka-stan" class="app-belka__stan"></span>' : '') +
    '<div class="app-belka__koniec">' +
    `<button type="button" class="axo-przycisk axo-przycisk--ikona app-belka__motyw" data-akcja="motyw"` +
    ` aria-label="${zabezpiecz(a.przelaczMotywAria)}" title="${zabezpiecz(a.przelaczMotywPodpowiedz)}">` +
    `<span class="app-belka__ikona-jasna">${ikona('slonce')}</span>` +
    `<span class="app-belka__ikona-ciemna">${ikona('ksiezyc')}</span></button></div></header>`
  );
}

/**
 * Adds `funkcja` to `zbior` until `sygnal` fires or the returned function is called.
 * @template F
 * @param {Set<F>} zbior
 * @param {F} funkcja
 * @param {AbortSignal} [sygnal]
 * @returns {() => void}
 */
function dopisz(zbior, funkcja, sygnal) {
  if (sygnal?.aborted) return () => {};
  zbior.add(funkcja);
  const odpisz = () => {
    zbior.delete(funkcja);
    sygnal?.removeEventListener('abort', odpisz);
  };
  sygnal?.addEventListener('abort', odpisz, { once: true });
  return odpisz;
}

/**
 * The controller. One per window; created by the desktop layer.
 */
export class SterownikAplikacji {
  /**
   * @param {import('./klient.js').KlientRdzeniaWindows} klient the API client
   * @param {{ wczytaj(): Promise<any>, zapisz(t: any): Promise<void>, usun(): Promise<void> }} magazyn identity store
   * @param {(adres?: string) => WebSocket} fabrykaWs opens the channel's WebSocket
   * @param {{ ochronaKlucza?: string, skrzynkiPoczty?: string[] }} [opcje] from the shell's configuration: how it
   *   protects the device key (shown on the pairing screen) and the owner's mailbox names
   */
  constructor(klient, magazyn, fabrykaWs, opcje = {}) {
    this.klient = klient;
    this.magazyn = magazyn;
    this.fabrykaWs = fabrykaWs;
    this.ochronaKlucza = opcje.ochronaKlucza ?? '';
    /** @type {any} */
    this.tozsamosc = null;
    /** @type {any} */
    this.migawka = null;
    /** @type {{ id: string, title: string } | null} */
    this.pierwszaDecyzja = null;
    this.wersjaRdzenia = '';
    /** @type {string[]} the owner's mailbox names offered by the credential form (fixed by the build) */
    this.skrzynkiPoczty = opcje.skrzynkiPoczty ?? [];
    /** @type {any[]} */
    this.ostatnieRozmowy = [];
    /** @type {HTMLElement | null} */
    this.korzen = null;
    /** @type {Set<(z: any) => void>} */
    this.sluchacze = new Set();
    /** @type {Set<() => void>} */
    this.sluchaczeZmian = new Set();
    /** @type {Set<(z: any) => void>} the page's own event handlers (`poZdarzeniu`) */
    this.obserwatorzyZdarzen = new Set();
    /** @type {AbortController} ends with the login: the frame's own subscriptions */
    this.sesja = new AbortController();
    /** @type {Ekran | null} the mounted screen */
    this.ekranZamontowany = null;
    /** @type {Ekran | null} the mounted Now panel */
    this.panelZamontowany = null;
    /** @type {string | null} module of the mounted screen */
    this.ekranBiezacy = null;
    /** @type {any[]} */
    this.zegary = [];
    this.pobieranieStanu = false;
    // Members of the channel and of the conversation, put on this object by
    // the two calls below (declared here for the type checker only).
    /** @type {'laczenie' | 'ok' | 'offline'} */ this.polaczenie;
    /** @type {'ws' | 'sse' | null} */ this.transport;
    /** @type {import('./kanal.js').Zegar} */ this.zegar;
    /** @type {import('./rozmowa.js').StanRozmowy} */ this.rozmowa;
    /** @type {import('./rozmowa.js').PozycjaSkrzynki[]} */ this.skrzynka;
    /** @type {number} */ this.otwarcieRozmowy;
    /** @type {() => void} */ this.zacznijKanal;
    /** @type {(z: any) => void} */ this.obsluz;
    /** @type {(stan: 'laczenie' | 'ok' | 'offline') => void} */ this.ustawPolaczenie;
    /** @type {(transport: 'ws' | 'sse' | null) => void} */ this.ustawTransport;
    /** @type {() => void} */ this.powiadomUi;
    /** @type {() => void} */ this.ponowPolaczenie;
    /** @type {() => void} */ this.zatrzymajPolaczenie;
    /** @type {(id: string) => Promise<void>} */ this.otworzRozmowe;
    /** @type {() => void} */ this.nowaRozmowa;
    /** @type {(tekst: string) => Promise<void>} */ this.wyslijWiadomosc;
    /** @type {(id: string) => Promise<void>} */ this.ponowWiadomosc;
    /** @type {() => Promise<void>} */ this.wczytajOstatniaRozmowe;
    /** @type {(id: string | null) => void} */ this.zapamietajRozmowe;
    zainicjujKanal(this);
    zainicjujRozmowe(this);
  }

  /** The page's window (the root's, so the controller works in any document). */
  get okno() {
    return /** @type {Window} */ (this.korzen?.ownerDocument?.defaultView ?? globalThis.window);
  }

  /**
   * Enters the pairing screen or the modules.
   * @param {HTMLElement} korzen
   */
  async start(korzen) {
    this.korzen = korzen;
    const okno = this.okno;
    okno.addEventListener('hashchange', () => this.pokazEkran());
    okno.addEventListener('online', () => {
      if (this.tozsamosc) this.ponowPolaczenie();
    });
    okno.addEventListener('offline', () => this.ustawPolaczenie('offline'));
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
   * @param {any} tozsamosc
   */
  zalogujZ(tozsamosc) {
    this.sesja.abort();
    this.sesja = new AbortController();
    this.tozsamosc = tozsamosc;
    this.klient.ustawTozsamosc({ deviceId: tozsamosc.deviceId, prywatny: tozsamosc.klucze?.prywatny });
    this.zbudujPowloke();
    this.ekranBiezacy = null;
    this.pokazEkran();
    Promise.resolve()
      .then(() => this.wczytajOstatniaRozmowe())
      .catch(() => {});
    // Clears the stop mark and the resume position, starts the stream loop
    // and the idle check.
    this.zacznijKanal();
    this.odswiezStan();
    this.zegary.push(this.zegar.ustawInterwal(() => this.odswiezStan(), ODSWIEZANIE_STANU_MS));
    const dla = tozsamosc;
    Promise.resolve()
      .then(() => this.klient.zdrowie())
      .then(
        (odp) => {
          if (this.tozsamosc !== dla) return;
          this.wersjaRdzenia = odp && odp.version !== undefined && odp.version !== null ? String(odp.version) : '';
          this.powiadomOZmianie();
        },
        () => {},
      );
  }

  /** Builds the window frame into the root. */
  zbudujPowloke() {
    const korzen = /** @type {HTMLElement} */ (this.korzen);
    const n = teksty.nawigacja;
    const glowne = MODULY.filter((m) => m.grupa === 'glowne');
    const licznik = (/** @type {string} */ ekran, /** @type {string} */ klasa) =>
      `<span class="${klasa}" data-licznik="${ekran}" hidden></span>`;
    const link = (/** @type {Modul} */ m, /** @type {string} */ klasa, /** @type {string} */ klasaLicznika) =>
      `<a class="${klasa}" href="#/${m.ekran}" data-ekran="${m.ekran}">${ikona(m.ikona)}` +
      `<span class="app-nav__nazwa">${zabezpiecz(m.nazwa)}</span>` +
      (klasaLicznika ? licznik(m.ekran, klasaLicznika) : '') +
      '</a>';
    korzen.innerHTML =
      '<div class="app-okno">' +
      belkaTytulowa(true) +
      '<div class="app-cialo">' +
      `<nav class="axo-boczny app-boczny" aria-label="${zabezpiecz(n.modulyAria)}">` +
      `<div class="app-boczny__moduly">${glowne.map((m) => link(m, 'app-boczny__link', 'app-licznik')).join('')}</div>` +
      `<h2 class="axo-nadtytul app-boczny__naglowek">${zabezpiecz(n.ostatnieRozmowy)}</h2>` +
      '<div id="ostatnie-rozmowy" class="app-boczny__rozmowy"></div>' +
      '<div class="app-boczny__dol">' +
      link(modul('aplikacje'), 'app-boczny__link', '') +
      link(modul('ustawienia'), 'app-boczny__link', '') +
      '</div></nav>' +
      '<main class="app-glowny" id="ekran-korzen"></main>' +
      `<aside class="app-panel" id="panel-teraz" aria-label="${zabezpiecz(n.panelAria)}" hidden></aside>` +
      '</div>' +
      `<nav class="axo-nawigacja-dol app-dol" aria-label="${zabezpiecz(n.glownaAria)}">` +
      glowne
        .slice(0, 3)
        .map((m) => link(m, 'app-dol__link', 'axo-licznik'))
        .join('') +
      link(modul('wiecej'), 'app-dol__link', '') +
      '</nav>' +
      '<div class="app-toasty" id="toasty" aria-live="polite"></div>' +
      '</div>';
    this.podepnijMotyw();
    const rozmowy = korzen.querySelector('#ostatnie-rozmowy');
    rozmowy?.addEventListener('click', (e) => {
      const cel = /** @type {HTMLElement} */ (e.target).closest?.('[data-rozmowa]');
      if (!cel) return;
      e.preventDefault();
      this.otworzZListy(/** @type {HTMLElement} */ (cel).dataset.rozmowa || '');
    });
    this.naZmianie(() => {
      this.rysujBelke();
      this.rysujLicznikiIRozmowy();
    }, this.sesja.signal);
    this.rysujBelke();
    this.rysujLicznikiIRozmowy();
  }

  /**
   * Markup of the title bar; the pairing screen's has no connection indicator.
   * @param {boolean} zWskaznikiem
   */
  belkaTytulowa(zWskaznikiem) {
    return belkaTytulowa(zWskaznikiem);
  }

  /** Gives the title bar's theme switch its handler. */
  podepnijMotyw() {
    const przycisk = this.korzen?.querySelector('.app-belka [data-akcja="motyw"]');
    przycisk?.addEventListener('click', () => przelaczMotyw());
  }

  /** @param {string} id */
  async otworzZListy(id) {
    try {
      await this.otworzRozmowe(id);
    } catch {
      this.toast(teksty.nawigacja.otwarcieBlad, 'blad');
      return;
    }
    this.idz('rozmowa', '');
  }

  /** Draws the connection indicator of the title bar. */
  rysujBelke() {
    const el = /** @type {HTMLElement | null} */ (this.korzen?.querySelector('#belka-stan'));
    if (!el) return;
    const p = teksty.polaczenie;
    const transport = this.transport === 'ws' || this.transport === 'sse' ? this.transport : '';
    el.dataset.transport = transport;
    el.title = transport ? wstaw(p.sposob, { sposob: p[transport] }) : p.brak;
    if (this.polaczenie === 'ok') el.innerHTML = plakietka('ok', p.ok);
    else if (this.polaczenie === 'laczenie') el.innerHTML = plakietka('akcent', p.laczenie);
    else el.innerHTML = plakietka('blad', p.offline);
  }

  /** Draws the decision counters and the recent conversations list. */
  rysujLicznikiIRozmowy() {
    const korzen = this.korzen;
    if (!korzen) return;
    const ile = Number(this.migawka?.pendingDecisions) || 0;
    for (const el of korzen.querySelectorAll('[data-licznik]')) {
      const licznik = /** @type {HTMLElement} */ (el);
      if (licznik.dataset.licznik !== 'decyzje' || ile <= 0) {
        licznik.hidden = true;
        licznik.textContent = '';
        continue;
      }
      licznik.hidden = false;
      if (licznik.classList.contains('app-licznik')) {
        licznik.className = 'axo-plakietka axo-plakietka--decyzja axo-plakietka--bez-kropki app-licznik';
      }
      licznik.textContent = String(ile);
    }
    const lista = korzen.querySelector('#ostatnie-rozmowy');
    if (!lista) return;
    const n = teksty.nawigacja;
    const rozmowy = Array.isArray(this.ostatnieRozmowy) ? this.ostatnieRozmowy : [];
    if (rozmowy.length === 0) {
      lista.innerHTML = `<p class="app-boczny__pusto">${zabezpiecz(n.brakRozmow)}</p>`;
      return;
    }
    const otwarta = this.rozmowa?.rozmowaId;
    lista.innerHTML =
      rozmowy
        .slice(0, OSTATNIE_ROZMOWY_POKAZ)
        .map((r) => {
          const biezaca = otwarta && r.conversationId === otwarta ? ' aria-current="true"' : '';
          const tytul = r.title ? String(r.title) : n.rozmowaBezTytulu;
          return (
            `<a class="app-boczny__rozmowa" href="#/rozmowa" data-rozmowa="${zabezpiecz(r.conversationId)}"${biezaca}>` +
            `${zabezpiecz(tytul)}</a>`
          );
        })
        .join('') +
      `<a class="app-boczny__wszystkie" href="#/historia" data-ekran="historia">${zabezpiecz(n.wszystkieRozmowy)}</a>`;
    this.oznaczNawigacje();
  }

  /** Unmounts the screen and the Now panel. */
  odmontujBiezacy() {
    const ekran = this.ekranZamontowany;
    const panel = this.panelZamontowany;
    this.ekranZamontowany = null;
    this.panelZamontowany = null;
    this.ekranBiezacy = null;
    ekran?.odmontuj();
    panel?.odmontuj();
  }

  /** Marks the navigation items of the shown module as current. */
  oznaczNawigacje() {
    const korzen = this.korzen;
    if (!korzen || !this.ekranBiezacy) return;
    const ekran = this.ekranBiezacy;
    const oznaczone = ekran === 'historia' ? ['historia', 'rozmowa'] : [ekran];
    for (const el of korzen.querySelectorAll('[data-ekran]')) {
      if (oznaczone.includes(/** @type {HTMLElement} */ (el).dataset.ekran || '')) el.setAttribute('aria-current', 'page');
      else el.removeAttribute('aria-current');
    }
  }

  /**
   * Shows the screen of the current URL fragment. Another module mounts its
   * screen afresh; a new sub-path of the module shown is only told to it.
   */
  pokazEkran() {
    const korzen = this.korzen;
    if (!this.tozsamosc || !korzen) return;
    const stary = korzen.querySelector('#ekran-korzen.app-glowny');
    if (!stary) return;
    const { ekran, podsciezka } = przetworzFragment(this.okno.location.hash);
    if (ekran === this.ekranBiezacy && this.ekranZamontowany) {
      this.ekranZamontowany.zmienPodsciezke(podsciezka);
      return;
    }
    this.odmontujBiezacy();
    this.ekranBiezacy = ekran;
    const slot = /** @type {HTMLElement} */ (stary.cloneNode(false));
    stary.replaceWith(slot);
    this.oznaczNawigacje();
    const m = modul(ekran);
    const panel = /** @type {HTMLElement | null} */ (korzen.querySelector('#panel-teraz'));
    if (panel) {
      panel.textContent = '';
      panel.hidden = !m.panel;
      if (m.panel) this.panelZamontowany = zamontujEkran(montujTeraz, this, panel, '', this.zegar);
    }
    this.ekranZamontowany = zamontujEkran(m.montuj, this, slot, podsciezka, this.zegar);
    animujEkran(slot);
    slot.ownerDocument.title = wstaw(teksty.aplikacja.tytulDokumentu, { ekran: m.nazwa });
  }

  /**
   * Navigates to a module; the module already shown is mounted afresh.
   * @param {string} ekran
   * @param {string} [podsciezka]
   */
  idz(ekran, podsciezka = '') {
    const cel = `#/${ekran}${podsciezka ? `/${podsciezka}` : ''}`;
    const okno = this.okno;
    if (okno.location.hash === cel) {
      this.ekranBiezacy = null;
      this.pokazEkran();
    } else {
      okno.location.hash = cel;
    }
  }

  /**
   * Shows a short message at the bottom of the window.
   * @param {string} tekst
   * @param {'info' | 'blad'} [rodzaj]
   */
  toast(tekst, rodzaj = 'info') {
    const obszar = this.korzen?.querySelector('#toasty');
    if (!obszar) return;
    const doc = obszar.ownerDocument;
    const blad = rodzaj === 'blad';
    const el = doc.createElement('div');
    el.className = `axo-toast axo-szklo app-toast${blad ? ' app-toast--blad' : ''}`;
    el.setAttribute('role', blad ? 'alert' : 'status');
    el.innerHTML = `<span class="app-toast__ikona">${ikona(blad ? 'uwaga' : 'ok')}</span><span class="app-toast__tekst"></span>`;
    /** @type {HTMLElement} */ (el.lastElementChild).textContent = String(tekst ?? '');
    obszar.appendChild(el);
    animujToast(el);
    this.zegar.ustawCzasomierz(() => animujZnikniecie(el, () => el.remove()), TOAST_MS);
  }

  /**
   * Registers an event listener until `sygnal` fires or the function returned is called.
   * @param {(z: any) => void} funkcja
   * @param {AbortSignal} [sygnal]
   * @returns {() => void}
   */
  nasluchuj(funkcja, sygnal) {
    return dopisz(this.sluchacze, funkcja, sygnal);
  }

  /**
   * Registers a change listener until `sygnal` fires or the function returned is called.
   * @param {() => void} funkcja
   * @param {AbortSignal} [sygnal]
   * @returns {() => void}
   */
  naZmianie(funkcja, sygnal) {
    return dopisz(this.sluchaczeZmian, funkcja, sygnal);
  }

  /**
   * Registers a handler of the page itself that runs after the controller and
   * every listener have handled an event. Unlike `nasluchuj` it outlives a
   * stop of the channel (logout, revocation), so it is registered once.
   * @param {(z: any) => void} funkcja
   * @param {AbortSignal} [sygnal]
   * @returns {() => void}
   */
  poZdarzeniu(funkcja, sygnal) {
    return dopisz(this.obserwatorzyZdarzen, funkcja, sygnal);
  }

  powiadomOZmianie() {
    for (const f of [...this.sluchaczeZmian]) {
      if (this.sluchaczeZmian.has(f)) f();
    }
  }

  /** Refreshes the state snapshot; a refresh asked for while one runs is dropped. */
  async odswiezStan() {
    if (!this.tozsamosc || this.pobieranieStanu) return;
    this.pobieranieStanu = true;
    const dla = this.tozsamosc;
    try {
      const migawka = await this.klient.stan();
      if (this.tozsamosc !== dla) return;
      this.migawka = migawka;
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
      this.pierwszaDecyzja = pierwsza;
      this.odswiezRozmowy();
      if (this.polaczenie === 'offline') this.ponowPolaczenie();
      this.powiadomOZmianie();
    } catch (blad) {
      if (blad && /** @type {any} */ (blad).offline && this.tozsamosc === dla) this.ustawPolaczenie('offline');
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
      const otwarta = this.rozmowa?.rozmowaId;
      const wpis = (/** @type {any[]} */ lista) => (otwarta ? lista.find((r) => r && r.conversationId === otwarta) : null);
      const przed = wpis(this.ostatnieRozmowy);
      this.ostatnieRozmowy = Array.isArray(odp?.items) ? odp.items : [];
      this.rysujLicznikiIRozmowy();
      // The conversation screen titles the open conversation from this list,
      // so a change of its own entry is a change of shared state; a new list
      // alone is not.
      const po = wpis(this.ostatnieRozmowy);
      if (!!przed !== !!po || przed?.title !== po?.title || przed?.updatedAt !== po?.updatedAt) this.powiadomOZmianie();
    } catch {
      // the old list stays
    }
  }

  /** Empties the conversation, the outbox and the stored last conversation. */
  wyczyscRozmowe() {
    this.otwarcieRozmowy += 1;
    this.rozmowa = pustaRozmowa();
    this.skrzynka = [];
    this.zapamietajRozmowe(null);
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

  /** @param {any} blad the failure that ended the event stream */
  obsluzOdwolanie(blad) {
    obsluzOdwolanie(this, blad);
  }
}

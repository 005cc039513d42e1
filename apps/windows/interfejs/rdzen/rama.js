// @ts-check
// The window frame and its router: the title bar with the connection
// indicator, the navigation with the decision counters and the recent
// conversations, the screen slot, the Now panel and the toasts; the route of
// the URL fragment decides which screen is mounted in the slot. The frame
// subscribes to the state store once, for its whole life, and draws only
// while it is built (the pairing screen has none of its parts).

import { teksty, wstaw } from '../widoki/teksty.js';
import { zabezpiecz, ikona, plakietka, odswiezZnaczniki } from '../widoki/znaczniki.js';
import { przelaczMotyw } from '../widoki/preferencje.js';
import { animujEkran, animujToast, animujZnikniecie } from '../widoki/animacje.js';
import { montujTeraz } from '../widoki/teraz.js';
import { zamontujEkran } from '../widoki/ekran.js';
import { MODULY, modul, przetworzFragment } from './moduly.js';

export const OSTATNIE_ROZMOWY_POKAZ = 5;
export const TOAST_MS = 6_000;

/**
 * @typedef {import('../widoki/ekran.js').Ekran} Ekran
 * @typedef {import('../widoki/ekran.js').KontekstEkranu} KontekstEkranu
 * @typedef {import('./moduly.js').Modul} Modul
 */

/**
 * Markup of the title bar shared by the frame and the pairing screen.
 * @param {boolean} zWskaznikiem with the connection indicator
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
 * Gives the theme switch of the title bar in `korzen` its handler.
 * @param {HTMLElement} korzen
 */
export function podepnijMotyw(korzen) {
  const przycisk = korzen.querySelector('.app-belka [data-akcja="motyw"]');
  przycisk?.addEventListener('click', () => przelaczMotyw());
}

/**
 * @typedef {object} ZaleznosciRamy
 * @property {KontekstEkranu} kontekst what the mounted screens get
 * @property {import('./magazyn-stanu.js').MagazynStanu} stan
 * @property {{ readonly polaczenie: import('./kanal.js').StanPolaczenia, readonly transport: 'ws' | 'sse' | null }} kanal
 *   the connection state the title bar shows
 * @property {import('./kanal.js').Zegar} zegar timers of the toasts and the screens
 * @property {() => boolean} zalogowany screens are shown only while a device is logged in
 * @property {(id: string) => Promise<void>} otworzRozmowe opens a conversation of the recent list
 */

export class Rama {
  /** @param {ZaleznosciRamy} zaleznosci */
  constructor({ kontekst, stan, kanal, zegar, zalogowany, otworzRozmowe }) {
    /** @private */
    this.kontekst = kontekst;
    /** @private */
    this.stan = stan;
    /** @private */
    this.kanal = kanal;
    this.zegar = zegar;
    /** @private */
    this.zalogowany = zalogowany;
    /** @private */
    this.otworzRozmowe = otworzRozmowe;
    /** @type {HTMLElement | null} the window's root element */
    this.korzen = null;
    /** @type {Ekran | null} the mounted screen */
    this.ekranZamontowany = null;
    /** @type {Ekran | null} the mounted Now panel */
    this.panelZamontowany = null;
    /** @type {string | null} module of the mounted screen */
    this.ekranBiezacy = null;
    stan.naZmianie(() => {
      this.rysujBelke();
      this.rysujLicznikiIRozmowy();
    });
  }

  /** The page's window (the root's, so the frame works in any document). */
  get okno() {
    return /** @type {Window} */ (this.korzen?.ownerDocument?.defaultView ?? globalThis.window);
  }

  /** Builds the frame into the root; no screen is mounted until `pokazEkran`. */
  zbuduj() {
    const korzen = /** @type {HTMLElement} */ (this.korzen);
    this.odmontujBiezacy();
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
    podepnijMotyw(korzen);
    const rozmowy = korzen.querySelector('#ostatnie-rozmowy');
    rozmowy?.addEventListener('click', (e) => {
      const cel = /** @type {HTMLElement} */ (e.target).closest?.('[data-rozmowa]');
      if (!cel) return;
      e.preventDefault();
      this.otworzZListy(/** @type {HTMLElement} */ (cel).dataset.rozmowa || '');
    });
    this.rysujBelke();
    this.rysujLicznikiIRozmowy();
  }

  /**
   * @private
   * @param {string} id
   */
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
    const { polaczenie, transport: t } = this.kanal;
    const transport = t === 'ws' || t === 'sse' ? t : '';
    el.dataset.transport = transport;
    el.title = transport ? wstaw(p.sposob, { sposob: p[transport] }) : p.brak;
    const odznaka =
      polaczenie === 'ok'
        ? plakietka('ok', p.ok)
        : polaczenie === 'laczenie'
          ? plakietka('akcent', p.laczenie)
          : plakietka('blad', p.offline);
    odswiezZnaczniki(el, odznaka);
  }

  /** Draws the decision counters and the recent conversations list. */
  rysujLicznikiIRozmowy() {
    const korzen = this.korzen;
    if (!korzen) return;
    const ile = Number(this.stan.migawka?.pendingDecisions) || 0;
    const klasaLicznika = 'axo-plakietka axo-plakietka--decyzja axo-plakietka--bez-kropki app-licznik';
    // Only what changed is written: a counter written again is laid out and painted again.
    for (const el of korzen.querySelectorAll('[data-licznik]')) {
      const licznik = /** @type {HTMLElement} */ (el);
      const widoczny = licznik.dataset.licznik === 'decyzje' && ile > 0;
      const tekst = widoczny ? String(ile) : '';
      if (licznik.hidden === widoczny) licznik.hidden = !widoczny;
      if (licznik.textContent !== tekst) licznik.textContent = tekst;
      if (widoczny && licznik.classList.contains('app-licznik') && licznik.className !== klasaLicznika) {
        licznik.className = klasaLicznika;
      }
    }
    const lista = korzen.querySelector('#ostatnie-rozmowy');
    if (!lista) return;
    const n = teksty.nawigacja;
    const rozmowy = Array.isArray(this.stan.ostatnieRozmowy) ? this.stan.ostatnieRozmowy : [];
    if (rozmowy.length === 0) {
      odswiezZnaczniki(lista, `<p class="app-boczny__pusto">${zabezpiecz(n.brakRozmow)}</p>`);
      return;
    }
    const otwarta = this.stan.rozmowa?.rozmowaId;
    odswiezZnaczniki(
      lista,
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
        `<a class="app-boczny__wszystkie" href="#/historia" data-ekran="historia">${zabezpiecz(n.wszystkieRozmowy)}</a>`,
    );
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
    if (!this.zalogowany() || !korzen) return;
    const stary = korzen.querySelector('#ekran-korzen.app-glowny');
    if (!stary) return;
    const { ekran, podsciezka } = przetworzFragment(this.okno.location.hash);
    if (ekran === this.ekranBiezacy && this.ekranZamontowany) {
      this.ekranZamontowany.zmienPodsciezke(podsciezka);
      return;
    }
    // Only a screen that replaces another moves in; the first one of a freshly built frame is
    // there at once (with nothing to move from, the motion would only repaint the window).
    const zmiana = this.ekranZamontowany !== null;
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
      if (m.panel) this.panelZamontowany = zamontujEkran(montujTeraz, this.kontekst, panel, '', this.zegar);
    }
    this.ekranZamontowany = zamontujEkran(m.montuj, this.kontekst, slot, podsciezka, this.zegar);
    if (zmiana) animujEkran(slot);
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
}

// @ts-check
// A jsdom window for view and controller tests: the page globals the toolkit
// reads, animation frames run by hand, and a fake controller for one screen.

import { JSDOM } from 'jsdom';
import { zamontujEkran } from '../../widoki/ekran.js';

/**
 * Makes a fresh window with `#aplikacja` and installs its globals.
 * @param {object} [opcje]
 * @param {string} [opcje.url]
 */
export function noweOkno({ url = 'http://axo.test/' } = {}) {
  const dom = new JSDOM('<!doctype html><html data-theme="dark"><body><div id="aplikacja"></div></body></html>', {
    url,
    pretendToBeVisual: true,
  });
  const w = /** @type {any} */ (dom.window);
  /** @type {(((t: number) => void) | null)[]} */
  const klatki = [];
  w.requestAnimationFrame = (/** @type {(t: number) => void} */ f) => klatki.push(f);
  w.cancelAnimationFrame = (/** @type {number} */ id) => {
    klatki[id - 1] = null;
  };
  Object.assign(globalThis, {
    window: w,
    document: w.document,
    localStorage: w.localStorage,
    matchMedia: () => ({ matches: false }),
  });
  return {
    dom,
    okno: /** @type {Window & typeof globalThis} */ (w),
    doc: /** @type {Document} */ (w.document),
    korzen: /** @type {HTMLElement} */ (w.document.getElementById('aplikacja')),
    /** Frames asked for and not yet run. */
    ileKlatek: () => klatki.filter(Boolean).length,
    /** Runs every frame asked for so far. */
    klatka() {
      const teraz = klatki.splice(0);
      for (const f of teraz) f?.(0);
    },
    zamknij() {
      w.close();
      for (const k of ['window', 'document', 'localStorage', 'matchMedia']) delete (/** @type {any} */ (globalThis))[k];
    },
  };
}

/** A promise with its resolve and reject exposed. */
export function odroczone() {
  /** @type {(v?: any) => void} */
  let rozwiaz = () => {};
  /** @type {(b?: any) => void} */
  let odrzuc = () => {};
  const obietnica = new Promise((a, b) => {
    rozwiaz = a;
    odrzuc = b;
  });
  return { obietnica, rozwiaz, odrzuc };
}

/**
 * The part of the controller a screen sees, with recorders.
 * @param {Partial<Record<string, any>>} [pola]
 */
export function sterownikWidoku(pola = {}) {
  const s = {
    rozmowa: { rozmowaId: null, dymki: [] },
    ostatnieRozmowy: [],
    polaczenie: 'ok',
    migawka: null,
    pierwszaDecyzja: null,
    wersjaRdzenia: '',
    /** @type {Set<(z: any) => void>} */
    sluchacze: new Set(),
    /** @type {Set<() => void>} */
    sluchaczeZmian: new Set(),
    /** @type {any[][]} */
    wywolania: [],
    klient: {},
    /** @param {(z: any) => void} f @param {AbortSignal} [sygnal] */
    nasluchuj(f, sygnal) {
      s.sluchacze.add(f);
      sygnal?.addEventListener('abort', () => s.sluchacze.delete(f));
      return () => s.sluchacze.delete(f);
    },
    /** @param {() => void} f @param {AbortSignal} [sygnal] */
    naZmianie(f, sygnal) {
      s.sluchaczeZmian.add(f);
      sygnal?.addEventListener('abort', () => s.sluchaczeZmian.delete(f));
      return () => s.sluchaczeZmian.delete(f);
    },
    /** @param {string} type */
    wyslijZdarzenie(type, payload = {}) {
      for (const f of [...s.sluchacze]) f({ type, payload, timestamp: new Date().toISOString() });
    },
    zmiana() {
      for (const f of [...s.sluchaczeZmian]) f();
    },
    /** @param {string} t */
    wyslijWiadomosc(t) {
      s.wywolania.push(['wyslijWiadomosc', t]);
    },
    /** @param {string} id */
    ponowWiadomosc(id) {
      s.wywolania.push(['ponowWiadomosc', id]);
    },
    nowaRozmowa() {
      s.wywolania.push(['nowaRozmowa']);
    },
    /** @param {string} id */
    async otworzRozmowe(id) {
      s.wywolania.push(['otworzRozmowe', id]);
    },
    /** @param {string} e @param {string} p */
    idz(e, p) {
      s.wywolania.push(['idz', e, p]);
    },
    /** @param {string} t @param {string} r */
    toast(t, r) {
      s.wywolania.push(['toast', t, r]);
    },
    ...pola,
  };
  return s;
}

/**
 * Mounts a screen through the lifecycle helper with a stand-in controller.
 * @param {import('../../widoki/ekran.js').MontowanieEkranu} montuj
 * @param {object} sterownik
 * @param {HTMLElement} slot
 * @param {string} [podsciezka]
 */
export function zamontujTestowo(montuj, sterownik, slot, podsciezka = '') {
  return zamontujEkran(montuj, /** @type {any} */ (sterownik), slot, podsciezka);
}

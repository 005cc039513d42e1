// @ts-check
// The one lifecycle every screen mounts through. A mount owns one
// AbortController: its signal goes to every request, DOM listener and
// controller subscription of the screen, and its cleanups (timers, frames,
// anything else) run once at unmount. Answers that arrive after the unmount,
// or after a newer run of the same request, never reach the screen: the
// promise `pobierz` hands out simply never settles.
//
// A screen is a function `(ekran) => void`:
//   ekran.sterownik, ekran.slot, ekran.podsciezka  what it shows and where
//   ekran.sygnal                                   for klient calls ({ signal }), listeners, subscriptions
//   await ekran.pobierz(klucz, (signal) => …)      latest run per key wins; nothing settles after unmount
//   ekran.akcje(korzen, { nazwa: (el, e) => … })   clicks on [data-akcja] below korzen
//   ekran.czasomierz / interwal / klatka / przyOdmontowaniu / naPodsciezce

import { zegarSystemowy } from '../rdzen/kanal.js';
import { zaplanujKlatke } from './klatka.js';

/**
 * What a screen sees of the controller: the API client, the logged-in device,
 * the shared state (read only), the event and change subscriptions, navigation,
 * toasts and the conversation operations.
 * @typedef {Pick<import('../rdzen/sterownik.js').SterownikAplikacji,
 *   'klient' | 'tozsamosc' | 'skrzynkiPoczty' | 'polaczenie' | 'migawka' | 'pierwszaDecyzja' | 'wersjaRdzenia' |
 *   'ostatnieRozmowy' | 'rozmowa' | 'nasluchuj' | 'naZmianie' | 'idz' | 'toast' | 'otworzRozmowe' | 'nowaRozmowa' |
 *   'wyslijWiadomosc' | 'ponowWiadomosc' | 'zapomnijUrzadzenie'>} KontekstEkranu
 * @typedef {import('../rdzen/kanal.js').Zegar} Zegar
 */

/** A screen's mount function. @typedef {(ekran: Ekran) => void} MontowanieEkranu */

export class Ekran {
  /**
   * @param {KontekstEkranu} sterownik
   * @param {HTMLElement} slot
   * @param {string} podsciezka
   * @param {Zegar} [zegar] timers of the screen (tests give a fake clock)
   */
  constructor(sterownik, slot, podsciezka, zegar = zegarSystemowy) {
    this.sterownik = sterownik;
    this.slot = slot;
    this.podsciezka = podsciezka;
    this.zegar = zegar;
    // Signals of the page's own realm: a page's addEventListener accepts no other.
    /** @private */
    this.Sterowanie = slot.ownerDocument.defaultView?.AbortController ?? AbortController;
    /** @private */
    this.sterowanie = new this.Sterowanie();
    /** @private @type {Set<() => void>} */
    this.sprzatanie = new Set();
    /** @private @type {Map<string, AbortController>} */
    this.przebiegi = new Map();
    /** @private @type {((podsciezka: string) => void) | null} */
    this.obslugaPodsciezki = null;
  }

  /** Fires when the screen is unmounted. */
  get sygnal() {
    return this.sterowanie.signal;
  }

  get zamontowany() {
    return !this.sterowanie.signal.aborted;
  }

  /**
   * Runs `f` once at unmount (at once when already unmounted).
   * @param {() => void} f
   * @returns {() => void} takes the cleanup back without running it
   */
  przyOdmontowaniu(f) {
    if (!this.zamontowany) {
      f();
      return () => {};
    }
    this.sprzatanie.add(f);
    return () => {
      this.sprzatanie.delete(f);
    };
  }

  /**
   * A request of the screen. `wykonaj` gets a signal that fires at unmount or
   * when another run with the same key starts; the promise returned settles
   * only if neither has happened by then (a late answer or the abort failure
   * is dropped).
   * @template T
   * @param {string} klucz
   * @param {(signal: AbortSignal) => Promise<T>} wykonaj
   * @returns {Promise<T>}
   */
  pobierz(klucz, wykonaj) {
    this.przebiegi.get(klucz)?.abort();
    const sterowanie = new this.Sterowanie();
    this.przebiegi.set(klucz, sterowanie);
    if (this.zamontowany) this.nasluchuj(this.sygnal, 'abort', () => sterowanie.abort(), { signal: sterowanie.signal });
    else sterowanie.abort();
    const sygnal = sterowanie.signal;
    const aktualny = () => !sygnal.aborted;
    return new Promise((rozwiaz, odrzuc) => {
      let obietnica;
      try {
        obietnica = Promise.resolve(wykonaj(sygnal));
      } catch (blad) {
        obietnica = Promise.reject(blad);
      }
      obietnica.then(
        (wartosc) => {
          if (this.przebiegi.get(klucz) === sterowanie) this.przebiegi.delete(klucz);
          if (aktualny()) rozwiaz(wartosc);
        },
        (blad) => {
          if (this.przebiegi.get(klucz) === sterowanie) this.przebiegi.delete(klucz);
          if (aktualny()) odrzuc(blad);
        },
      );
    });
  }

  /**
   * A DOM listener that goes with the screen.
   * @param {EventTarget} cel
   * @param {string} typ
   * @param {(e: any) => void} funkcja
   * @param {AddEventListenerOptions} [opcje]
   */
  nasluchuj(cel, typ, funkcja, opcje = {}) {
    cel.addEventListener(typ, funkcja, { signal: this.sygnal, ...opcje });
  }

  /**
   * Delegated actions: a click on an element with `data-akcja` below `korzen`
   * calls the handler of that name with the element.
   * @param {HTMLElement} korzen
   * @param {Record<string, (el: HTMLElement, e: Event) => void>} obsluga
   * @param {string} [typ]
   */
  akcje(korzen, obsluga, typ = 'click') {
    this.nasluchuj(korzen, typ, (/** @type {Event} */ e) => {
      const cel = /** @type {HTMLElement | null} */ (/** @type {HTMLElement} */ (e.target)?.closest?.('[data-akcja]'));
      if (!cel || !korzen.contains(cel)) return;
      const nazwa = cel.dataset.akcja ?? '';
      if (Object.hasOwn(obsluga, nazwa)) obsluga[nazwa](cel, e);
    });
  }

  /**
   * @param {() => void} f
   * @param {number} ms
   */
  czasomierz(f, ms) {
    if (!this.zamontowany) return;
    const id = this.zegar.ustawCzasomierz(() => {
      zwolnij();
      f();
    }, ms);
    const zwolnij = this.przyOdmontowaniu(() => this.zegar.wyczyscCzasomierz(id));
  }

  /**
   * @param {() => void} f
   * @param {number} ms
   */
  interwal(f, ms) {
    if (!this.zamontowany) return;
    const id = this.zegar.ustawInterwal(f, ms);
    this.przyOdmontowaniu(() => this.zegar.wyczyscInterwal(id));
  }

  /**
   * Runs `f` at the next frame unless the screen is gone by then.
   * @param {() => void} f
   * @returns {() => void} cancels it
   */
  klatka(f) {
    if (!this.zamontowany) return () => {};
    const anuluj = zaplanujKlatke(this.slot.ownerDocument.defaultView, () => {
      zwolnij();
      f();
    });
    const zwolnij = this.przyOdmontowaniu(anuluj);
    return () => {
      zwolnij();
      anuluj();
    };
  }

  /**
   * What to do when only the sub-path of the route changes (the screen stays).
   * @param {(podsciezka: string) => void} f
   */
  naPodsciezce(f) {
    this.obslugaPodsciezki = f;
  }

  /**
   * Called by the router.
   * @param {string} podsciezka
   */
  zmienPodsciezke(podsciezka) {
    if (!this.zamontowany || podsciezka === this.podsciezka) return;
    this.podsciezka = podsciezka;
    this.obslugaPodsciezki?.(podsciezka);
  }

  /** Ends the mount: aborts the signal, then runs every cleanup once (newest first). */
  odmontuj() {
    if (!this.zamontowany) return;
    this.sterowanie.abort();
    const lista = [...this.sprzatanie].reverse();
    this.sprzatanie.clear();
    this.przebiegi.clear();
    for (const f of lista) {
      try {
        f();
      } catch (blad) {
        globalThis.console?.error(blad);
      }
    }
  }
}

/**
 * Mounts a screen into `slot`. A failing mount is unmounted at once and its
 * failure passed on.
 * @param {MontowanieEkranu} montuj
 * @param {KontekstEkranu} sterownik
 * @param {HTMLElement} slot
 * @param {string} [podsciezka]
 * @param {Zegar} [zegar]
 * @returns {Ekran}
 */
export function zamontujEkran(montuj, sterownik, slot, podsciezka = '', zegar = zegarSystemowy) {
  const ekran = new Ekran(sterownik, slot, podsciezka, zegar);
  try {
    montuj(ekran);
  } catch (blad) {
    ekran.odmontuj();
    throw blad;
  }
  return ekran;
}

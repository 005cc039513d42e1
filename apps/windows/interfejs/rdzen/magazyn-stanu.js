// @ts-check
// The state the window's frame and screens share: the core's state snapshot
// (with the first pending decision and the core's version), the recent
// conversations and the open conversation. A change made through `zmien` (or
// fields set and then `powiadom`) is told to every subscriber. The open
// conversation's bubbles also change with every streamed chunk without a
// notice: screens learn of those from the events themselves.

import { pustaRozmowa } from './rozmowa.js';
import { Subskrypcje } from './subskrypcje.js';

/**
 * The core's state snapshot (`GET /api/stan`).
 * @typedef {{ pendingDecisions?: number, conversations?: number, activeAgents?: number, [pole: string]: unknown }} Migawka
 */

/**
 * An entry of the conversation list (`GET /api/rozmowy`).
 * @typedef {{ conversationId: string, title?: string, updatedAt?: string, [pole: string]: unknown }} WpisRozmowy
 */

/** @typedef {{ id: string, title: string }} PierwszaDecyzja */

/**
 * @typedef {object} ZmianaStanu
 * @property {Migawka | null} [migawka]
 * @property {PierwszaDecyzja | null} [pierwszaDecyzja]
 * @property {string} [wersjaRdzenia]
 * @property {WpisRozmowy[]} [ostatnieRozmowy]
 * @property {import('./rozmowa.js').StanRozmowy} [rozmowa]
 */

export class MagazynStanu {
  constructor() {
    /** @type {Migawka | null} */
    this.migawka = null;
    /** @type {PierwszaDecyzja | null} */
    this.pierwszaDecyzja = null;
    this.wersjaRdzenia = '';
    /** @type {WpisRozmowy[]} */
    this.ostatnieRozmowy = [];
    /** @type {import('./rozmowa.js').StanRozmowy} */
    this.rozmowa = pustaRozmowa();
    /** @private @type {Subskrypcje<() => void>} */
    this.subskrybenci = new Subskrypcje();
  }

  /**
   * Subscribes to changes until `sygnal` fires or the returned function is called.
   * @param {() => void} funkcja
   * @param {AbortSignal} [sygnal]
   * @returns {() => void} unsubscribes
   */
  naZmianie(funkcja, sygnal) {
    return this.subskrybenci.dodaj(funkcja, sygnal);
  }

  /** How many subscribers there are. */
  get ileSubskrybentow() {
    return this.subskrybenci.rozmiar;
  }

  /**
   * Sets the given fields and tells the subscribers.
   * @param {ZmianaStanu} zmiana
   */
  zmien(zmiana) {
    Object.assign(this, zmiana);
    this.powiadom();
  }

  /** Tells every subscriber that the state changed. */
  powiadom() {
    this.subskrybenci.kazdy((f) => f());
  }
}

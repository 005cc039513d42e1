// @ts-check
// A list of subscribers, each kept until its signal fires or it unsubscribes.

/** @template {(...argumenty: any[]) => void} F */
export class Subskrypcje {
  constructor() {
    /** @private @type {Set<F>} */
    this.zbior = new Set();
  }

  /**
   * Adds `funkcja` until `sygnal` fires or the returned function is called.
   * @param {F} funkcja
   * @param {AbortSignal} [sygnal]
   * @returns {() => void}
   */
  dodaj(funkcja, sygnal) {
    if (sygnal?.aborted) return () => {};
    this.zbior.add(funkcja);
    const odpisz = () => {
      this.zbior.delete(funkcja);
      sygnal?.removeEventListener('abort', odpisz);
    };
    sygnal?.addEventListener('abort', odpisz, { once: true });
    return odpisz;
  }

  /** How many subscribers there are. */
  get rozmiar() {
    return this.zbior.size;
  }

  /**
   * Calls `wywolaj` with every subscriber present now, in the order they came;
   * one that unsubscribes meanwhile is skipped, one added meanwhile waits for
   * the next round. A failure goes up and ends the round.
   * @param {(subskrybent: F) => void} wywolaj
   */
  kazdy(wywolaj) {
    for (const f of [...this.zbior]) {
      if (this.zbior.has(f)) wywolaj(f);
    }
  }

  /** Removes every subscriber. */
  wyczysc() {
    this.zbior.clear();
  }
}

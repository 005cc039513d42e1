// @ts-check
// Incremental parser of a Server-Sent Events stream: text goes in piece by
// piece, completed events come out.

/** @typedef {{id: string, zdarzenie: string, dane: string}} ZdarzenieSse */

export class CzytnikSse {
  constructor() {
    /** Received text not yet split into lines. */
    this.bufor = '';
    /** Last `id` field seen; kept from event to event. */
    this.id = '';
    /** Name of the event being read. */
    this.zdarzenie = 'message';
    /** @type {string[]} data lines of the event being read */
    this.dane = [];
    /** A CR ended the previous piece: an LF at the start of the next one belongs to it. */
    this.poCr = false;
  }

  /**
   * Feeds one piece of decoded text.
   * @param {string} tekst
   * @returns {ZdarzenieSse[]} the events it completed, in order
   */
  wczytaj(tekst) {
    /** @type {ZdarzenieSse[]} */
    const wynik = [];
    // An empty piece (a read that decoded to no text) says nothing about the LF after a CR.
    if (tekst === '') return wynik;
    let bufor = this.bufor + tekst;
    if (this.poCr && bufor.startsWith('\n')) bufor = bufor.slice(1);
    this.poCr = false;
    let poczatek = 0;
    for (;;) {
      let i = poczatek;
      while (i < bufor.length && bufor[i] !== '\n' && bufor[i] !== '\r') i++;
      if (i >= bufor.length) break;
      const linia = bufor.slice(poczatek, i);
      if (bufor[i] === '\r') {
        if (i + 1 < bufor.length) {
          poczatek = bufor[i + 1] === '\n' ? i + 2 : i + 1;
        } else {
          // CR at the very end: the line is complete, but an LF may still follow.
          this.poCr = true;
          poczatek = i + 1;
        }
      } else {
        poczatek = i + 1;
      }
      this.linia(linia, wynik);
    }
    this.bufor = bufor.slice(poczatek);
    return wynik;
  }

  /**
   * @param {string} linia
   * @param {ZdarzenieSse[]} wynik
   */
  linia(linia, wynik) {
    if (linia === '') {
      if (this.dane.length > 0) {
        // An empty `event:` line leaves the default name.
        wynik.push({ id: this.id, zdarzenie: this.zdarzenie || 'message', dane: this.dane.join('\n') });
      }
      this.zdarzenie = 'message';
      this.dane = [];
      return;
    }
    if (linia.startsWith(':')) return;
    const dwukropek = linia.indexOf(':');
    const pole = dwukropek < 0 ? linia : linia.slice(0, dwukropek);
    let wartosc = dwukropek < 0 ? '' : linia.slice(dwukropek + 1);
    if (wartosc.startsWith(' ')) wartosc = wartosc.slice(1);
    // An id holding NUL is ignored, as the standard requires.
    if (pole === 'id') {
      if (!wartosc.includes('\0')) this.id = wartosc;
    } else if (pole === 'event') this.zdarzenie = wartosc;
    else if (pole === 'data') this.dane.push(wartosc);
  }
}

// @ts-check
// The cursor helper's core client: every request goes through the shell's signed native
// request (`rdzen_zadanie`), so the page never holds a key or signs anything itself.

import { wywolaj } from './element.js';
import { tekstyPomocnika } from './teksty-pomocnicze.js';

/** A failed answer of the core: its code, its message (or the status) and the status. */
export class BladRdzeniaPomocnika extends Error {
  /**
   * @param {string} kod
   * @param {string} wiadomosc
   * @param {number} status
   */
  constructor(kod, wiadomosc, status) {
    super(wiadomosc);
    this.name = 'BladRdzeniaPomocnika';
    this.kod = kod;
    this.status = status;
  }
}

/** @typedef {(metoda: string, cel: string, cialo: string | null) => Promise<{ status: number, body: string }>} Zadanie */

/** @type {Zadanie} */
const zadaniePrzezPowloke = (metoda, cel, cialo) => wywolaj('rdzen_zadanie', { metoda, cel, cialo });

export class KlientPomocnika {
  /** @param {Zadanie} [zadanie] */
  constructor(zadanie = zadaniePrzezPowloke) {
    this.zadanie = zadanie;
  }

  /**
   * @param {string} metoda
   * @param {string} cel
   * @param {unknown} [cialo] sent as JSON; none when undefined
   */
  async wolaj(metoda, cel, cialo) {
    const odpowiedz = await this.zadanie(metoda, cel, cialo === undefined ? null : JSON.stringify(cialo));
    const tekst = String(odpowiedz?.body ?? '');
    let wynik = null;
    if (tekst !== '') {
      try {
        wynik = JSON.parse(tekst);
      } catch {
        wynik = null;
      }
    }
    const status = Number(odpowiedz?.status);
    if (status >= 400) {
      const kod = typeof wynik?.code === 'string' && wynik.code ? wynik.code : 'E_HTTP';
      const wiadomosc =
        typeof wynik?.message === 'string' && wynik.message ? wynik.message : tekstyPomocnika.kodOdpowiedzi + status;
      throw new BladRdzeniaPomocnika(kod, wiadomosc, status);
    }
    return wynik;
  }

  /** @param {string} [tytul] */
  zalozRozmowe(tytul) {
    return this.wolaj('POST', '/api/rozmowy', tytul === undefined ? {} : { title: tytul });
  }

  /**
   * @param {string} rozmowa
   * @param {string} text
   * @param {string} clientId
   */
  wyslij(rozmowa, text, clientId) {
    return this.wolaj('POST', `/api/rozmowy/${encodeURIComponent(rozmowa)}/wiadomosci`, { text, clientId });
  }

  /**
   * @param {string} rozmowa
   * @param {number} [po]
   */
  historia(rozmowa, po = 0) {
    return this.wolaj('GET', `/api/rozmowy/${encodeURIComponent(rozmowa)}/wiadomosci?po=${po}&limit=100`);
  }
}

// @ts-check
// The open conversation (its bubbles) and the outbox of messages that could not
// be sent.
//
// State transitions are plain functions of (state, input) → new state. A
// transition hands back a new state object but may keep and extend the bubble
// list of the state it was given, so that a streamed chunk costs the same in a
// long conversation as in a short one: callers keep only the state returned
// (the state store's `rozmowa`) and treat the one they passed in as used.
// Bubble objects themselves are never changed; a changed bubble is a new
// object in the same place.
//
// The operations (`ObslugaRozmowy`, at the end) keep the open conversation in
// the window's state store and the outbox in themselves.

import { godzina } from '../widoki/formaty.js';

/** Local storage key of the last opened conversation. */
export const KLUCZ_ROZMOWY = 'axo-rozmowa';
/** Length of a new conversation's title, in UTF-16 code units. */
export const DLUGOSC_TYTULU = 60;

/**
 * @typedef {object} Dymek
 * @property {string} id
 * @property {'user'|'assistant'} rola
 * @property {string} tekst
 * @property {string} stan
 * @property {string} czas
 * @property {number} [nastepnyFragment]
 */

/**
 * @typedef {object} StanRozmowy
 * @property {string|null} rozmowaId
 * @property {Dymek[]} dymki
 */

/** @typedef {{id: string, tekst: string, rozmowaId: string}} PozycjaSkrzynki */

/** @returns {StanRozmowy} */
export function pustaRozmowa() {
  return { rozmowaId: null, dymki: [] };
}

/**
 * Time of day of a moment, empty when it is not a valid time.
 * @param {unknown} wartosc
 */
export function godzinaZdarzenia(wartosc) {
  if (wartosc === undefined || wartosc === null || wartosc === '') return '';
  const data = wartosc instanceof Date ? wartosc : new Date(/** @type {any} */ (wartosc));
  return Number.isNaN(data.getTime()) ? '' : godzina(data);
}

/**
 * Title of a new conversation: the first 60 UTF-16 code units of the trimmed
 * text, without a surrogate pair cut in half at the end.
 * @param {string} tekst
 */
export function tytulRozmowy(tekst) {
  let tytul = String(tekst).trim().slice(0, DLUGOSC_TYTULU);
  const ostatni = tytul.charCodeAt(tytul.length - 1);
  if (ostatni >= 0xd800 && ostatni <= 0xdbff) tytul = tytul.slice(0, -1);
  return tytul;
}

/**
 * Bubble id → position, kept per bubble list so that finding a user's bubble
 * does not walk the list. A list that arrives from elsewhere is indexed once.
 * @type {WeakMap<Dymek[], Map<string, number>>}
 */
const indeksy = new WeakMap();

/** @param {StanRozmowy} stan */
function pozycje(stan) {
  let mapa = indeksy.get(stan.dymki);
  if (!mapa) {
    mapa = new Map(stan.dymki.map((d, i) => [d.id, i]));
    indeksy.set(stan.dymki, mapa);
  }
  return mapa;
}

/**
 * @param {StanRozmowy} stan
 * @param {Dymek} dymek
 * @returns {StanRozmowy}
 */
function dolacz(stan, dymek) {
  const mapa = pozycje(stan);
  const dymki = stan.dymki;
  mapa.set(dymek.id, dymki.length);
  dymki.push(dymek);
  return { rozmowaId: stan.rozmowaId, dymki };
}

/**
 * @param {StanRozmowy} stan
 * @param {number} i
 * @param {Dymek} dymek
 * @returns {StanRozmowy}
 */
function zastap(stan, i, dymek) {
  const dymki = stan.dymki;
  dymki[i] = dymek;
  return { rozmowaId: stan.rozmowaId, dymki };
}

/**
 * The user's new message.
 * @param {StanRozmowy} stan
 * @param {string} id client identifier
 * @param {string} tekst
 * @param {string} czas
 * @param {string} [stanDymka]
 */
export function wiadomoscUzytkownika(stan, id, tekst, czas, stanDymka = 'wysylanie') {
  return dolacz(stan, { id, rola: 'user', tekst, stan: stanDymka, czas });
}

/**
 * Changes the state of the user bubble with this identifier; without such a
 * bubble nothing changes.
 * @param {StanRozmowy} stan
 * @param {string} id
 * @param {'wysylanie'|'wyslano'|'blad'} nowyStan
 */
export function stanWiadomosci(stan, id, nowyStan) {
  const mapa = pozycje(stan);
  let i = mapa.get(id);
  if (i === undefined || stan.dymki[i]?.id !== id) {
    // The list was changed past the index: look once and remember.
    i = stan.dymki.findIndex((d) => d.id === id);
    if (i < 0) return stan;
    mapa.set(id, i);
  }
  if (stan.dymki[i].rola !== 'user') return stan;
  return zastap(stan, i, { ...stan.dymki[i], stan: nowyStan });
}

/**
 * Result of sending the user's message.
 * @param {StanRozmowy} stan
 * @param {string} id
 * @param {boolean} sukces
 */
export function wynikWysylki(stan, id, sukces) {
  return stanWiadomosci(stan, id, sukces ? 'wyslano' : 'blad');
}

/**
 * One streamed chunk of the assistant's answer.
 * @param {StanRozmowy} stan
 * @param {{conversationId?: unknown, index?: unknown, text?: unknown}} fragment
 * @param {string} czas
 */
export function przyjmijFragment(stan, fragment, czas) {
  if (!fragment || fragment.conversationId !== stan.rozmowaId || stan.rozmowaId === null) return stan;
  const indeks = typeof fragment.index === 'number' && Number.isInteger(fragment.index) ? fragment.index : null;
  const tekst = typeof fragment.text === 'string' ? fragment.text : String(fragment.text ?? '');
  const dymki = stan.dymki;
  const ostatni = dymki[dymki.length - 1];
  if (ostatni && ostatni.rola === 'assistant' && ostatni.stan === 'strumien') {
    const nastepny = ostatni.nastepnyFragment ?? 0;
    if (indeks !== null && indeks < nastepny) return stan; // seen before
    return zastap(stan, dymki.length - 1, {
      ...ostatni,
      tekst: ostatni.tekst + tekst,
      nastepnyFragment: indeks === null ? nastepny : indeks + 1,
    });
  }
  const poczatek = indeks ?? 0;
  return dolacz(stan, {
    id: `odp-${dymki.length}-${poczatek}`,
    rola: 'assistant',
    tekst,
    stan: 'strumien',
    czas,
    nastepnyFragment: poczatek + 1,
  });
}

/**
 * End of the streamed answer.
 * @param {StanRozmowy} stan
 * @param {{conversationId?: unknown, reason?: unknown}} koniec
 * @param {string} czas
 */
export function zakonczOdpowiedz(stan, koniec, czas) {
  if (!koniec || koniec.conversationId !== stan.rozmowaId || stan.rozmowaId === null) return stan;
  const powod = koniec.reason === undefined || koniec.reason === null ? '' : String(koniec.reason);
  const dymki = stan.dymki;
  const ostatni = dymki[dymki.length - 1];
  if (ostatni && ostatni.rola === 'assistant' && ostatni.stan === 'strumien') {
    return zastap(stan, dymki.length - 1, { ...ostatni, stan: powod });
  }
  if (powod === 'failed') {
    return dolacz(stan, { id: `odp-${dymki.length}-blad`, rola: 'assistant', tekst: '', stan: 'failed', czas });
  }
  return stan;
}

/**
 * A new state from a conversation's history.
 * @param {string} rozmowaId
 * @param {unknown} elementy
 * @returns {StanRozmowy}
 */
export function rozmowaZHistorii(rozmowaId, elementy) {
  let stan = { ...pustaRozmowa(), rozmowaId };
  for (const e of Array.isArray(elementy) ? elementy : []) {
    if (!e || (e.role !== 'user' && e.role !== 'assistant')) continue;
    const stanDymka =
      e.role === 'user' ? 'wyslano' : e.status === 'interrupted' || e.status === 'failed' ? e.status : 'complete';
    stan = dolacz(stan, {
      id: String(e.messageId ?? ''),
      rola: e.role,
      tekst: typeof e.text === 'string' ? e.text : String(e.text ?? ''),
      stan: stanDymka,
      czas: godzinaZdarzenia(e.createdAt),
    });
  }
  return stan;
}

/**
 * Same bubbles, another conversation identifier.
 * @param {StanRozmowy} stan
 * @param {string|null} rozmowaId
 * @returns {StanRozmowy}
 */
export function zIdentyfikatorem(stan, rozmowaId) {
  return { rozmowaId, dymki: stan.dymki };
}

/**
 * @typedef {object} ZaleznosciRozmowy
 * @property {import('./klient.js').KlientRdzenia} klient
 * @property {import('./magazyn-stanu.js').MagazynStanu} stan holds the open conversation
 * @property {() => void} powiadomUi tells the screens that the interface itself changed the conversation
 * @property {(blad: unknown) => void} zglosBlad reports a failed request
 * @property {Storage} [magazynLokalny] where the last opened conversation is kept (the page's localStorage when absent)
 */

/**
 * The operations on the open conversation: opening one, starting a new one,
 * sending, and the outbox of messages that could not be sent.
 */
export class ObslugaRozmowy {
  /** @param {ZaleznosciRozmowy} zaleznosci */
  constructor({ klient, stan, powiadomUi, zglosBlad, magazynLokalny }) {
    this.klient = klient;
    this.stan = stan;
    /** @private */
    this.powiadomUi = powiadomUi;
    /** @private */
    this.zglosBlad = zglosBlad;
    /** @type {Storage | undefined} */
    this.magazynLokalny = magazynLokalny;
    /** @type {PozycjaSkrzynki[]} messages waiting to be sent, oldest first */
    this.skrzynka = [];
    this.wysylkaSkrzynki = false;
    /** @private @type {AbortController | null} the opening under way; a newer opening or a new conversation aborts it */
    this.otwarcie = null;
  }

  /** @private */
  get magazyn() {
    return this.magazynLokalny ?? globalThis.localStorage;
  }

  /**
   * Loads a conversation's history and makes it the open one; unsent messages
   * of that conversation stay after the history. Ends quietly when a newer
   * opening or a new conversation took over meanwhile.
   * @param {string} id
   */
  async otworzRozmowe(id) {
    this.otwarcie?.abort();
    const otwarcie = new AbortController();
    this.otwarcie = otwarcie;
    let odpowiedz;
    try {
      odpowiedz = await this.klient.historia(id, 0, 200, { signal: otwarcie.signal });
    } catch (blad) {
      if (otwarcie.signal.aborted) return;
      throw blad;
    } finally {
      if (this.otwarcie === otwarcie) this.otwarcie = null;
    }
    if (otwarcie.signal.aborted) return;
    const biezaca = this.stan.rozmowa;
    const niewyslane =
      biezaca.rozmowaId === id ? biezaca.dymki.filter((d) => d.rola === 'user' && (d.stan === 'blad' || d.stan === 'wysylanie')) : [];
    let stan = rozmowaZHistorii(id, odpowiedz?.items);
    for (const d of niewyslane) stan = dolacz(stan, d);
    this.stan.rozmowa = stan;
    this.zapamietajRozmowe(id);
    this.stan.powiadom();
    this.powiadomUi();
  }

  /** Starts a new conversation (it exists at the core once its first message is sent). */
  nowaRozmowa() {
    this.otwarcie?.abort();
    this.stan.rozmowa = pustaRozmowa();
    this.zapamietajRozmowe(null);
    this.powiadomUi();
  }

  /** Empties the conversation, the outbox and the stored last conversation. */
  wyczysc() {
    this.otwarcie?.abort();
    this.stan.rozmowa = pustaRozmowa();
    this.skrzynka = [];
    this.zapamietajRozmowe(null);
  }

  /**
   * Creates a conversation for a message and makes it the open one.
   * @private
   * @param {string} tekst
   * @returns {Promise<string>}
   */
  async zalozDla(tekst) {
    const odpowiedz = await this.klient.zalozRozmowe(tytulRozmowy(tekst));
    const id = String(odpowiedz?.conversationId ?? '');
    if (!id) throw new Error('Rdzeń nie podał identyfikatora rozmowy.');
    this.stan.rozmowa = zIdentyfikatorem(this.stan.rozmowa, id);
    this.zapamietajRozmowe(id);
    return id;
  }

  /**
   * Sends the user's message; a failure leaves it in the outbox. Never fails.
   * @param {string} tekst
   */
  async wyslijWiadomosc(tekst) {
    const tresc = String(tekst ?? '').trim();
    if (!tresc) return;
    const id = crypto.randomUUID();
    let rozmowaId = this.stan.rozmowa.rozmowaId;
    if (!rozmowaId) {
      try {
        rozmowaId = await this.zalozDla(tresc);
      } catch (blad) {
        this.stan.rozmowa = wiadomoscUzytkownika(this.stan.rozmowa, id, tresc, godzinaZdarzenia(new Date()), 'blad');
        this.skrzynka.push({ id, tekst: tresc, rozmowaId: '' });
        this.powiadomUi();
        this.zglosBlad(blad);
        return;
      }
    }
    this.stan.rozmowa = wiadomoscUzytkownika(this.stan.rozmowa, id, tresc, godzinaZdarzenia(new Date()));
    this.powiadomUi();
    await this.wyslijJedna(id, tresc, rozmowaId);
  }

  /**
   * Sends one message once. Resolves true when sent, false when not.
   * @private
   * @param {string} id client identifier
   * @param {string} tekst
   * @param {string} rozmowaId
   */
  async wyslijJedna(id, tekst, rozmowaId) {
    try {
      await this.klient.wyslij(rozmowaId, tekst, id);
    } catch (blad) {
      this.stan.rozmowa = wynikWysylki(this.stan.rozmowa, id, false);
      if (!this.skrzynka.some((p) => p.id === id)) this.skrzynka.push({ id, tekst, rozmowaId });
      this.powiadomUi();
      this.zglosBlad(blad);
      return false;
    }
    this.stan.rozmowa = wynikWysylki(this.stan.rozmowa, id, true);
    this.skrzynka = this.skrzynka.filter((p) => p.id !== id);
    this.powiadomUi();
    return true;
  }

  /**
   * Sends an unsent message again (the bubble's retry button).
   * @param {string} id
   */
  async ponowWiadomosc(id) {
    const pozycja = this.skrzynka.find((p) => p.id === id);
    if (!pozycja) return;
    let rozmowaId = pozycja.rozmowaId || this.stan.rozmowa.rozmowaId;
    if (!rozmowaId) {
      try {
        rozmowaId = await this.zalozDla(pozycja.tekst);
      } catch (blad) {
        this.zglosBlad(blad);
        return;
      }
    }
    this.stan.rozmowa = stanWiadomosci(this.stan.rozmowa, id, 'wysylanie');
    this.powiadomUi();
    await this.wyslijJedna(id, pozycja.tekst, rozmowaId);
  }

  /** Sends the outbox oldest first and stops at the first failure; one flush at a time. */
  async wyslijSkrzynke() {
    if (this.wysylkaSkrzynki) return;
    this.wysylkaSkrzynki = true;
    try {
      for (const pozycja of [...this.skrzynka]) {
        let rozmowaId = pozycja.rozmowaId || this.stan.rozmowa.rozmowaId;
        if (!rozmowaId) {
          try {
            rozmowaId = await this.zalozDla(pozycja.tekst);
          } catch (blad) {
            this.zglosBlad(blad);
            return;
          }
        }
        if (!(await this.wyslijJedna(pozycja.id, pozycja.tekst, rozmowaId))) return;
      }
    } finally {
      this.wysylkaSkrzynki = false;
    }
  }

  /** Opens the open conversation again; failures are ignored. */
  async przeladujRozmowe() {
    const id = this.stan.rozmowa.rozmowaId;
    if (!id) return;
    try {
      await this.otworzRozmowe(id);
    } catch {
      // the current state stays
    }
  }

  /** Opens the conversation stored at the last session; failures are ignored. */
  async wczytajOstatniaRozmowe() {
    let id;
    try {
      id = this.magazyn?.getItem(KLUCZ_ROZMOWY) ?? null;
    } catch {
      id = null;
    }
    if (!id) return;
    try {
      await this.otworzRozmowe(id);
    } catch {
      // nothing opens
    }
  }

  /**
   * Stores or removes the last opened conversation; storage failures are ignored.
   * @param {string|null} id
   */
  zapamietajRozmowe(id) {
    try {
      const m = this.magazyn;
      if (id) m.setItem(KLUCZ_ROZMOWY, id);
      else m.removeItem(KLUCZ_ROZMOWY);
    } catch {
      // storage unavailable or full
    }
  }
}

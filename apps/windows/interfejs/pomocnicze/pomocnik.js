// @ts-check
// The cursor helper's page: the captured selection, three actions that ask the assistant about
// it, the answer streamed in place, and copying it. The page talks to the core only through the
// shell: requests through `rdzen_zadanie`, the realtime channel with a challenge the shell signs.

import { mostPomocniczy, obszarPrzeciagania, utworzElement } from './element.js';
import { KanalPomocnika } from './kanal-pomocnika.js';
import { KlientPomocnika } from './klient-pomocnika.js';
import { akcjePomocnika, tekstyPomocnika as T } from './teksty-pomocnicze.js';

const MAKS_WIADOMOSC = 8000;
const MAKS_CYTAT = 400;
const ODSTEP_HISTORII_MS = 1500;
const RUNDY_HISTORII = 60;
const ZWLOKA_ZAMKNIECIA_MS = 150;
const CZAS_NA_KANAL_MS = 3000;

/**
 * @typedef {{ id: string, rola: 'user' | 'assistant' | 'system', tekst: string, status: string, indeksy: Set<number> }} Wiadomosc
 * @typedef {{ id: string, wiadomosci: Wiadomosc[] }} Rozmowa
 */

/**
 * The first `ile` UTF-16 code units of `tekst`, one fewer when the cut would split a surrogate
 * pair (half a pair is not text the shell's JSON reader accepts).
 * @param {string} tekst
 * @param {number} ile
 */
export function poczatek(tekst, ile) {
  if (tekst.length <= ile) return tekst;
  const kod = tekst.charCodeAt(ile - 1);
  return tekst.slice(0, kod >= 0xd800 && kod <= 0xdbff ? ile - 1 : ile);
}

/**
 * The message an action sends: its instruction, the sentence that the marked text is data, and
 * the selection between the markers; null when the selection is only white space.
 * @param {{ polecenie: string }} akcja
 * @param {string} zaznaczenie
 * @returns {string | null}
 */
export function trescWiadomosci(akcja, zaznaczenie) {
  const dane = poczatek(String(zaznaczenie ?? '').trim(), MAKS_WIADOMOSC);
  if (dane === '') return null;
  return [akcja.polecenie, T.tylkoDane, T.otwarcieDanych, dane, T.zamkniecieDanych].join('\n');
}

/**
 * Whether the chunk indexes seen are 0, 1, … with none missing.
 * @param {Set<number>} indeksy
 */
function bezLuk(indeksy) {
  for (let i = 0; i < indeksy.size; i++) if (!indeksy.has(i)) return false;
  return true;
}

/** @param {Rozmowa} rozmowa */
function tekstOdpowiedzi(rozmowa) {
  return rozmowa.wiadomosci
    .filter((w) => w.rola === 'assistant')
    .map((w) => w.tekst)
    .join('\n');
}

/**
 * @typedef {object} OpcjePomocnika
 * @property {HTMLElement} korzen the container the page renders into
 * @property {import('./element.js').MostPomocniczy} [most]
 * @property {KlientPomocnika} [klient]
 * @property {(opcje: import('./kanal-pomocnika.js').OpcjeKanalu) => { start(): void, stop(): void }} [utworzKanal]
 * @property {(ms: number) => Promise<void>} [czekaj]
 * @property {(tekst: string) => Promise<void>} [kopiuj] writes the text to the system clipboard
 */

/**
 * Starts the page in `korzen`; returns the function that stops it (tests).
 * @param {OpcjePomocnika} opcje
 */
export function uruchomPomocnika(opcje) {
  const { korzen } = opcje;
  const doc = korzen.ownerDocument;
  const okno = /** @type {Window & typeof globalThis} */ (doc.defaultView);
  const most = opcje.most ?? mostPomocniczy;
  const klient = opcje.klient ?? new KlientPomocnika((metoda, cel, cialo) => most.wywolaj('rdzen_zadanie', { metoda, cel, cialo }));
  const utworzKanal = opcje.utworzKanal ?? ((o) => new KanalPomocnika(o));
  const czekaj = opcje.czekaj ?? ((ms) => new Promise((r) => okno.setTimeout(r, ms)));
  const kopiuj = opcje.kopiuj ?? ((tekst) => kopiujDoSchowka(doc, tekst));
  const sprzatanie = new okno.AbortController();
  const sygnal = sprzatanie.signal;

  let zaznaczenie = '';
  /** @type {Rozmowa} */
  let rozmowa = { id: '', wiadomosci: [] };
  /** @type {{ start(): void, stop(): void } | null} */
  let kanal = null;
  let zakonczone = false;
  /** @type {() => void} */
  let rozwiaz = () => {};
  const polaczono = { obietnica: new Promise((r) => (rozwiaz = () => r(undefined))), rozwiaz: () => rozwiaz() };

  /** @type {{ wynik: Text, bladObszar: HTMLElement, kopiuj: HTMLButtonElement } | null} */
  let widok = null;

  const zamknij = () => most.wywolaj('zamknij_okno_pomocnicze', { etykieta: 'pomocnik' }).catch(() => {});

  function renderuj() {
    const wynik = doc.createTextNode('');
    const bladObszar = utworzElement('div', { id: 'axo-pomocnik-blad', class: 'axo-pomocnik__blad' });
    const przyciskKopiuj = /** @type {HTMLButtonElement} */ (
      utworzElement(
        'button',
        { type: 'button', id: 'axo-pomocnik-kopiuj', class: 'axo-przycisk axo-przycisk--maly', 'data-akcja': 'kopiuj', disabled: true },
        T.kopiuj,
      )
    );
    const gora = utworzElement(
      'div',
      { class: 'axo-pomocnik__gora' },
      utworzElement('strong', { class: 'axo-pomocnik__nazwa' }, T.nazwa),
      utworzElement(
        'button',
        { type: 'button', class: 'axo-tytul__przycisk', 'aria-label': T.zamknij, title: T.zamknij, 'data-akcja': 'zamknij' },
        '×',
      ),
    );
    const karta = utworzElement(
      'section',
      { class: 'axo-pomocnik', 'data-testid': 'pomocnik', 'aria-label': T.nazwa },
      gora,
      utworzElement(
        'div',
        { class: 'axo-pomocnik__cytat', 'data-testid': 'pomocnik-zaznaczenie', 'data-zaznaczalny': true, tabindex: 0 },
        zaznaczenie === '' ? T.brakZaznaczenia : poczatek(zaznaczenie, MAKS_CYTAT),
      ),
      utworzElement(
        'div',
        { class: 'axo-pomocnik__akcje' },
        ...akcjePomocnika.map((a) =>
          utworzElement(
            'button',
            { type: 'button', class: 'axo-przycisk axo-przycisk--maly', 'data-testid': `pomocnik-${a.klucz}`, 'data-akcja': a.klucz },
            a.etykieta,
          ),
        ),
      ),
      utworzElement(
        'div',
        { id: 'axo-pomocnik-wynik', class: 'axo-pomocnik__wynik', 'aria-live': 'polite', 'data-zaznaczalny': true, tabindex: '0' },
        wynik,
      ),
      bladObszar,
      utworzElement('div', { class: 'axo-pomocnik__akcje axo-pomocnik__akcje--koniec' }, przyciskKopiuj),
    );
    obszarPrzeciagania(karta);
    korzen.replaceChildren(karta);
    widok = { wynik, bladObszar, kopiuj: przyciskKopiuj };
    odswiezWynik();
  }

  // Only the result's text node and the copy button change while an answer streams: a chunk
  // that extends the shown text is appended, anything else replaces it.
  function odswiezWynik() {
    if (!widok) return;
    const tekst = tekstOdpowiedzi(rozmowa);
    const pokazany = tekst === '' ? (rozmowa.id !== '' ? T.wTrakcie : '') : tekst;
    const obecny = widok.wynik.data;
    if (pokazany.startsWith(obecny) && obecny !== T.wTrakcie) widok.wynik.appendData(pokazany.slice(obecny.length));
    else widok.wynik.data = pokazany;
    widok.kopiuj.disabled = !(zakonczone && tekst !== '');
  }

  /** @param {string | null} tekst */
  function pokazBlad(tekst) {
    if (!widok) return;
    widok.bladObszar.replaceChildren(...(tekst ? [utworzElement('div', { class: 'axo-blad', role: 'alert' }, tekst)] : []));
  }

  /** @param {any} ramka */
  function naZdarzenie(ramka) {
    const p = ramka?.payload ?? {};
    if (rozmowa.id === '' || String(p.conversationId ?? '') !== rozmowa.id) return;
    const idStrumienia = `strumien:${rozmowa.id}`;
    if (ramka.type === 'chat.chunk') {
      let w = rozmowa.wiadomosci.find((m) => m.id === idStrumienia && m.status === 'trwa');
      if (!w) {
        w = { id: idStrumienia, rola: 'assistant', tekst: '', status: 'trwa', indeksy: new Set() };
        rozmowa.wiadomosci.push(w);
      }
      const indeks = Number(p.index);
      if (w.indeksy.has(indeks)) return;
      w.indeksy.add(indeks);
      w.tekst += String(p.text ?? '');
      odswiezWynik();
    } else if (ramka.type === 'chat.end') {
      const pozycja = rozmowa.wiadomosci.findIndex((m) => m.id === idStrumienia && m.status === 'trwa');
      if (pozycja >= 0) {
        const w = rozmowa.wiadomosci[pozycja];
        // Chunks sent before the channel was up are missing: the stored answer is the whole one.
        if (!bezLuk(w.indeksy)) {
          uzupelnijZHistorii(rozmowa.id);
          return;
        }
        w.id = `${w.id}:${pozycja}`;
        w.status = String(p.reason ?? 'complete');
      }
      zakonczone = true;
      odswiezWynik();
    }
  }

  /**
   * Takes the conversation from the core's history when it holds an assistant answer with text.
   * @param {string} c
   * @returns {Promise<boolean>} whether the answer was taken
   */
  async function uzupelnijZHistorii(c) {
    let odpowiedz;
    try {
      odpowiedz = await klient.historia(c);
    } catch {
      return false;
    }
    const elementy = Array.isArray(odpowiedz?.items) ? odpowiedz.items : [];
    if (!elementy.some((/** @type {any} */ e) => e?.role === 'assistant' && e?.text)) return false;
    if (sygnal.aborted || zakonczone || rozmowa.id !== c) return false;
    rozmowa = {
      id: c,
      wiadomosci: elementy.map((/** @type {any} */ e) => ({
        id: String(e.messageId ?? ''),
        rola: e.role === 'user' || e.role === 'assistant' ? e.role : 'system',
        tekst: String(e.text ?? ''),
        status: e.status === 'interrupted' || e.status === 'failed' ? e.status : 'complete',
        indeksy: new Set(),
      })),
    };
    zakonczone = true;
    odswiezWynik();
    return true;
  }

  /** @param {string} c */
  async function historiaZapasowa(c) {
    for (let runda = 0; runda < RUNDY_HISTORII; runda++) {
      await czekaj(ODSTEP_HISTORII_MS);
      if (sygnal.aborted || zakonczone || rozmowa.id !== c) return;
      if (rozmowa.wiadomosci.some((w) => w.rola === 'assistant' && w.tekst)) continue;
      if (await uzupelnijZHistorii(c)) return;
    }
  }

  /** @param {(typeof akcjePomocnika)[number]} akcja */
  async function uruchomAkcje(akcja) {
    pokazBlad(null);
    const tekst = trescWiadomosci(akcja, zaznaczenie);
    if (tekst === null) {
      pokazBlad(T.zaznaczTekst);
      return;
    }
    try {
      const stan = await most.wywolaj('stan_urzadzenia');
      if (!stan?.sparowane) throw new Error(T.niesparowane);
      if (!kanal) {
        kanal = utworzKanal({
          url: String(stan.coreUrl ?? ''),
          podpisz: async (nonce) => {
            const [deviceId, signature] = await most.wywolaj('rdzen_podpisz_wyzwanie', { nonce });
            return { deviceId, signature };
          },
          naZdarzenie,
          naStan: (stan) => {
            if (stan === 'polaczono') polaczono.rozwiaz();
          },
        });
        kanal.start();
      }
      // Chunks published before the channel is up would be lost, so the message waits for it a
      // short while; a channel that does not come up leaves the answer to the history.
      await Promise.race([polaczono.obietnica, czekaj(CZAS_NA_KANAL_MS)]);
      const zalozona = await klient.zalozRozmowe(T.tytulRozmowy + akcja.etykieta);
      if (sygnal.aborted) return;
      rozmowa = { id: String(zalozona?.conversationId ?? ''), wiadomosci: [] };
      zakonczone = false;
      odswiezWynik();
      await klient.wyslij(rozmowa.id, tekst, crypto.randomUUID());
      historiaZapasowa(rozmowa.id);
    } catch (blad) {
      if (!sygnal.aborted) pokazBlad(blad instanceof Error ? blad.message : String(blad));
    }
  }

  korzen.addEventListener(
    'click',
    (e) => {
      const przycisk = /** @type {HTMLElement} */ (e.target).closest?.('[data-akcja]');
      if (!przycisk || /** @type {HTMLButtonElement} */ (przycisk).disabled) return;
      const nazwa = /** @type {HTMLElement} */ (przycisk).dataset.akcja;
      if (nazwa === 'zamknij') zamknij();
      else if (nazwa === 'kopiuj') kopiuj(tekstOdpowiedzi(rozmowa)).catch(() => {});
      else {
        const akcja = akcjePomocnika.find((a) => a.klucz === nazwa);
        if (akcja) uruchomAkcje(akcja);
      }
    },
    { signal: sygnal },
  );
  doc.addEventListener(
    'keydown',
    (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        zamknij();
      }
    },
    { signal: sygnal },
  );
  // Clicking into another program closes the helper; a focus change inside the page does not.
  okno.addEventListener(
    'blur',
    () => {
      okno.setTimeout(() => {
        if (!sygnal.aborted && !doc.hasFocus()) zamknij();
      }, ZWLOKA_ZAMKNIECIA_MS);
    },
    { signal: sygnal },
  );

  renderuj();
  most
    .wywolaj('zaznaczenie_biezace')
    .then((tekst) => {
      if (sygnal.aborted) return;
      zaznaczenie = String(tekst ?? '');
      renderuj();
    })
    .catch(() => {});
  const przestanSluchac = most.nasluchuj('pomocnik:zaznaczenie', (ladunek) => {
    zaznaczenie = String(ladunek ?? '');
    rozmowa = { id: '', wiadomosci: [] };
    renderuj();
  });

  return () => {
    sprzatanie.abort();
    przestanSluchac();
    kanal?.stop();
  };
}

/**
 * Writes `tekst` to the system clipboard: the asynchronous clipboard where the web view offers
 * it, else a copy command over a hidden text field (still inside the click that asked for it).
 * @param {Document} doc
 * @param {string} tekst
 */
async function kopiujDoSchowka(doc, tekst) {
  const schowek = doc.defaultView?.navigator?.clipboard;
  if (schowek?.writeText) {
    try {
      await schowek.writeText(tekst);
      return;
    } catch {
      // fall through to the copy command
    }
  }
  const pole = /** @type {HTMLTextAreaElement} */ (utworzElement('textarea', { class: 'axo-pomocnik__schowek', readonly: true, 'aria-hidden': 'true' }));
  pole.value = tekst;
  doc.body.append(pole);
  pole.select();
  try {
    doc.execCommand('copy');
  } finally {
    pole.remove();
  }
}

// @ts-check
// Memory: without a query the entries the core puts up for review, with one a search by meaning
// with a match percentage. An entry is corrected, re-kinded or deleted with a 30-second chance
// to undo; entries are added by hand. List and detail side by side, one column when narrow.

import { teksty, wstaw, liczbaZSlowem } from './teksty.js';
import { zabezpiecz, ikona, plakietka, pustyStan, szkielet, blokBleduZ } from './znaczniki.js';
import { dzienWzgledny } from './formaty.js';
import { sprawdzWymagane, sprawdzDlugosc, pierwszyBlad, pokazBladPola } from './walidacja.js';
import { tytulBledu } from '../rdzen/klient.js';

export const OPOZNIENIE_SZUKANIA_MS = 350;
export const CZAS_COFNIECIA_S = 30;
const LIMIT_PRZEGLADU = 50;
const LIMIT_TRAFIEN = 30;
const NAJDLUZSZY_WPIS = 2000;

/** @type {Record<string, string>} */
const WARIANTY_RODZAJOW = { short_term: 'akcent', long_term: 'axo', process: 'decyzja' };
const RODZAJE = Object.freeze(['short_term', 'long_term', 'process']);

/** @param {unknown} rodzaj @returns {{ nazwa: string, opis: string }} */
function opisRodzaju(rodzaj) {
  const r = String(rodzaj ?? '');
  return Object.hasOwn(teksty.pamiec.rodzaje, r) ? teksty.pamiec.rodzaje[r] : { nazwa: r, opis: '' };
}

/** @param {unknown} rodzaj */
function plakietkaRodzaju(rodzaj) {
  const r = String(rodzaj ?? '');
  return plakietka(Object.hasOwn(WARIANTY_RODZAJOW, r) ? WARIANTY_RODZAJOW[r] : '', opisRodzaju(r).nazwa, true);
}

/** @param {unknown} zrodlo */
export function nazwaZrodla(zrodlo) {
  const z = String(zrodlo ?? '');
  return Object.hasOwn(teksty.pamiec.zrodla, z) ? teksty.pamiec.zrodla[z] : z;
}

/**
 * The match of a search hit in whole percent: (1 − distance) × 100, never below 0.
 * @param {number} odleglosc
 */
export const dopasowanie = (odleglosc) => Math.round(Math.max(0, 1 - odleglosc) * 100);

/**
 * The list title of an entry: its first line, trimmed, cut to 77 characters and "…" past 80.
 * @param {unknown} tekst
 */
export function tytulWpisu(tekst) {
  const linia = String(tekst ?? '').split('\n', 1)[0].trim();
  const znaki = [...linia];
  return znaki.length > 80 ? `${znaki.slice(0, 77).join('')}…` : linia;
}

/** @param {import('./ekran.js').Ekran} ekran */
export function montujPamiec(ekran) {
  const { sterownik, slot, zegar } = ekran;
  const t = teksty.pamiec;
  const doc = slot.ownerDocument;
  /** @type {any[]} */
  let wpisy = [];
  /** @type {'przeglad' | 'szukaj'} */
  let tryb = 'przeglad';
  let zapytanie = '';
  let filtr = 'wszystko';
  /** @type {string | null} */
  let wybrany = null;
  let dodawanie = false;
  /** @type {any} */
  let zegarSzukania = null;
  /** @type {any} */
  let odliczanie = null;

  const filtry = [['wszystko', t.wszystkie], ...RODZAJE.map((r) => [r, opisRodzaju(r).nazwa])];
  slot.innerHTML =
    '<section class="axo-ekran axo-pamiec">' +
    `<header class="axo-ekran__naglowek"><h2 class="axo-ekran__tytul">${zabezpiecz(t.tytul)}</h2>` +
    '<div class="axo-ekran__akcje">' +
    `<button type="button" class="axo-przycisk axo-przycisk--glowny axo-przycisk--maly" data-akcja="dodaj">` +
    `${ikona('plus', true)}<span>${zabezpiecz(t.dodaj)}</span></button></div></header>` +
    '<div class="axo-lista-szczegol" data-widok="lista">' +
    '<div class="axo-lista-szczegol__lista axo-pamiec__kolumna">' +
    `<div class="axo-pamiec__szukaj">${ikona('szukaj', true)}` +
    `<input type="search" id="szukaj-pamieci" aria-label="${zabezpiecz(t.szukajAria)}" placeholder="${zabezpiecz(t.szukajPodpowiedz)}" autocomplete="off">` +
    `<kbd class="axo-pamiec__skrot" aria-hidden="true">${zabezpiecz(t.skrot)}</kbd></div>` +
    `<div class="axo-segmenty" role="group" aria-label="${zabezpiecz(t.rodzajAria)}">` +
    filtry
      .map(([r, n]) => `<button type="button" data-akcja="filtr" data-rodzaj="${r}" aria-pressed="${r === filtr}">${zabezpiecz(n)}</button>`)
      .join('') +
    '</div>' +
    '<div class="axo-pamiec__lista" aria-live="polite"></div></div>' +
    `<section class="axo-lista-szczegol__szczegol axo-pamiec__szczegol" aria-label="${zabezpiecz(t.tresc)}"></section>` +
    '</div>' +
    '<div class="axo-pamiec__cofanie"></div></section>';
  const uklad = /** @type {HTMLElement} */ (slot.querySelector('.axo-lista-szczegol'));
  const lista = /** @type {HTMLElement} */ (slot.querySelector('.axo-pamiec__lista'));
  const szczegol = /** @type {HTMLElement} */ (slot.querySelector('.axo-pamiec__szczegol'));
  const cofanie = /** @type {HTMLElement} */ (slot.querySelector('.axo-pamiec__cofanie'));
  const szukaj = /** @type {HTMLInputElement} */ (slot.querySelector('#szukaj-pamieci'));

  function zatrzymajSzukanie() {
    if (zegarSzukania !== null) zegar.wyczyscCzasomierz(zegarSzukania);
    zegarSzukania = null;
  }
  function zatrzymajOdliczanie() {
    if (odliczanie !== null) zegar.wyczyscInterwal(odliczanie);
    odliczanie = null;
  }
  ekran.przyOdmontowaniu(() => {
    zatrzymajSzukanie();
    zatrzymajOdliczanie();
  });

  /** @param {any} w */
  function zbudujWiersz(w) {
    const druga = [nazwaZrodla(w?.source), dzienWzgledny(w?.createdAt)];
    if (typeof w?.distance === 'number') druga.push(wstaw(t.dopasowanie, { n: dopasowanie(w.distance) }));
    const li = doc.createElement('li');
    li.innerHTML =
      `<button type="button" class="axo-wiersz axo-pamiec__wpis${tryb === 'szukaj' ? ' axo-pamiec__wpis--trafienie' : ''}"` +
      ` data-akcja="wybierz" data-id="${zabezpiecz(w?.id)}">` +
      `<span class="axo-pamiec__gora"><span class="axo-pamiec__tytul axo-ucinaj">${zabezpiecz(tytulWpisu(w?.text))}</span>${plakietkaRodzaju(w?.kind)}</span>` +
      `<span class="axo-pamiec__meta">${zabezpiecz(druga.join(' · '))}</span></button>`;
    return li;
  }

  /**
   * Rows built for the loaded entries, by entry. A filter change or a new selection moves and
   * marks the rows already built; only an entry that is new or changed gets a new row.
   * @type {Map<any, { klucz: string, el: HTMLElement }>}
   */
  let wiersze = new Map();
  /** @param {any} w */
  const kluczWiersza = (w) => JSON.stringify([tryb, w?.id, w?.text, w?.kind, w?.source, w?.createdAt, w?.distance]);

  function rysujListe() {
    lista.removeAttribute('aria-busy');
    const widoczne = filtr === 'wszystko' ? wpisy : wpisy.filter((w) => w?.kind === filtr);
    if (widoczne.length === 0) {
      lista.innerHTML = tryb === 'szukaj' ? pustyStan('szukaj', t.brakTrafien.tytul, t.brakTrafien.opis) : pustyStan('pamiec', t.start.tytul, t.start.opis);
      return;
    }
    /** @type {Map<any, { klucz: string, el: HTMLElement }>} */
    const nowe = new Map();
    const elementy = widoczne.map((w) => {
      const klucz = kluczWiersza(w);
      let e = wiersze.get(w);
      if (!e || e.klucz !== klucz) e = { klucz, el: zbudujWiersz(w) };
      nowe.set(w, e);
      const przycisk = /** @type {HTMLElement} */ (e.el.firstElementChild);
      if (w?.id === wybrany) przycisk.setAttribute('aria-current', 'true');
      else przycisk.removeAttribute('aria-current');
      return e.el;
    });
    // Entries filtered out keep their rows for the next filter change.
    const zaladowane = new Set(wpisy);
    for (const [w, e] of wiersze) if (!nowe.has(w) && zaladowane.has(w)) nowe.set(w, e);
    wiersze = nowe;
    let licznik = lista.querySelector('.axo-pamiec__licznik');
    let ul = lista.querySelector('.axo-pamiec__wpisy');
    if (!licznik || !ul) {
      lista.innerHTML = '<p class="axo-nadtytul axo-pamiec__licznik"></p><ul class="axo-lista axo-karta axo-pamiec__wpisy"></ul>';
      licznik = /** @type {HTMLElement} */ (lista.querySelector('.axo-pamiec__licznik'));
      ul = /** @type {HTMLElement} */ (lista.querySelector('.axo-pamiec__wpisy'));
    }
    licznik.textContent = tryb === 'szukaj' ? liczbaZSlowem(widoczne.length, t.trafienia) : t.doPrzegladu;
    ul.replaceChildren(...elementy);
  }

  /** @param {string} wcisniety */
  function segmentyRodzaju(wcisniety) {
    return (
      `<p class="axo-nadtytul">${zabezpiecz(t.rodzaj)}</p>` +
      `<div class="axo-segmenty" role="group" aria-label="${zabezpiecz(t.rodzajAria)}">` +
      RODZAJE.map(
        (r) => `<button type="button" data-akcja="rodzaj" data-rodzaj="${r}" aria-pressed="${r === wcisniety}">${zabezpiecz(opisRodzaju(r).nazwa)}</button>`,
      ).join('') +
      '</div>'
    );
  }

  /** @param {string} tekst */
  function poleTresci(tekst, podpowiedz = '') {
    return (
      '<div class="axo-pole">' +
      `<label class="axo-pole__etykieta" for="tresc-wpisu">${zabezpiecz(t.tresc)}</label>` +
      `<textarea id="tresc-wpisu" rows="5" maxlength="${NAJDLUZSZY_WPIS}"${podpowiedz ? ` placeholder="${zabezpiecz(podpowiedz)}"` : ''}>${zabezpiecz(tekst)}</textarea></div>`
    );
  }

  const wstecz = () =>
    `<button type="button" class="axo-przycisk axo-przycisk--cichy axo-przycisk--maly axo-wstecz" data-akcja="wstecz">` +
    `${ikona('strzalka', true)}<span>${zabezpiecz(teksty.ogolne.wstecz)}</span></button>`;

  function rysujSzczegol() {
    const wpis = wybrany === null ? null : wpisy.find((w) => w?.id === wybrany);
    uklad.dataset.widok = wpis || dodawanie ? 'szczegol' : 'lista';
    if (dodawanie) {
      szczegol.innerHTML =
        `<div class="axo-karta axo-pamiec__karta">${wstecz()}<h3 class="axo-pamiec__naglowek">${zabezpiecz(t.nowyWpis)}</h3>` +
        poleTresci('', t.trescPodpowiedz) +
        segmentyRodzaju('short_term') +
        '<div class="axo-pamiec__przyciski">' +
        `<button type="button" class="axo-przycisk axo-przycisk--glowny" data-akcja="zapisz-nowy">${zabezpiecz(t.zapiszWpis)}</button>` +
        `<button type="button" class="axo-przycisk axo-przycisk--cichy" data-akcja="wstecz">${zabezpiecz(teksty.ogolne.anuluj)}</button></div></div>`;
      return;
    }
    if (!wpis) {
      szczegol.innerHTML = pustyStan('pamiec', t.wybierz.tytul, t.wybierz.opis);
      return;
    }
    const rodzaj = opisRodzaju(wpis.kind);
    const fakt = (/** @type {string} */ etykieta, /** @type {string} */ wartosc, mono = false) =>
      `<div class="axo-pamiec__fakt"><dt>${zabezpiecz(etykieta)}</dt><dd${mono ? ' class="axo-mono"' : ''}>${zabezpiecz(wartosc)}</dd></div>`;
    szczegol.innerHTML =
      `<div class="axo-karta axo-pamiec__karta">${wstecz()}` +
      `<p class="axo-pamiec__rodzaj">${plakietkaRodzaju(wpis.kind)}${rodzaj.opis ? `<span>${zabezpiecz(rodzaj.opis)}</span>` : ''}</p>` +
      poleTresci(String(wpis.text ?? '')) +
      '<dl class="axo-pamiec__fakty">' +
      fakt(t.poleZrodlo, nazwaZrodla(wpis.source)) +
      fakt(t.poleZapisano, dzienWzgledny(wpis.createdAt)) +
      fakt(t.polePewnosc, `${Math.round(Number(wpis.confidence) * 100)} %`) +
      fakt(t.poleIdentyfikator, String(wpis.id ?? '').slice(0, 8), true) +
      '</dl>' +
      segmentyRodzaju(String(wpis.kind ?? '')) +
      '<div class="axo-pamiec__przyciski">' +
      `<button type="button" class="axo-przycisk axo-przycisk--glowny" data-akcja="zapisz-zmiany">${zabezpiecz(t.zapiszZmiany)}</button>` +
      `<button type="button" class="axo-przycisk axo-przycisk--niebezpieczny" data-akcja="usun">${ikona('kosz', true)}<span>${zabezpiecz(teksty.ogolne.usun)}</span></button></div>` +
      '<div class="axo-pamiec__pytanie"></div></div>';
  }

  async function wczytajPrzeglad() {
    lista.setAttribute('aria-busy', 'true');
    lista.innerHTML = szkielet();
    try {
      const odp = await ekran.pobierz('lista', (signal) => sterownik.klient.pamiecPrzeglad(LIMIT_PRZEGLADU, { signal }));
      const nowe = Array.isArray(odp?.items) ? odp.items : [];
      const ids = new Set(nowe.map((w) => w?.id));
      tryb = 'przeglad';
      // Entries on show that the answer does not hold (one just added by hand) stay on top.
      wpisy = [...wpisy.filter((w) => !ids.has(w?.id)), ...nowe];
      rysujListe();
    } catch (blad) {
      lista.removeAttribute('aria-busy');
      lista.innerHTML = blokBleduZ(blad, t.bladWczytania, 'ponow');
    }
  }

  async function szukajTeraz() {
    zatrzymajSzukanie();
    const q = zapytanie.trim();
    if (q === '') {
      wpisy = [];
      tryb = 'przeglad';
      await wczytajPrzeglad();
      return;
    }
    lista.setAttribute('aria-busy', 'true');
    lista.innerHTML = szkielet();
    try {
      // A newer query (or the review load) takes the same key: this answer is then dropped.
      const odp = await ekran.pobierz('lista', (signal) => sterownik.klient.pamiecSzukaj(q, LIMIT_TRAFIEN, { signal }));
      tryb = 'szukaj';
      wpisy = Array.isArray(odp?.items) ? odp.items : [];
      if (wybrany !== null && !wpisy.some((w) => w?.id === wybrany)) wybrany = null;
      rysujListe();
      rysujSzczegol();
    } catch (blad) {
      lista.removeAttribute('aria-busy');
      lista.innerHTML = blokBleduZ(blad, t.bladSzukania, 'ponow');
    }
  }

  const ponow = () => void (zapytanie.trim() ? szukajTeraz() : wczytajPrzeglad());

  /** @returns {string | null} the trimmed text, or null after showing why it is refused */
  function sprawdzonaTresc() {
    const pole = /** @type {HTMLTextAreaElement | null} */ (szczegol.querySelector('#tresc-wpisu'));
    if (!pole) return null;
    const blad = pierwszyBlad(pole.value, [sprawdzWymagane, sprawdzDlugosc(2, NAJDLUZSZY_WPIS)]);
    pokazBladPola(pole, blad, Boolean(blad));
    if (blad) {
      pole.focus();
      return null;
    }
    return pole.value.trim();
  }

  const wcisnietyRodzaj = () =>
    /** @type {HTMLElement | null} */ (szczegol.querySelector('[data-akcja="rodzaj"][aria-pressed="true"]'))?.dataset.rodzaj ?? null;

  async function zapiszNowy() {
    const tekst = sprawdzonaTresc();
    if (tekst === null) return;
    const kind = wcisnietyRodzaj() ?? 'short_term';
    let nowy;
    try {
      nowy = await ekran.pobierz('zapis', (signal) => sterownik.klient.pamiecZapisz({ kind, text: tekst, source: 'user' }, { signal }));
    } catch (blad) {
      sterownik.toast(tytulBledu(blad, t.bladZapisu), 'blad');
      return;
    }
    wpisy = [nowy, ...wpisy.filter((w) => w?.id !== nowy?.id)];
    wybrany = nowy?.id ?? null;
    dodawanie = false;
    sterownik.toast(t.zapisano);
    rysujListe();
    rysujSzczegol();
  }

  async function zapiszZmiany() {
    const id = wybrany;
    const tekst = sprawdzonaTresc();
    if (id === null || tekst === null) return;
    const kind = wcisnietyRodzaj();
    let zmieniony;
    try {
      zmieniony = await ekran.pobierz('zmiana', (signal) => sterownik.klient.pamiecZmien(id, { text: tekst, kind }, { signal }));
    } catch (blad) {
      sterownik.toast(tytulBledu(blad, t.bladZmian), 'blad');
      return;
    }
    wpisy = wpisy.map((w) => (w?.id === id && zmieniony && typeof zmieniony === 'object' ? { ...w, ...zmieniony } : w));
    sterownik.toast(t.zmianyZapisane);
    rysujListe();
    rysujSzczegol();
  }

  function pytajOUsuniecie() {
    const miejsce = szczegol.querySelector('.axo-pamiec__pytanie');
    if (!miejsce) return;
    miejsce.innerHTML =
      '<div class="axo-karta axo-pamiec__usun" role="alertdialog" aria-labelledby="usun-tytul" aria-describedby="usun-opis">' +
      `<p class="axo-pamiec__usun-tytul" id="usun-tytul">${zabezpiecz(t.usunTytul)}</p>` +
      `<p id="usun-opis">${zabezpiecz(wstaw(t.usunOpis, { n: CZAS_COFNIECIA_S }))}</p>` +
      '<div class="axo-pamiec__przyciski">' +
      `<button type="button" class="axo-przycisk axo-przycisk--niebezpieczny" data-akcja="potwierdz-usun">${zabezpiecz(teksty.ogolne.usun)}</button>` +
      `<button type="button" class="axo-przycisk axo-przycisk--drugi" data-akcja="anuluj-usun">${zabezpiecz(teksty.ogolne.anuluj)}</button></div></div>`;
    /** @type {HTMLElement | null} */ (miejsce.querySelector('[data-akcja="anuluj-usun"]'))?.focus();
  }

  async function usun() {
    const id = wybrany;
    if (id === null) return;
    let odp;
    try {
      odp = await ekran.pobierz('usuniecie', (signal) => sterownik.klient.pamiecUsun(id, { signal }));
    } catch (blad) {
      sterownik.toast(tytulBledu(blad, t.bladUsuniecia), 'blad');
      return;
    }
    wpisy = wpisy.filter((w) => w?.id !== id);
    wybrany = null;
    rysujListe();
    rysujSzczegol();
    if (typeof odp?.undoAuditId === 'number') zacznijOdliczanie(odp.undoAuditId);
    szukaj.focus();
  }

  /** @param {number} idAudytu */
  function zacznijOdliczanie(idAudytu) {
    // A newer deletion takes the slot; the older one stays undoable from the action log.
    zatrzymajOdliczanie();
    let n = CZAS_COFNIECIA_S;
    cofanie.innerHTML =
      `<div class="axo-toast axo-szklo axo-pamiec__toast" role="status">${ikona('kosz', true)}<span>${zabezpiecz(t.usunieto)}</span>` +
      `<button type="button" class="axo-przycisk axo-przycisk--cichy axo-przycisk--maly" data-akcja="cofnij" data-audyt="${idAudytu}"></button></div>`;
    const przycisk = /** @type {HTMLElement} */ (cofanie.querySelector('[data-akcja="cofnij"]'));
    przycisk.textContent = wstaw(t.cofnijLicznik, { n });
    odliczanie = zegar.ustawInterwal(() => {
      n -= 1;
      if (n <= 0) {
        zatrzymajOdliczanie();
        cofanie.textContent = '';
        return;
      }
      przycisk.textContent = wstaw(t.cofnijLicznik, { n });
    }, 1000);
  }

  /** @param {number} idAudytu */
  async function cofnijUsuniecie(idAudytu) {
    zatrzymajOdliczanie();
    cofanie.textContent = '';
    try {
      await ekran.pobierz('cofniecie', (signal) => sterownik.klient.cofnij(idAudytu, { signal }));
    } catch (blad) {
      sterownik.toast(tytulBledu(blad, t.bladCofniecia), 'blad');
      return;
    }
    sterownik.toast(t.przywrocono);
    ponow();
  }

  ekran.nasluchuj(szukaj, 'input', () => {
    zapytanie = szukaj.value;
    zatrzymajSzukanie();
    zegarSzukania = zegar.ustawCzasomierz(() => {
      zegarSzukania = null;
      void szukajTeraz();
    }, OPOZNIENIE_SZUKANIA_MS);
  });
  ekran.nasluchuj(szukaj, 'keydown', (/** @type {KeyboardEvent} */ e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    zapytanie = szukaj.value;
    void szukajTeraz();
  });
  ekran.nasluchuj(doc, 'keydown', (/** @type {KeyboardEvent} */ e) => {
    if ((e.ctrlKey || e.metaKey) && (e.key === 'k' || e.key === 'K')) {
      e.preventDefault();
      szukaj.focus();
    }
  });

  ekran.akcje(slot, {
    dodaj: () => {
      dodawanie = true;
      wybrany = null;
      rysujListe();
      rysujSzczegol();
      /** @type {HTMLElement | null} */ (szczegol.querySelector('#tresc-wpisu'))?.focus();
    },
    filtr: (el) => {
      filtr = el.dataset.rodzaj ?? 'wszystko';
      for (const b of slot.querySelectorAll('[data-akcja="filtr"]')) b.setAttribute('aria-pressed', String(b === el));
      if (lista.getAttribute('aria-busy') !== 'true') rysujListe();
    },
    wybierz: (el) => {
      wybrany = el.dataset.id ?? null;
      dodawanie = false;
      rysujListe();
      rysujSzczegol();
    },
    rodzaj: (el) => {
      for (const b of el.parentElement?.querySelectorAll('[data-akcja="rodzaj"]') ?? []) b.setAttribute('aria-pressed', String(b === el));
    },
    wstecz: () => {
      dodawanie = false;
      wybrany = null;
      rysujListe();
      rysujSzczegol();
    },
    'zapisz-nowy': () => void zapiszNowy(),
    'zapisz-zmiany': () => void zapiszZmiany(),
    usun: () => pytajOUsuniecie(),
    'anuluj-usun': () => {
      const miejsce = szczegol.querySelector('.axo-pamiec__pytanie');
      if (miejsce) miejsce.textContent = '';
    },
    'potwierdz-usun': () => void usun(),
    cofnij: (el) => void cofnijUsuniecie(Number(el.dataset.audyt)),
    ponow: () => ponow(),
  });

  rysujSzczegol();
  void wczytajPrzeglad();
}

// @ts-check
// The action log: the core's last 100 audit entries as a timeline (narrow windows) and a table
// (wide ones), filtered on the page, with undo where the core allows it and a CSV export of
// what the filter shows. Rows are built once per entry and reused across filter changes, so a
// filter change only re-orders existing rows.

import { teksty } from './teksty.js';
import { zabezpiecz, ikona, plakietka, pustyStan, szkielet, blokBleduZ } from './znaczniki.js';
import { dataICzas, dzienWzgledny } from './formaty.js';
import { tytulBledu } from '../rdzen/klient.js';
import { zapiszPlik } from '../rdzen/pobieranie.js';

export const LIMIT_DZIENNIKA = 100;
export const PLIK_EKSPORTU = 'dziennik-axo.csv';
const ZDARZENIA = new Set(['audit.entry', 'memory.changed']);

/** @type {Record<string, string>} */
const IKONY_CZYNNOSCI = {
  'chat.message': 'rozmowa',
  'conversation.create': 'rozmowa',
  'memory.write': 'pamiec',
  'memory.update': 'pamiec',
  'memory.delete': 'pamiec',
  'memory.delete_hard': 'kosz',
  'device.register': 'przegladarka',
  'device.revoke': 'tarcza',
  'queue.approve': 'ok',
  'queue.reject': 'zamknij',
  'agents.start': 'agent',
  'agents.stop': 'stop',
  'autonomy.update': 'decyzja',
  'access.add': 'klodka',
  'access.revoke': 'klodka',
  'access.check': 'klodka',
  'credential.use': 'klodka',
  'mail.sync': 'wiadomosc',
  'mail.draft': 'edytuj',
  'audit.undo': 'start',
};

/** @typedef {'wszystko' | 'cofniecie' | 'bledy'} FiltrDziennika */
/** @type {readonly FiltrDziennika[]} */
export const FILTRY = Object.freeze(['wszystko', 'cofniecie', 'bledy']);

/** @param {any} wpis */
export const czyNieudany = (wpis) => wpis?.result !== 'ok' && wpis?.result !== 'success';

/**
 * @param {any[]} wpisy
 * @param {FiltrDziennika} filtr
 */
export function filtruj(wpisy, filtr) {
  if (filtr === 'cofniecie') return wpisy.filter((w) => w?.undoable === true);
  if (filtr === 'bledy') return wpisy.filter(czyNieudany);
  return wpisy;
}

/** @param {unknown} akcja */
export function nazwaCzynnosci(akcja) {
  const a = String(akcja ?? '');
  return Object.hasOwn(teksty.dziennik.czynnosci, a) ? teksty.dziennik.czynnosci[a] : a;
}

/** @param {unknown} akcja */
export function ikonaCzynnosci(akcja) {
  const a = String(akcja ?? '');
  return Object.hasOwn(IKONY_CZYNNOSCI, a) ? IKONY_CZYNNOSCI[a] : 'dziennik';
}

/** @param {unknown} poziom */
export function nazwaPoziomu(poziom) {
  const p = String(poziom ?? '');
  return Object.hasOwn(teksty.dziennik.poziomy, p) ? teksty.dziennik.poziomy[p] : p;
}

/**
 * Who did it, in the user's words.
 * @param {unknown} aktor
 * @param {string | null | undefined} idUrzadzenia this device's id
 */
export function nazwaAktora(aktor, idUrzadzenia) {
  const a = String(aktor ?? '');
  const t = teksty.dziennik.aktorzy;
  if (a === 'system') return t.system;
  if (a.startsWith('device:')) return idUrzadzenia && a.slice('device:'.length) === idUrzadzenia ? t.toUrzadzenie : t.inneUrzadzenie;
  if (a.startsWith('agent')) return t.agent;
  if (a === 'model' || a === 'assistant' || a === 'axo') return t.asystent;
  return a;
}

/** @param {unknown} wartosc */
function poleCsv(wartosc) {
  const tekst = wartosc === null || wartosc === undefined ? '' : String(wartosc);
  return `"${tekst.replace(/"/g, '""')}"`;
}

/**
 * The export file: byte-order mark, header, one line per entry with the raw fields, every field
 * quoted, lines joined by a line feed with none after the last.
 * @param {any[]} wpisy
 */
export function csvDziennika(wpisy) {
  const linie = ['id,czas,aktor,czynnosc,poziom,wynik'];
  for (const w of wpisy) linie.push([w?.id, w?.ts, w?.actor, w?.action, w?.level, w?.result].map(poleCsv).join(','));
  return `\ufeff${linie.join('\n')}`;
}

/** @param {import('./ekran.js').Ekran} ekran */
export function montujDziennik(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.dziennik;
  const doc = slot.ownerDocument;
  /** @type {any[]} */
  let wpisy = [];
  /** @type {FiltrDziennika} */
  let filtr = 'wszystko';
  let wczytane = false;
  // Built rows by entry: reused while the entry's fields stay the same.
  /** @type {Map<any, { klucz: string, linia: HTMLElement, wiersz: HTMLElement }>} */
  let wiersze = new Map();

  const etykietaFiltru = { wszystko: t.wszystkie, cofniecie: t.doCofniecia, bledy: t.bledy };
  slot.innerHTML =
    '<section class="axo-ekran axo-dziennik">' +
    `<header class="axo-ekran__naglowek"><h2 class="axo-ekran__tytul">${zabezpiecz(t.tytul)}</h2>` +
    '<div class="axo-ekran__akcje">' +
    `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="eksport">` +
    `${ikona('plik', true)}<span>${zabezpiecz(t.eksport)}</span></button>` +
    `<button type="button" class="axo-przycisk axo-przycisk--cichy axo-przycisk--maly" data-akcja="odswiez"` +
    ` aria-label="${zabezpiecz(t.odswiezAria)}" title="${zabezpiecz(t.odswiezAria)}">${zabezpiecz(teksty.ogolne.odswiez)}</button>` +
    '</div></header>' +
    `<div class="axo-segmenty" role="group" aria-label="${zabezpiecz(t.filtrAria)}">` +
    FILTRY.map(
      (f) =>
        `<button type="button" data-akcja="filtr" data-filtr="${f}" aria-pressed="${f === filtr}">${zabezpiecz(etykietaFiltru[f])}</button>`,
    ).join('') +
    '</div>' +
    '<div class="axo-dziennik__tresc" aria-live="polite"></div></section>';
  const tresc = /** @type {HTMLElement} */ (slot.querySelector('.axo-dziennik__tresc'));

  /** @param {any} w */
  const kluczWpisu = (w) =>
    JSON.stringify([w?.id, w?.ts, w?.actor, w?.action, w?.level, w?.result, w?.undoable === true, sterownik.tozsamosc?.deviceId]);

  /** @param {any} w */
  function komorkaCofniecia(w) {
    return w?.undoable === true
      ? `<button type="button" class="axo-link axo-dziennik__cofnij" data-akcja="cofnij" data-id="${zabezpiecz(w.id)}">${zabezpiecz(t.cofnij)}</button>`
      : `<span class="axo-dziennik__bez">${zabezpiecz(t.bezCofniecia)}</span>`;
  }

  /** @param {any} w */
  function zbudujWiersze(w) {
    const nieudany = czyNieudany(w);
    const aktor = nazwaAktora(w?.actor, sterownik.tozsamosc?.deviceId);
    const czynnosc = nazwaCzynnosci(w?.action);
    const podpowiedz = zabezpiecz([w?.action, w?.actor, w?.result].map((x) => String(x ?? '')).join(' · '));
    const stan = nieudany ? t.blad : t.gotowe;
    const linia = doc.createElement('li');
    linia.className = 'axo-dziennik__linia';
    linia.title = [w?.action, w?.actor, w?.result].map((x) => String(x ?? '')).join(' · ');
    linia.innerHTML =
      `<span class="axo-dziennik__czas axo-cyfry">${zabezpiecz(dzienWzgledny(w?.ts))}</span>` +
      `<span class="axo-dziennik__kropka axo-dziennik__kropka--${nieudany ? 'blad' : 'ok'}">${ikona(ikonaCzynnosci(w?.action), true)}</span>` +
      '<span class="axo-dziennik__opis">' +
      `<span class="axo-dziennik__czynnosc"><span>${zabezpiecz(czynnosc)}</span>${komorkaCofniecia(w)}</span>` +
      `<span class="axo-dziennik__kto">${zabezpiecz(aktor)} · ${zabezpiecz(stan)}</span></span>`;
    const wiersz = doc.createElement('tr');
    wiersz.innerHTML =
      `<td class="axo-mono" title="${podpowiedz}">${zabezpiecz(dataICzas(w?.ts))}</td>` +
      `<td title="${podpowiedz}">${zabezpiecz(czynnosc)}</td>` +
      `<td>${zabezpiecz(aktor)}</td>` +
      `<td>${zabezpiecz(nazwaPoziomu(w?.level))}</td>` +
      `<td>${plakietka(nieudany ? 'blad' : 'ok', stan)}</td>` +
      `<td>${komorkaCofniecia(w)}</td>`;
    wiersz.title = linia.title;
    return { linia, wiersz };
  }

  function rysuj() {
    const widoczne = filtruj(wpisy, filtr);
    if (wpisy.length === 0 || widoczne.length === 0) {
      const p = wpisy.length === 0 ? t.pusty : t.pustyFiltr;
      tresc.innerHTML = pustyStan('dziennik', p.tytul, p.opis);
      return;
    }
    /** @type {Map<any, { klucz: string, linia: HTMLElement, wiersz: HTMLElement }>} */
    const nowe = new Map();
    const elementy = widoczne.map((w) => {
      const klucz = kluczWpisu(w);
      let e = wiersze.get(w);
      if (!e || e.klucz !== klucz) e = { klucz, ...zbudujWiersze(w) };
      nowe.set(w, e);
      return e;
    });
    // Entries filtered out stay built for the next filter change.
    for (const [w, e] of wiersze) if (!nowe.has(w) && wpisy.includes(w)) nowe.set(w, e);
    wiersze = nowe;
    let os = /** @type {HTMLElement | null} */ (tresc.querySelector('.axo-dziennik__os'));
    let cialo = /** @type {HTMLElement | null} */ (tresc.querySelector('.axo-dziennik__tabela tbody'));
    if (!os || !cialo) {
      const k = t.kolumny;
      tresc.innerHTML =
        '<ol class="axo-karta axo-dziennik__os axo-do-900"></ol>' +
        '<div class="axo-karta axo-dziennik__tabela axo-od-900"><table class="axo-tabela"><thead><tr>' +
        [k.czas, k.czynnosc, k.zrodlo, k.poziom, k.stan].map((n) => `<th scope="col">${zabezpiecz(n)}</th>`).join('') +
        '<td></td></tr></thead><tbody></tbody></table></div>';
      os = /** @type {HTMLElement} */ (tresc.querySelector('.axo-dziennik__os'));
      cialo = /** @type {HTMLElement} */ (tresc.querySelector('.axo-dziennik__tabela tbody'));
    }
    os.replaceChildren(...elementy.map((e) => e.linia));
    cialo.replaceChildren(...elementy.map((e) => e.wiersz));
  }

  async function wczytaj() {
    tresc.setAttribute('aria-busy', 'true');
    tresc.innerHTML = szkielet();
    try {
      const odp = await ekran.pobierz('wczytanie', (signal) => sterownik.klient.audyt(LIMIT_DZIENNIKA, { signal }));
      wpisy = Array.isArray(odp?.items) ? odp.items : [];
      wczytane = true;
      wiersze = new Map();
      tresc.removeAttribute('aria-busy');
      rysuj();
    } catch (blad) {
      tresc.removeAttribute('aria-busy');
      tresc.innerHTML = blokBleduZ(blad, t.bladWczytania, 'odswiez');
    }
  }

  /** @param {HTMLButtonElement} przycisk */
  async function cofnij(przycisk) {
    const id = Number(przycisk.dataset.id);
    przycisk.disabled = true;
    try {
      await ekran.pobierz(`cofnij-${id}`, (signal) => sterownik.klient.cofnij(id, { signal }));
    } catch (blad) {
      przycisk.disabled = false;
      sterownik.toast(tytulBledu(blad, t.cofnijBlad), 'blad');
      return;
    }
    sterownik.toast(t.cofnieto);
    void wczytaj();
  }

  ekran.akcje(slot, {
    odswiez: () => void wczytaj(),
    eksport: () => zapiszPlik(doc, PLIK_EKSPORTU, csvDziennika(filtruj(wpisy, filtr)), 'text/csv;charset=utf-8'),
    filtr: (el) => {
      filtr = /** @type {FiltrDziennika} */ (el.dataset.filtr);
      for (const b of slot.querySelectorAll('[data-akcja="filtr"]')) {
        b.setAttribute('aria-pressed', String(b === el));
      }
      // Before the first answer there is nothing to redraw: the skeleton or error stays.
      if (wczytane) rysuj();
    },
    cofnij: (el) => void cofnij(/** @type {HTMLButtonElement} */ (el)),
  });

  sterownik.nasluchuj((/** @type {any} */ z) => {
    if (z && ZDARZENIA.has(z.type)) void wczytaj();
  }, ekran.sygnal);

  void wczytaj();
}

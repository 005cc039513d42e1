// @ts-check
// The conversation screen: header, offline warning, the thread of bubbles and
// the composer. The thread is reconciled bubble by bubble, so a streamed chunk
// touches only the bubble that grew (usually by appending to its text node), and
// all drawing caused by events is coalesced into at most one pass per frame.

import { teksty, liczbaZSlowem } from './teksty.js';
import { zabezpiecz, ikona, pustyStan } from './znaczniki.js';
import { dataICzas } from './formaty.js';
import { animujPozycje, animujPotrzasniecie } from './animacje.js';

/** Distance from the end of the thread (px) within which new text is followed. */
export const PROG_DOLU = 80;

/** Length of a text node after which a streamed line goes on in a new one. */
export const DLUGOSC_WEZLA = 1000;

// A streamed chunk or the end of an answer changes only the last bubble or adds
// one after it, so the thread needs to look only at its tail for them.
const ZDARZENIA_OGONA = new Set(['chat.chunk', 'chat.end']);

/**
 * @typedef {{ id: string, rola: string, tekst: string, stan: string, czas: string }} Dymek
 * @typedef {{ ref: Dymek, id: string, rola: string, tekst: string, stan: string, czas: string,
 *   el: HTMLElement, tekstEl: HTMLElement, wezel: Text, pelny: boolean }} NarysowanyDymek
 */

/**
 * @param {string} stan
 * @returns {string} the state an assistant bubble is drawn as
 */
function stanAsystenta(stan) {
  return stan === 'strumien' || stan === 'interrupted' || stan === 'failed' ? stan : 'complete';
}

/**
 * What the text element of a bubble shows.
 * @param {Dymek} d
 */
function tekstWidoczny(d) {
  if (d.rola !== 'user' && d.tekst === '' && stanAsystenta(d.stan) !== 'failed') return '…';
  return d.tekst;
}

/**
 * Markup of the meta line and the rest of a bubble except its text.
 * @param {Dymek} d
 */
function metaDymka(d) {
  const t = teksty.rozmowa;
  if (d.rola === 'user') {
    let meta = `<span class="axo-dymek__czas">${zabezpiecz(d.czas)}</span>`;
    if (d.stan === 'wysylanie') meta += `<span class="axo-dymek__stan">${zabezpiecz(t.wysylanie)}</span>`;
    if (d.stan === 'blad') {
      meta +=
        `<span class="axo-dymek__stan axo-dymek__stan--blad">${zabezpiecz(t.niewyslano)}</span>` +
        `<button type="button" class="axo-przycisk axo-przycisk--cichy axo-przycisk--maly axo-dymek__ponow"` +
        ` data-akcja="ponow" data-id="${zabezpiecz(d.id)}">${zabezpiecz(t.wyslijPonownie)}</button>`;
    }
    return meta;
  }
  const stan = stanAsystenta(d.stan);
  if (stan === 'strumien') return `<span class="axo-dymek__stan">${zabezpiecz(t.pisze)}</span>`;
  let meta = `<span class="axo-dymek__czas">${zabezpiecz(d.czas)}</span>`;
  if (stan === 'interrupted') meta += `<span class="axo-dymek__stan">${zabezpiecz(t.przerwana)}</span>`;
  if (stan === 'failed') {
    meta += `<span class="axo-dymek__stan axo-dymek__stan--blad">${ikona('uwaga', true)}${zabezpiecz(t.przerwanaBledem)}</span>`;
  }
  return meta;
}

/**
 * Builds one bubble row. Its text is set as text nodes, never parsed.
 * @param {Document} doc
 * @param {Dymek} d
 * @returns {NarysowanyDymek}
 */
function zbudujDymek(doc, d) {
  const el = doc.createElement('div');
  el.dataset.id = d.id;
  if (d.rola === 'user') {
    el.className = 'axo-rozmowa__wiersz axo-rozmowa__wiersz--uzytkownik';
    el.innerHTML =
      '<div class="axo-dymek axo-dymek--uzytkownik"><div class="axo-dymek__tekst"></div>' +
      `<div class="axo-dymek__meta">${metaDymka(d)}</div></div>`;
  } else {
    // The streaming cursor is drawn by the style sheet after the text.
    el.className = 'axo-rozmowa__wiersz axo-rozmowa__wiersz--asystent';
    el.innerHTML =
      '<img class="axo-rozmowa__awatar" src="/logo/axo-sygnet.svg" alt="" width="28" height="28">' +
      `<div class="axo-dymek axo-dymek--asystent axo-dymek--${stanAsystenta(d.stan)}"><div class="axo-dymek__tekst"></div>` +
      `<div class="axo-dymek__meta">${metaDymka(d)}</div></div>`;
  }
  const tekstEl = /** @type {HTMLElement} */ (el.querySelector('.axo-dymek__tekst'));
  const wezel = wypelnijLinie(doc, tekstEl, tekstWidoczny(d));
  return { ref: d, id: d.id, rola: d.rola, tekst: d.tekst, stan: d.stan, czas: d.czas, el, tekstEl, wezel, pelny: false };
}

/**
 * Adds one line block holding a text node to the bubble's text.
 * @param {Document} doc
 * @param {HTMLElement} tekstEl
 * @param {string} tekst
 * @returns {Text} the line's text node
 */
function dodajLinie(doc, tekstEl, tekst) {
  const linia = doc.createElement('div');
  linia.className = 'axo-dymek__linia';
  const wezel = doc.createTextNode(tekst);
  linia.appendChild(wezel);
  tekstEl.appendChild(linia);
  return wezel;
}

/**
 * Sets the bubble's text as one block per line. A block is laid out on its
 * own, so text streaming into the last line does not lay out (and shape) the
 * whole answer again.
 * @param {Document} doc
 * @param {HTMLElement} tekstEl
 * @param {string} tekst
 * @returns {Text} the text node of the last line
 */
function wypelnijLinie(doc, tekstEl, tekst) {
  tekstEl.textContent = '';
  let wezel = null;
  for (const linia of tekst.split('\n')) wezel = dodajLinie(doc, tekstEl, linia);
  return /** @type {Text} */ (wezel);
}

/**
 * Whether a bubble's text wraps anywhere, which in a bubble sized to its text means
 * the bubble is as wide as it may be. Each line block is one line high unless it wraps.
 * Reads the layout, so it belongs before a frame's writes.
 * @param {HTMLElement} tekstEl
 */
function tekstZawija(tekstEl) {
  const linia = parseFloat(tekstEl.ownerDocument.defaultView?.getComputedStyle(tekstEl).lineHeight ?? '');
  return linia > 0 && tekstEl.offsetHeight > (tekstEl.childElementCount + 0.5) * linia;
}

/**
 * Gives a streamed bubble that reached its full width that width outright (see
 * `.axo-dymek--pelny`): its text then only grows, so in a thread of the same width the
 * bubble stays that wide, and the layout no longer measures the whole text for it on
 * every chunk.
 * @param {NarysowanyDymek} n
 */
function ustalSzerokosc(n) {
  if (n.pelny || n.stan !== 'strumien' || !tekstZawija(n.tekstEl)) return;
  n.pelny = true;
  n.tekstEl.parentElement?.classList.add('axo-dymek--pelny');
}

/**
 * Brings a drawn bubble up to date. A text that only grew gets the new part
 * appended to the text node of its last line (and new lines after it); anything else that changed rebuilds this bubble.
 * @param {Document} doc
 * @param {NarysowanyDymek} n
 * @param {Dymek} d
 * @returns {NarysowanyDymek}
 */
function uaktualnijDymek(doc, n, d) {
  // Bubbles are never changed in place, so the same object means nothing to do.
  if (n.ref === d) return n;
  n.ref = d;
  if (n.stan !== d.stan || n.czas !== d.czas) {
    const nowy = zbudujDymek(doc, d);
    n.el.replaceWith(nowy.el);
    return nowy;
  }
  if (n.tekst !== d.tekst) {
    // While an answer streams its text only grows, so the new part is its
    // tail; elsewhere the old text must really be the start of the new one.
    const dopisany =
      n.tekst !== '' &&
      d.tekst.length > n.tekst.length &&
      ((n.stan === 'strumien' && d.stan === 'strumien') || d.tekst.startsWith(n.tekst));
    if (dopisany) {
      ustalSzerokosc(n);
      const [dalszyCiag, ...noweLinie] = d.tekst.slice(n.tekst.length).split('\n');
      if (dalszyCiag) {
        // Appending copies the node's whole text and has it prepared for layout again, so
        // a long line goes on in a new node of the same line; after a space, where the
        // line may break anyway, so the wrapping stays the same.
        if (n.wezel.length >= DLUGOSC_WEZLA && n.tekst.endsWith(' ')) {
          const nowy = doc.createTextNode(dalszyCiag);
          n.wezel.after(nowy);
          n.wezel = nowy;
        } else {
          n.wezel.appendData(dalszyCiag);
        }
      }
      for (const linia of noweLinie) n.wezel = dodajLinie(doc, n.tekstEl, linia);
    } else {
      n.wezel = wypelnijLinie(doc, n.tekstEl, tekstWidoczny(d));
    }
    n.tekst = d.tekst;
  }
  return n;
}

/**
 * Mounts the conversation screen.
 * @param {import('./ekran.js').Ekran} ekran
 */
export function montujRozmowe(ekran) {
  const { sterownik, slot } = ekran;
  const doc = slot.ownerDocument;
  const t = teksty.rozmowa;

  slot.innerHTML =
    `<section class="axo-rozmowa" aria-label="${zabezpiecz(t.aria)}">` +
    '<header class="axo-rozmowa__naglowek"><div class="axo-rozmowa__tytuly">' +
    '<h2 class="axo-rozmowa__tytul"></h2><p class="axo-rozmowa__podtytul"></p></div>' +
    `<button type="button" class="axo-przycisk axo-przycisk--ikona axo-przycisk--maly" data-akcja="nowa"` +
    ` aria-label="${zabezpiecz(t.nowa)}" title="${zabezpiecz(t.nowa)}">${ikona('plus')}</button></header>` +
    '<div class="axo-rozmowa__ostrzezenie"></div>' +
    `<div class="axo-rozmowa__watek" role="log" aria-live="polite" aria-label="${zabezpiecz(t.aria)}" tabindex="0"></div>` +
    '<div class="axo-rozmowa__kompozytor"><div class="axo-rozmowa__podpowiedzi">' +
    t.podpowiedzi
      .map(
        (p) =>
          `<button type="button" class="axo-chip" data-akcja="podpowiedz" data-tekst="${zabezpiecz(p)}">${zabezpiecz(p)}</button>`,
      )
      .join('') +
    '</div><form class="axo-rozmowa__formularz" novalidate>' +
    `<input class="axo-rozmowa__pole" type="text" autocomplete="off" enterkeyhint="send"` +
    ` aria-label="${zabezpiecz(t.poleAria)}" placeholder="${zabezpiecz(t.polePodpowiedz)}">` +
    `<button type="submit" class="axo-przycisk axo-przycisk--glowny axo-rozmowa__wyslij"` +
    ` aria-label="${zabezpiecz(t.wyslij)}" title="${zabezpiecz(t.wyslij)}">${ikona('wyslij')}</button>` +
    '</form></div></section>';

  const sekcja = /** @type {HTMLElement} */ (slot.firstElementChild);
  const q = (/** @type {string} */ s) => /** @type {HTMLElement} */ (sekcja.querySelector(s));
  const tytul = q('.axo-rozmowa__tytul');
  const podtytul = q('.axo-rozmowa__podtytul');
  const ostrzezenie = q('.axo-rozmowa__ostrzezenie');
  const watek = q('.axo-rozmowa__watek');
  const formularz = /** @type {HTMLFormElement} */ (q('.axo-rozmowa__formularz'));
  const pole = /** @type {HTMLInputElement} */ (q('.axo-rozmowa__pole'));

  /** @type {NarysowanyDymek[]} */
  let narysowane = [];
  let pustyPokazany = false;
  /** @type {number | null} bubble count of the previous drawing; null before the first */
  let poprzedniaLiczba = null;
  let ostatnieOstrzezenie = null;
  let szerokoscWatku = -1;

  function wpisOstatniej() {
    const id = sterownik.rozmowa?.rozmowaId;
    if (!id) return null;
    return (sterownik.ostatnieRozmowy || []).find((r) => r && r.conversationId === id) || null;
  }

  let kluczNaglowka = '';
  function rysujNaglowek() {
    const offline = sterownik.polaczenie === 'offline';
    if (offline !== ostatnieOstrzezenie) {
      ostatnieOstrzezenie = offline;
      ostrzezenie.innerHTML = offline
        ? `<div class="axo-komunikat axo-komunikat--blad" role="alert">${ikona('chmura-wyl')}` +
          `<div class="axo-komunikat__tresc"><p class="axo-komunikat__tytul">${zabezpiecz(t.offline.tytul)}</p>` +
          `<p class="axo-komunikat__opis">${zabezpiecz(t.offline.opis)}</p></div></div>`
        : '';
    }
    const rozmowa = sterownik.rozmowa || { rozmowaId: null, dymki: [] };
    const wpis = wpisOstatniej();
    // Formatting dates costs more than comparing what they are made of.
    const klucz = JSON.stringify([rozmowa.rozmowaId, rozmowa.dymki.length, wpis?.title, wpis?.updatedAt, !!wpis]);
    if (klucz === kluczNaglowka) return;
    kluczNaglowka = klucz;
    let napis;
    if (wpis && wpis.title) napis = String(wpis.title);
    else if (rozmowa.rozmowaId) napis = t.tytulDomyslny;
    else napis = t.nowa;
    if (tytul.textContent !== napis) tytul.textContent = napis;
    const liczba = rozmowa.dymki.length;
    let pod = t.opisPusty;
    if (liczba > 0) {
      pod = liczbaZSlowem(liczba, t.licznik);
      const kiedy = wpis ? dataICzas(wpis.updatedAt) : '';
      if (wpis) pod += ` · ${kiedy}`;
    }
    if (podtytul.textContent !== pod) podtytul.textContent = pod;
  }

  /** @type {Dymek[] | null} the bubble list of the previous drawing */
  let poprzednieDymki = null;

  /**
   * Draws the thread from the controller's conversation state.
   * @param {boolean} [tylkoOgon] only the last drawn bubble and what follows can have changed
   */
  function rysujWatek(tylkoOgon = false) {
    const blisko = watek.scrollHeight - watek.scrollTop - watek.clientHeight < PROG_DOLU;
    // A bubble given its full width may be narrower in a wider thread: it is measured again.
    if (watek.clientWidth !== szerokoscWatku) {
      szerokoscWatku = watek.clientWidth;
      for (const n of narysowane) {
        if (!n.pelny) continue;
        n.pelny = false;
        n.tekstEl.parentElement?.classList.remove('axo-dymek--pelny');
      }
    }
    /** @type {Dymek[]} */
    const dymki = sterownik.rozmowa?.dymki || [];
    const poczatekNowych = narysowane.length;
    // The list object stays the same while a conversation only grows; a new
    // object means another conversation or a reload, so everything is checked.
    const odOgona = tylkoOgon && dymki === poprzednieDymki && narysowane.length <= dymki.length;
    poprzednieDymki = dymki;
    if (dymki.length === 0) {
      if (!pustyPokazany) {
        watek.innerHTML = pustyStan('rozmowa', t.pustyTytul, t.pustyOpis);
        pustyPokazany = true;
        narysowane = [];
      }
    } else {
      if (pustyPokazany) {
        watek.textContent = '';
        pustyPokazany = false;
      }
      let i = odOgona ? Math.max(0, narysowane.length - 1) : 0;
      for (; i < dymki.length && i < narysowane.length; i++) {
        const d = dymki[i];
        const n = narysowane[i];
        if (n.id !== d.id || n.rola !== d.rola) break;
        narysowane[i] = uaktualnijDymek(doc, n, d);
      }
      for (let j = i; j < narysowane.length; j++) narysowane[j].el.remove();
      narysowane.length = i;
      if (i < dymki.length) {
        const kawalek = doc.createDocumentFragment();
        for (; i < dymki.length; i++) {
          const n = zbudujDymek(doc, dymki[i]);
          narysowane.push(n);
          kawalek.appendChild(n.el);
        }
        watek.appendChild(kawalek);
      }
    }
    if (blisko || dymki.length <= 1) watek.scrollTop = watek.scrollHeight;
    if (poprzedniaLiczba !== null && dymki.length > poprzedniaLiczba) {
      for (let k = Math.max(poczatekNowych, poprzedniaLiczba); k < narysowane.length; k++) {
        animujPozycje(narysowane[k].el, k - Math.max(poczatekNowych, poprzedniaLiczba));
      }
    }
    poprzedniaLiczba = dymki.length;
    rysujNaglowek();
  }

  /** @type {null | (() => void)} cancels the frame asked for */
  let odwolajKlatke = null;
  let calyWatek = false;
  /** @param {boolean} tylkoOgon */
  function zaplanujWatek(tylkoOgon) {
    if (!tylkoOgon) calyWatek = true;
    if (odwolajKlatke) return;
    odwolajKlatke = ekran.klatka(() => {
      odwolajKlatke = null;
      const ogon = !calyWatek;
      calyWatek = false;
      rysujWatek(ogon);
    });
  }

  ekran.nasluchuj(formularz, 'submit', (/** @type {Event} */ e) => {
    e.preventDefault();
    const tekst = pole.value;
    if (tekst.trim() === '') {
      animujPotrzasniecie(pole);
      pole.focus();
      return;
    }
    pole.value = '';
    Promise.resolve(sterownik.wyslijWiadomosc(tekst)).catch(() => {});
    pole.focus();
  });

  ekran.akcje(sekcja, {
    ponow: (el) => {
      Promise.resolve(sterownik.ponowWiadomosc(el.dataset.id ?? '')).catch(() => {});
    },
    podpowiedz: (el) => {
      pole.value = el.dataset.tekst || '';
      pole.focus();
    },
    nowa: () => {
      sterownik.nowaRozmowa();
      pole.focus();
    },
  });

  sterownik.nasluchuj((z) => {
    if (!z) return;
    if (ZDARZENIA_OGONA.has(z.type)) zaplanujWatek(true);
    else if (z.type === 'ui.rozmowa') zaplanujWatek(false);
  }, ekran.sygnal);
  sterownik.naZmianie(() => rysujNaglowek(), ekran.sygnal);

  rysujWatek();
  pole.focus();
}

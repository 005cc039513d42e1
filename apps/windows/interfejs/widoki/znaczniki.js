// @ts-check
// Markup builders. Every builder returns HTML text; every value that may come from the core or
// the user passes through `zabezpiecz` before it enters markup.

import { teksty } from './teksty.js';
import { komunikatBledu } from '../rdzen/klient.js';

const ZNAKI = /[&<>"']/g;
/** @type {Record<string, string>} */
const ENCJE = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/**
 * Any value as text safe for element content and quoted attributes; null and undefined give "".
 * @param {unknown} wartosc
 * @returns {string}
 */
export function zabezpiecz(wartosc) {
  if (wartosc === null || wartosc === undefined) return '';
  return String(wartosc).replace(ZNAKI, (z) => ENCJE[z]);
}

/**
 * What `odswiezZnaczniki` last put into an element: the markup and the nodes it made, so that
 * content changed since by other code is not mistaken for it.
 * @type {WeakMap<Element, { html: string, pierwszy: ChildNode | null, ostatni: ChildNode | null, liczba: number }>}
 */
const WSTAWIONE = new WeakMap();

/**
 * Gives an element's content this markup, unless it still holds exactly what it was last given
 * here: content rebuilt unchanged is laid out and painted again for nothing, and views redraw
 * on every state change, most of which leave them as they are.
 * @param {Element} el
 * @param {string} html
 * @returns {boolean} whether the content was replaced
 */
export function odswiezZnaczniki(el, html) {
  const byly = WSTAWIONE.get(el);
  if (
    byly &&
    byly.html === html &&
    byly.pierwszy === el.firstChild &&
    byly.ostatni === el.lastChild &&
    byly.liczba === el.childNodes.length
  ) {
    return false;
  }
  el.innerHTML = html;
  WSTAWIONE.set(el, { html, pierwszy: el.firstChild, ostatni: el.lastChild, liczba: el.childNodes.length });
  return true;
}

const SPRITE = '/axo-ikony.svg';
/** Id of the document's own copy of the sprite, which every icon refers to. */
export const ID_ARKUSZA_IKON = 'axo-ikony';
const SVG_NS = 'http://www.w3.org/2000/svg';

/**
 * `<axo-ikona nazwa="…">` reference to a sprite symbol.
 * @param {string} nazwa
 * @param {boolean} [mala]
 * @returns {string}
 */
export function ikona(nazwa, mala = false) {
  return `<axo-ikona nazwa="${zabezpiecz(nazwa)}"${mala ? ' mala' : ''}></axo-ikona>`;
}

/**
 * Loads the sprite once into the document, hidden, as the symbols every icon uses. With icons
 * referring to the sprite file itself, WebKit fetched the whole file from the app scheme again
 * for every icon name (16 times in a paired start); within the document every icon refers to the
 * same symbols. Icons drawn before the sprite is in place appear with it.
 * @param {Window & typeof globalThis} okno
 * @returns {Promise<void>} settles once the sprite is in place or could not be loaded
 */
export async function wstawArkuszIkon(okno) {
  const dokument = okno.document;
  if (!dokument || dokument.getElementById(ID_ARKUSZA_IKON) || typeof okno.fetch !== 'function') return;
  try {
    const odpowiedz = await okno.fetch(SPRITE);
    if (!odpowiedz.ok) return;
    const arkusz = new okno.DOMParser().parseFromString(await odpowiedz.text(), 'image/svg+xml').documentElement;
    const poprawny = arkusz.namespaceURI === SVG_NS && arkusz.localName === 'svg' && !arkusz.getElementsByTagName('parsererror').length;
    if (!poprawny || dokument.getElementById(ID_ARKUSZA_IKON)) return;
    const kopia = /** @type {Element} */ (dokument.importNode(arkusz, true));
    kopia.id = ID_ARKUSZA_IKON;
    kopia.setAttribute('aria-hidden', 'true');
    kopia.setAttribute('hidden', '');
    dokument.body.prepend(kopia);
  } catch {
    // without the sprite the icons stay empty; the page works on
  }
}

/**
 * Defines the `axo-ikona` element, which draws an inline SVG using the sprite symbol
 * "i-<nazwa>", and loads the sprite into the document. Safe to call more than once; only the
 * first call defines it.
 * @param {Window & typeof globalThis} [okno]
 */
export function zdefiniujIkone(okno = globalThis.window) {
  const rejestr = okno?.customElements;
  if (!rejestr || rejestr.get('axo-ikona')) return;
  class AxoIkona extends okno.HTMLElement {
    static get observedAttributes() {
      return ['nazwa', 'mala'];
    }
    connectedCallback() {
      // A row moved within a list (a filter change) keeps the drawing it has: only the first
      // connection draws; a changed attribute redraws.
      if (!this.firstElementChild) this.rysuj();
    }
    attributeChangedCallback() {
      if (this.isConnected) this.rysuj();
    }
    rysuj() {
      const dokument = this.ownerDocument;
      const svg = dokument.createElementNS(SVG_NS, 'svg');
      svg.setAttribute('class', this.hasAttribute('mala') ? 'axo-i axo-i--s' : 'axo-i');
      svg.setAttribute('aria-hidden', 'true');
      svg.setAttribute('focusable', 'false');
      const uzycie = dokument.createElementNS(SVG_NS, 'use');
      // The name only ever lands in the fragment of a reference within the document.
      uzycie.setAttribute('href', `#i-${this.getAttribute('nazwa') ?? ''}`);
      svg.append(uzycie);
      this.replaceChildren(svg);
    }
  }
  rejestr.define('axo-ikona', AxoIkona);
  void wstawArkuszIkon(okno);
}

/** Badge variants; anything else draws the neutral badge. */
export const WARIANTY_PLAKIETKI = Object.freeze(['ok', 'blad', 'akcent', 'decyzja', 'axo', 'uwaga']);

/**
 * A badge: neutral or one of `WARIANTY_PLAKIETKI`, with a leading dot unless `bezKropki`.
 * @param {string | null | undefined} wariant
 * @param {unknown} tekst
 * @param {boolean} [bezKropki]
 * @returns {string}
 */
export function plakietka(wariant, tekst, bezKropki = false) {
  const klasy = ['axo-plakietka'];
  if (wariant && WARIANTY_PLAKIETKI.includes(wariant)) klasy.push(`axo-plakietka--${wariant}`);
  if (bezKropki) klasy.push('axo-plakietka--bez-kropki');
  return `<span class="${klasy.join(' ')}">${zabezpiecz(tekst)}</span>`;
}

/**
 * The loading placeholder shown while a screen loads its data. It is a status element so that
 * its accessible label is allowed and announced.
 * @returns {string}
 */
export function szkielet() {
  return (
    `<div class="axo-karta axo-szkielet" role="status" aria-busy="true" aria-label="${zabezpiecz(teksty.ogolne.ladowanie)}">` +
    '<span class="axo-szkielet__pasek axo-szkielet__pasek--40"></span>' +
    '<span class="axo-szkielet__pasek axo-szkielet__pasek--92"></span>' +
    '<span class="axo-szkielet__pasek axo-szkielet__pasek--76"></span>' +
    '</div>'
  );
}

/**
 * An alert with a title, an optional description, optional extra markup (normally `szczegoly`)
 * and, when `akcja` is given, a retry button carrying it in `data-akcja`.
 * @param {unknown} tytul
 * @param {unknown} [opis]
 * @param {string | null} [akcja]
 * @param {string} [dodatek] markup, already safe
 * @returns {string}
 */
export function blokBledu(tytul, opis, akcja, dodatek = '') {
  const opisHtml = opis ? `<p class="axo-komunikat__opis">${zabezpiecz(opis)}</p>` : '';
  const przycisk = akcja
    ? `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="${zabezpiecz(akcja)}">${zabezpiecz(teksty.ogolne.sprobujPonownie)}</button>`
    : '';
  return (
    `<div class="axo-komunikat axo-komunikat--blad" role="alert">${ikona('uwaga')}` +
    `<div class="axo-komunikat__tresc"><p class="axo-komunikat__tytul">${zabezpiecz(tytul)}</p>` +
    `${opisHtml}${dodatek ?? ''}${przycisk}</div></div>`
  );
}

/**
 * `blokBledu` for any failure, with the texts of `komunikatBledu` and its details disclosed.
 * @param {unknown} blad
 * @param {string | { tytul: string, opis: string }} zapas
 * @param {string | null} [akcja]
 * @returns {string}
 */
export function blokBleduZ(blad, zapas, akcja) {
  const k = komunikatBledu(blad, zapas);
  return blokBledu(k.tytul, k.opis, akcja, szczegoly(k.szczegoly));
}

/**
 * An empty state: a large icon, a level-3 heading and a paragraph.
 * @param {string} nazwaIkony
 * @param {unknown} tytul
 * @param {unknown} opis
 * @returns {string}
 */
export function pustyStan(nazwaIkony, tytul, opis) {
  return (
    `<div class="axo-pusty"><span class="axo-pusty__ikona">${ikona(nazwaIkony)}</span>` +
    `<h3 class="axo-pusty__tytul">${zabezpiecz(tytul)}</h3>` +
    `<p class="axo-pusty__opis">${zabezpiecz(opis)}</p></div>`
  );
}

/**
 * A "Szczegóły" disclosure; spans between backticks become code. Nothing for an empty text.
 * @param {unknown} tekst
 * @returns {string}
 */
export function szczegoly(tekst) {
  if (tekst === null || tekst === undefined || tekst === '') return '';
  // Escaping leaves backticks alone, so the code spans are found in the escaped text.
  const tresc = zabezpiecz(tekst).replace(/`([^`]+)`/g, '<code class="axo-mono">$1</code>');
  return (
    `<details class="axo-szczegoly"><summary>${zabezpiecz(teksty.ogolne.szczegoly)}</summary>` +
    `<p>${tresc}</p></details>`
  );
}

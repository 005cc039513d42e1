// @ts-check
// The conversation history: up to 100 earlier conversations in the core's
// order; a row reopens its conversation in the conversation screen.

import { teksty, wstaw } from './teksty.js';
import { zabezpiecz, ikona, pustyStan, szkielet, blokBleduZ } from './znaczniki.js';
import { dzienWzgledny } from './formaty.js';
import { animujListe } from './animacje.js';

const LIMIT_HISTORII = 100;

/** @param {import('./ekran.js').Ekran} ekran */
export function montujHistorie(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.historia;

  slot.innerHTML =
    '<section class="axo-historia">' +
    `<header class="axo-ekran__naglowek"><h2 class="axo-ekran__tytul">${zabezpiecz(t.tytul)}</h2>` +
    '<div class="axo-ekran__akcje">' +
    `<button type="button" class="axo-przycisk axo-przycisk--cichy axo-przycisk--maly" data-akcja="odswiez"` +
    ` aria-label="${zabezpiecz(t.odswiezAria)}">${zabezpiecz(teksty.ogolne.odswiez)}</button>` +
    `<button type="button" class="axo-przycisk axo-przycisk--glowny axo-przycisk--maly" data-akcja="nowa">` +
    `${ikona('plus', true)}<span>${zabezpiecz(t.nowa)}</span></button></div></header>` +
    '<div class="axo-historia__tresc" aria-live="polite"></div></section>';
  const tresc = /** @type {HTMLElement} */ (slot.querySelector('.axo-historia__tresc'));

  function wiersz(/** @type {any} */ r) {
    const biezaca = r.conversationId === sterownik.rozmowa?.rozmowaId && !!r.conversationId;
    const tytul = r.title ? String(r.title) : teksty.nawigacja.rozmowaBezTytulu;
    return (
      '<li>' +
      `<button type="button" class="axo-wiersz axo-historia__wiersz" data-akcja="otworz" data-id="${zabezpiecz(r.conversationId)}"` +
      `${biezaca ? ' aria-current="true"' : ''}>` +
      `<span class="axo-kafel">${ikona('rozmowa', true)}</span>` +
      '<span class="axo-historia__opis">' +
      `<span class="axo-historia__tytul axo-ucinaj">${zabezpiecz(tytul)}</span>` +
      `<span class="axo-historia__zmiana">${zabezpiecz(wstaw(t.ostatniaZmiana, { czas: dzienWzgledny(r.updatedAt) }))}</span>` +
      `</span>${ikona('strzalka', true)}</button></li>`
    );
  }

  async function wczytaj() {
    tresc.setAttribute('aria-busy', 'true');
    tresc.innerHTML = szkielet();
    let lista;
    try {
      const odp = await ekran.pobierz('lista', (signal) => sterownik.klient.rozmowy(LIMIT_HISTORII, { signal }));
      lista = Array.isArray(odp?.items) ? odp.items : [];
    } catch (blad) {
      tresc.removeAttribute('aria-busy');
      tresc.innerHTML = blokBleduZ(blad, { tytul: t.blad.tytul, opis: t.blad.opis }, 'odswiez');
      return;
    }
    tresc.removeAttribute('aria-busy');
    if (lista.length === 0) {
      tresc.innerHTML = pustyStan('rozmowa', t.pusty.tytul, t.pusty.opis);
      return;
    }
    tresc.innerHTML = `<div class="axo-karta"><ul class="axo-lista axo-historia__lista">${lista.map(wiersz).join('')}</ul></div>`;
    animujListe(/** @type {HTMLElement} */ (tresc.querySelector('.axo-historia__lista')));
  }

  async function otworz(/** @type {string} */ id) {
    try {
      await ekran.pobierz('otwarcie', () => sterownik.otworzRozmowe(id));
    } catch {
      sterownik.toast(teksty.rozmowa.otwarcieBlad, 'blad');
      return;
    }
    sterownik.idz('rozmowa', '');
  }

  ekran.akcje(slot, {
    odswiez: () => void wczytaj(),
    nowa: () => {
      sterownik.nowaRozmowa();
      sterownik.idz('rozmowa', '');
    },
    otworz: (el) => {
      if (el.dataset.id) void otworz(el.dataset.id);
    },
  });

  void wczytaj();
}

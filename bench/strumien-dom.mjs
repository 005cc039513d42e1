// @ts-check
/* global console */
// Main-thread cost of one streamed chunk in the conversation screen (jsdom):
// 5 000 chunks streamed into a conversation of 500 bubbles against the same
// into a conversation of 1 bubble, in the same run. Every chunk goes the way
// the controller sends it (state transition, event to the listeners) and gets
// its own animation frame, the worst case for the screen. The figure is the
// ratio of the per-chunk times; it should stay close to 1.
//
//   node bench/strumien-dom.mjs [--fragmenty 5000] [--powtorzenia 5]

import { JSDOM } from 'jsdom';
import { performance } from 'node:perf_hooks';
import { liczba, mediana } from './pomiary.js';

const FRAGMENTY = liczba('--fragmenty', 5000);
const POWTORZENIA = liczba('--powtorzenia', 5);

const dom = new JSDOM('<!doctype html><html data-theme="dark"><body></body></html>', { url: 'http://axo.test/' });
const okno = /** @type {any} */ (dom.window);
/** @type {((t: number) => void)[]} */
let klatki = [];
okno.requestAnimationFrame = (/** @type {(t: number) => void} */ f) => klatki.push(f);
okno.cancelAnimationFrame = () => {};
Object.assign(globalThis, { window: okno, document: okno.document, localStorage: okno.localStorage, matchMedia: () => ({ matches: false }) });

const { montujRozmowe } = await import('../apps/windows/interfejs/widoki/rozmowa.js');
const { zamontujEkran } = await import('../apps/windows/interfejs/widoki/ekran.js');
const { pustaRozmowa, wiadomoscUzytkownika, przyjmijFragment, zakonczOdpowiedz } = await import(
  '../apps/windows/interfejs/rdzen/rozmowa.js'
);

/**
 * A conversation of `n` finished bubbles (questions and answers in turn).
 * @param {number} n
 */
function rozmowa(n) {
  let stan = { ...pustaRozmowa(), rozmowaId: 'r1' };
  for (let i = 0; i < n; i++) {
    if (i % 2 === 0) stan = wiadomoscUzytkownika(stan, `u${i}`, `Pytanie numer ${i} o coś ważnego`, '10:00', 'wyslano');
    else {
      stan = przyjmijFragment(stan, { conversationId: 'r1', index: 0, text: `Odpowiedź ${i} `.repeat(20) }, '10:01');
      stan = zakonczOdpowiedz(stan, { conversationId: 'r1', reason: 'complete' }, '10:01');
    }
  }
  return stan;
}

/**
 * Mounts the conversation screen over a conversation of `bable` bubbles and
 * returns a function that streams `ile` more chunks into it, each with its
 * own frame, and answers the time taken in ms.
 * @param {number} bable
 */
function zamontuj(bable) {
  const doc = okno.document;
  const slot = doc.createElement('main');
  doc.body.appendChild(slot);
  /** @type {Set<(z: any) => void>} */
  const sluchacze = new Set();
  const sterownik = {
    rozmowa: rozmowa(bable),
    ostatnieRozmowy: [{ conversationId: 'r1', title: 'Rozmowa', updatedAt: '2026-12-15T10:00:00Z' }],
    polaczenie: 'ok',
    nasluchuj: (/** @type {(z: any) => void} */ f) => (sluchacze.add(f), () => sluchacze.delete(f)),
    naZmianie: () => () => {},
    wyslijWiadomosc() {},
    ponowWiadomosc() {},
    nowaRozmowa() {},
  };
  const ekran = zamontujEkran(montujRozmowe, /** @type {any} */ (sterownik), slot);
  if (slot.querySelectorAll('.axo-rozmowa__wiersz').length !== bable) throw new Error('zła liczba dymków');
  let indeks = 0;
  return {
    /** @param {number} ile */
    strumien(ile) {
      const start = performance.now();
      for (let k = 0; k < ile; k++, indeks++) {
        const ladunek = { conversationId: 'r1', index: indeks, text: `słowo${indeks % 10} ` };
        sterownik.rozmowa = przyjmijFragment(sterownik.rozmowa, ladunek, '10:02');
        for (const f of sluchacze) f({ type: 'chat.chunk', payload: ladunek, timestamp: '2026-12-15T10:02:00Z' });
        const teraz = klatki;
        klatki = [];
        for (const f of teraz) f(0);
      }
      return performance.now() - start;
    },
    sprawdz() {
      const ostatni = slot.querySelector('.axo-rozmowa__wiersz:last-child .axo-dymek__tekst');
      if (!ostatni || !ostatni.textContent?.startsWith('słowo0 słowo1')) throw new Error('strumień nie dotarł do dymka');
      if (slot.querySelectorAll('.axo-rozmowa__wiersz').length !== bable + 1) throw new Error('zła liczba dymków po strumieniu');
      ekran.odmontuj();
      slot.remove();
    },
  };
}

// Both screens live in the same page and take turns block by block, so that
// the load of a busy machine and garbage collection hit both alike.
const BLOK = 100;
/** @type {number[]} */
const stosunki = [];
/** @type {number[]} */
const krotka = [];
/** @type {number[]} */
const dluga = [];
for (let p = 0; p < POWTORZENIA; p++) {
  const jeden = zamontuj(1);
  const piecset = zamontuj(500);
  jeden.strumien(BLOK);
  piecset.strumien(BLOK);
  for (let zrobione = 0; zrobione < FRAGMENTY; zrobione += BLOK) {
    const a = p % 2 === 0 ? jeden.strumien(BLOK) : 0;
    const b = piecset.strumien(BLOK);
    const c = p % 2 === 1 ? jeden.strumien(BLOK) : a;
    krotka.push(c / BLOK);
    dluga.push(b / BLOK);
    stosunki.push(b / c);
  }
  jeden.sprawdz();
  piecset.sprawdz();
}
console.log(`fragmenty: ${FRAGMENTY} na przebieg, przebiegi: ${POWTORZENIA}, bloki po ${BLOK}`);
console.log(`1 dymek:    ${(mediana(krotka) * 1000).toFixed(1)} µs na fragment (mediana bloków)`);
console.log(`500 dymków: ${(mediana(dluga) * 1000).toFixed(1)} µs na fragment (mediana bloków)`);
console.log(`stosunek 500/1: ${mediana(stosunki).toFixed(3)} (mediana stosunków bloków)`);
okno.close();

// @ts-check
/* global console */
// Main-thread cost of one streamed chunk in the real WebKit page of the shell: 5 000 chunks
// streamed into a conversation of 500 bubbles against the same into a conversation of 1
// bubble, in the same page and run. Both conversation screens are mounted side by side with
// the application's own style sheets; every chunk goes the way the controller sends it (state
// transition, event to the listeners) and gets its own animation frame, and the time counted
// includes the style and layout work it causes (the screen reads the thread's height each
// frame, and each block ends with a forced layout). Painting is not counted. The figure is the
// ratio of the per-chunk times; it should stay close to 1.
//
//   node bench/okno-strumien.mjs [--fragmenty 5000] [--powtorzenia 1]
// (AXO_KATALOG_BUDOWY names the build directory, "build" by default.)

import { Srodowisko } from '../testy-e2e/srodowisko.js';
import { liczba, mediana, stronaParowania } from './pomiary.js';

const FRAGMENTY = liczba('--fragmenty', 5000);
const POWTORZENIA = liczba('--powtorzenia', 1);
// Chunks per timed block: the page's clock counts whole milliseconds, so a block must last long
// enough (tens of milliseconds) for a difference between blocks to be more than its rounding.
const BLOK = 250;

// Runs inside the page; answers per-block times of both screens.
const POMIAR = `
const [FRAGMENTY, POWTORZENIA, BLOK, gotowe] = arguments;
(async () => {
  const { montujRozmowe } = await import('/widoki/rozmowa.js');
  const { zamontujEkran } = await import('/widoki/ekran.js');
  const { pustaRozmowa, wiadomoscUzytkownika, przyjmijFragment, zakonczOdpowiedz } = await import('/rdzen/rozmowa.js');
  const rozmowa = (n) => {
    let stan = { ...pustaRozmowa(), rozmowaId: 'r1' };
    for (let i = 0; i < n; i++) {
      if (i % 2 === 0) stan = wiadomoscUzytkownika(stan, 'u' + i, 'Pytanie numer ' + i + ' o coś ważnego', '10:00', 'wyslano');
      else {
        stan = przyjmijFragment(stan, { conversationId: 'r1', index: 0, text: ('Odpowiedź ' + i + ' ').repeat(20) }, '10:01');
        stan = zakonczOdpowiedz(stan, { conversationId: 'r1', reason: 'complete' }, '10:01');
      }
    }
    return stan;
  };
  // Chunk frames run when the measurement says so, one per chunk.
  let klatki = [];
  const rafStrony = window.requestAnimationFrame;
  const cafStrony = window.cancelAnimationFrame;
  window.requestAnimationFrame = (f) => klatki.push(f);
  window.cancelAnimationFrame = () => {};
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0;z-index:9999;display:grid;grid-template-columns:1fr 1fr;background:var(--axo-tlo, #111)';
  document.body.appendChild(host);
  const zamontuj = (bable) => {
    const slot = document.createElement('main');
    slot.className = 'app-glowny';
    slot.style.cssText = 'height:100%;min-height:0;display:flex;flex-direction:column;overflow:hidden';
    host.appendChild(slot);
    const sluchacze = new Set();
    const sterownik = {
      rozmowa: rozmowa(bable),
      ostatnieRozmowy: [{ conversationId: 'r1', title: 'Rozmowa', updatedAt: '2026-12-15T10:00:00Z' }],
      polaczenie: 'ok',
      nasluchuj: (f) => (sluchacze.add(f), () => sluchacze.delete(f)),
      naZmianie: () => () => {},
      wyslijWiadomosc() {}, ponowWiadomosc() {}, nowaRozmowa() {},
    };
    const ekran = zamontujEkran(montujRozmowe, sterownik, slot);
    const watek = slot.querySelector('.axo-rozmowa__watek');
    if (slot.querySelectorAll('.axo-rozmowa__wiersz').length !== bable) throw new Error('zła liczba dymków');
    let indeks = 0;
    return {
      watek,
      strumien(ile) {
        const start = performance.now();
        for (let k = 0; k < ile; k++, indeks++) {
          const ladunek = { conversationId: 'r1', index: indeks, text: 'słowo' + (indeks % 10) + ' ' };
          sterownik.rozmowa = przyjmijFragment(sterownik.rozmowa, ladunek, '10:02');
          for (const f of sluchacze) f({ type: 'chat.chunk', payload: ladunek, timestamp: '2026-12-15T10:02:00Z' });
          const teraz = klatki;
          klatki = [];
          for (const f of teraz) f(performance.now());
        }
        void watek.scrollHeight;
        return performance.now() - start;
      },
      sprawdz() {
        const ostatni = slot.querySelector('.axo-rozmowa__wiersz:last-child .axo-dymek__tekst');
        if (!ostatni || !ostatni.textContent.startsWith('słowo0 słowo1')) throw new Error('strumień nie dotarł do dymka');
        if (slot.querySelectorAll('.axo-rozmowa__wiersz').length !== bable + 1) throw new Error('zła liczba dymków po strumieniu');
        if (watek.scrollTop + watek.clientHeight < watek.scrollHeight - 80) throw new Error('wątek nie nadąża za końcem');
        const wynik = { wysokosc: watek.scrollHeight, widoczna: watek.clientHeight };
        ekran.odmontuj();
        slot.remove();
        return wynik;
      },
    };
  };
  const krotka = [], dluga = [], stosunki = [];
  let wysokosci;
  try {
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
      wysokosci = piecset.sprawdz();
    }
  } finally {
    window.requestAnimationFrame = rafStrony;
    window.cancelAnimationFrame = cafStrony;
    host.remove();
  }
  return { krotka, dluga, stosunki, wysokosci, agent: navigator.userAgent };
})().then(gotowe, (e) => gotowe({ blad: String(e && e.stack || e) }));
`;

const s = await new Srodowisko().start();
try {
  const p = await stronaParowania(s);
  /** @type {any} */
  const w = await p.executeAsyncScript(POMIAR, FRAGMENTY, POWTORZENIA, BLOK);
  if (w.blad) throw new Error(w.blad);
  console.log(`strona WebKit powłoki (${w.agent})`);
  console.log(`fragmenty: ${FRAGMENTY} na przebieg, przebiegi: ${POWTORZENIA}, bloki po ${BLOK}`);
  console.log(`wątek 500 dymków: ${w.wysokosci.wysokosc} px treści w oknie ${w.wysokosci.widoczna} px`);
  console.log(`1 dymek:    ${(mediana(w.krotka) * 1000).toFixed(1)} µs na fragment (mediana bloków)`);
  console.log(`500 dymków: ${(mediana(w.dluga) * 1000).toFixed(1)} µs na fragment (mediana bloków)`);
  console.log(`stosunek 500/1: ${mediana(w.stosunki).toFixed(3)} (mediana stosunków bloków)`);
  // The answer itself grows by every chunk; how the cost moves with it, for both screens.
  const bloki = FRAGMENTY / BLOK;
  /** @param {number[]} t */
  const skrajne = (t) => `${(t[0] * 1000).toFixed(0)} µs → ${(t[bloki - 1] * 1000).toFixed(0)} µs`;
  console.log(`pierwszy → ostatni blok przebiegu: 1 dymek ${skrajne(w.krotka)}, 500 dymków ${skrajne(w.dluga)}`);
  // Single blocks are noisy; the medians of the first and last five blocks of a run, and their ratio.
  /** @param {number[]} t */
  const konce = (t) => {
    const a = mediana(t.slice(0, 5));
    const b = mediana(t.slice(bloki - 5, bloki));
    return `${(a * 1000).toFixed(0)} µs → ${(b * 1000).toFixed(0)} µs (×${(b / a).toFixed(2)})`;
  };
  console.log(`pierwsze 5 → ostatnie 5 bloków (mediany): 1 dymek ${konce(w.krotka)}, 500 dymków ${konce(w.dluga)}`);
} finally {
  await s.stop();
}

// @ts-check
// Cost of applying one streamed `chat.chunk` to the conversation state: a
// conversation of 500 bubbles against one of 10, measured in the same run.
// The ratio should stay close to 1 (the update must not grow with the length
// of the conversation).
//
//   node bench/rozmowa-fragment.js [batches] [chunks-per-batch]

import { performance } from 'node:perf_hooks';
import { pustaRozmowa, wiadomoscUzytkownika, przyjmijFragment } from '../apps/windows/interfejs/rdzen/rozmowa.js';

const PARTIE = Number(process.argv[2]) || 200;
const FRAGMENTY = Number(process.argv[3]) || 2000;

/**
 * A conversation of `n` bubbles whose last one is an answer being streamed.
 * @param {number} n
 */
function rozmowa(n) {
  let s = { ...pustaRozmowa(), rozmowaId: 'r1' };
  for (let i = 0; i < n - 1; i++) {
    s = i % 2 === 0 ? wiadomoscUzytkownika(s, `u${i}`, `pytanie ${i}`, '10:00', 'wyslano') : przyjmijFragment(s, { conversationId: 'r1', index: 0, text: `odpowiedź ${i}` }, '10:00');
    if (i % 2 === 1) s.dymki[s.dymki.length - 1] = { ...s.dymki[s.dymki.length - 1], stan: 'complete' };
  }
  s = przyjmijFragment(s, { conversationId: 'r1', index: 0, text: 'Początek' }, '10:00');
  return s;
}

const TEKST = ' słowo';

/**
 * Nanoseconds per chunk over one batch.
 * @param {number} n
 */
function partia(n) {
  let s = rozmowa(n);
  if (s.dymki.length !== n) throw new Error(`zła liczba dymków: ${s.dymki.length}`);
  const start = performance.now();
  for (let i = 1; i <= FRAGMENTY; i++) s = przyjmijFragment(s, { conversationId: 'r1', index: i, text: TEKST }, '10:01');
  const czas = performance.now() - start;
  // keep the result alive and check it, so the loop cannot be skipped
  if (s.dymki[n - 1].nastepnyFragment !== FRAGMENTY + 1) throw new Error('fragmenty nie zostały zastosowane');
  return (czas * 1e6) / FRAGMENTY;
}

/** @param {number[]} t */
const mediana = (t) => {
  const p = [...t].sort((a, b) => a - b);
  return p.length % 2 ? p[(p.length - 1) / 2] : (p[p.length / 2 - 1] + p[p.length / 2]) / 2;
};

// warm-up for the JIT
for (let i = 0; i < 20; i++) {
  partia(10);
  partia(500);
}
/** @type {number[]} */
const krotka = [];
/** @type {number[]} */
const dluga = [];
for (let i = 0; i < PARTIE; i++) {
  // interleaved so that machine noise hits both alike
  krotka.push(partia(10));
  dluga.push(partia(500));
}
const m10 = mediana(krotka);
const m500 = mediana(dluga);
console.log(`fragment w rozmowie 10 dymków:  mediana ${m10.toFixed(1)} ns (${PARTIE} partii po ${FRAGMENTY})`);
console.log(`fragment w rozmowie 500 dymków: mediana ${m500.toFixed(1)} ns`);
console.log(`stosunek 500/10: ${(m500 / m10).toFixed(3)}`);

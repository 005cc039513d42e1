// @ts-check
// Randomised runs of the Server-Sent Events parser with a fixed seed: hostile streams cut into
// random pieces, and streams written from known events. A failure names the seed of its case, so
// it can be replayed alone.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { CzytnikSse } from '../rdzen/czytnik-sse.js';

const ZIARNO = 0x5eed_2026;
const PRZEBIEGI = 2000;

/**
 * A small deterministic generator (mulberry32): the same seed gives the same cases on every run.
 * @param {number} ziarno
 */
function generator(ziarno) {
  let s = ziarno >>> 0;
  const nastepna = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  /** @param {number} n */
  const liczba = (n) => Math.floor(nastepna() * n);
  /** @template T @param {readonly T[]} lista @returns {T} */
  const wybierz = (lista) => lista[liczba(lista.length)];
  return { liczba, wybierz };
}

/** @typedef {ReturnType<typeof generator>} Generator */

/**
 * Feeds the pieces one after another.
 * @param {string[]} kawalki
 */
function przeczytaj(kawalki) {
  const czytnik = new CzytnikSse();
  const zdarzenia = [];
  for (const k of kawalki) zdarzenia.push(...czytnik.wczytaj(k));
  return { zdarzenia, czytnik };
}

/**
 * Cuts the text at random places (empty pieces included, and cuts inside a surrogate pair).
 * @param {Generator} los
 * @param {string} tekst
 */
function pokroj(los, tekst) {
  const kawalki = [];
  let i = 0;
  while (i < tekst.length) {
    const dlugosc = los.liczba(4) === 0 ? 0 : 1 + los.liczba(los.wybierz([1, 3, 8, 64]));
    kawalki.push(tekst.slice(i, i + dlugosc));
    i += dlugosc;
  }
  return kawalki;
}

// Pieces of hostile streams: line ends of every kind, field names near the real ones, colons,
// spaces, NUL, BOM, Unicode line separators, lone surrogates and long runs.
const KLOCKI = [
  '\n', '\r', '\r\n', '\n\r', ':', ' ', '  ', '\t', '\0', '\uFEFF', '\u2028', '\u0085',
  '\uD83D', '\uDE00', '\u{1F600}', 'ż', 'data', 'data:', 'data: ', 'Data:', 'id', 'id:', 'id: ',
  'event', 'event:', 'retry:', 'x', '{"a":1}', ': komentarz', 'd', 'a', 't', 'e', 'i',
  'x'.repeat(300),
];

/** @param {Generator} los */
function wrogiStrumien(los) {
  let tekst = '';
  const ile = los.liczba(60);
  for (let i = 0; i < ile; i++) tekst += los.wybierz(KLOCKI);
  return tekst;
}

/**
 * An event of the model and the text that writes it, with comments, unknown fields, a repeated
 * `event` line and any of the three line ends mixed in.
 * @param {Generator} los
 */
function zdarzenieWzorcowe(los) {
  const znaki = ['a', 'ż', ':', ' ', '\t', '\0', '{', '"', '\u{1F600}', 'data: ', 'id', '\uFEFF'];
  /** @param {number} max */
  const napis = (max) => {
    let s = '';
    const n = los.liczba(max);
    for (let i = 0; i < n; i++) s += los.wybierz(znaki);
    return s;
  };
  // An LF right after a lone CR would join it into one line end, so a CR is never followed by one.
  let poprzedni = '';
  const koniec = () => (poprzedni = los.wybierz(poprzedni === '\r' ? ['\r', '\r\n'] : ['\n', '\r', '\r\n']));
  const linieDanych = Array.from({ length: 1 + los.liczba(3) }, () => napis(8));
  const nazwa = los.liczba(2) ? 'message' : `z${napis(5).replace(/\0/g, '')}`;
  const id = los.liczba(2) ? null : napis(5).replace(/\0/g, '');
  const linie = [];
  if (los.liczba(3) === 0) linie.push(`: ${napis(6)}`);
  if (nazwa !== 'message') {
    if (los.liczba(2)) linie.push('event: inna');
    linie.push(`event: ${nazwa}`);
  }
  if (id !== null) linie.push(`id: ${id}`);
  for (const d of linieDanych) {
    linie.push(`data:${d.startsWith(' ') || los.liczba(2) ? ' ' : ''}${d}`);
    if (los.liczba(4) === 0) linie.push(los.wybierz(['retry: 5', 'nieznane: x', ':']));
  }
  const tekst = linie.map((l) => l + koniec()).join('') + koniec();
  return { tekst, zmienioneId: id, zdarzenie: { zdarzenie: nazwa, dane: linieDanych.join('\n') } };
}

describe('parser Server-Sent Events na losowych strumieniach', () => {
  test('wrogi strumień: bez wyjątku, te same zdarzenia przy każdym podziale', () => {
    for (let przebieg = 0; przebieg < PRZEBIEGI; przebieg++) {
      const ziarno = ZIARNO + przebieg;
      const los = generator(ziarno);
      const tekst = wrogiStrumien(los);
      const wzor = przeczytaj([tekst]);
      const opis = `ziarno ${ziarno}: ${JSON.stringify(tekst)}`;
      for (const kawalki of [[...tekst], pokroj(los, tekst), pokroj(los, tekst)]) {
        const { zdarzenia, czytnik } = przeczytaj(kawalki);
        assert.deepEqual(zdarzenia, wzor.zdarzenia, opis);
        // Only the unfinished last line stays buffered.
        assert.equal(czytnik.bufor, wzor.czytnik.bufor, opis);
        assert.doesNotMatch(czytnik.bufor, /[\r\n]/, opis);
      }
      for (const z of wzor.zdarzenia) {
        assert.notEqual(z.zdarzenie, '', opis);
        assert.doesNotMatch(z.zdarzenie + z.id, /[\r\n]/, opis);
        assert.doesNotMatch(z.dane, /\r/, opis);
        assert.ok(!z.id.includes('\0'), opis);
      }
      // Each event takes at least one `data` line of its own.
      const linieDanych = tekst.split(/\r\n|\r|\n/).filter((l) => /^data(:|$)/.test(l)).length;
      assert.ok(wzor.zdarzenia.length <= linieDanych, opis);
    }
  });

  test('bloki bez linii data (komentarze, id, event, retry) nie dają żadnego zdarzenia', () => {
    const linie = [': ping', ':', 'id: 7', 'id', 'event: chat', 'event', 'retry: 100', 'dat: x', 'data : x', ' data: x', 'DATA: x', 'x'];
    for (let przebieg = 0; przebieg < PRZEBIEGI; przebieg++) {
      const los = generator(ZIARNO ^ przebieg);
      let tekst = '';
      for (let i = los.liczba(12); i > 0; i--) tekst += los.wybierz(linie) + los.wybierz(['\n', '\r', '\r\n', '\n\n', '\r\n\r\n']);
      assert.deepEqual(przeczytaj(pokroj(los, tekst)).zdarzenia, [], `ziarno ${ZIARNO ^ przebieg}: ${JSON.stringify(tekst)}`);
    }
  });

  test('strumień zapisany ze znanych zdarzeń daje dokładnie te zdarzenia, jakkolwiek pocięty', () => {
    for (let przebieg = 0; przebieg < PRZEBIEGI; przebieg++) {
      const ziarno = ZIARNO - przebieg;
      const los = generator(ziarno);
      let tekst = '';
      let id = '';
      const oczekiwane = [];
      for (let i = 1 + los.liczba(4); i > 0; i--) {
        const wzor = zdarzenieWzorcowe(los);
        tekst += wzor.tekst;
        if (wzor.zmienioneId !== null) id = wzor.zmienioneId;
        oczekiwane.push({ id, ...wzor.zdarzenie });
      }
      assert.deepEqual(przeczytaj(pokroj(los, tekst)).zdarzenia, oczekiwane, `ziarno ${ziarno}: ${JSON.stringify(tekst)}`);
    }
  });
});

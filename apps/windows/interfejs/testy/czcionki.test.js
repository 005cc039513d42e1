// @ts-check
// The first screen's wait for its type faces ends when they load, when loading fails or when the
// limit passes, and never holds the start-up up with an error.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CZCIONKI_PIERWSZEGO_EKRANU, czekajNaCzcionki } from '../rdzen/czcionki.js';

/**
 * A document whose font set answers every load with `odpowiedz`; the loads asked for are kept.
 * @param {(czcionka: string) => Promise<unknown>} odpowiedz
 */
function dokument(odpowiedz) {
  /** @type {[string, string][]} */
  const zadane = [];
  const doc = /** @type {Document} */ (
    /** @type {unknown} */ ({
      defaultView: globalThis,
      fonts: {
        /** @param {string} czcionka @param {string} tekst */
        load(czcionka, tekst) {
          zadane.push([czcionka, tekst]);
          return odpowiedz(czcionka);
        },
      },
    })
  );
  return { doc, zadane };
}

/** Milliseconds the wait took, or 'trwa' when it had not ended after `ponadMs`. */
async function czas(/** @type {Promise<void>} */ oczekiwanie, ponadMs = 1000) {
  const poczatek = performance.now();
  const wynik = await Promise.race([
    oczekiwanie.then(() => performance.now() - poczatek),
    new Promise((r) => setTimeout(() => r('trwa'), ponadMs)),
  ]);
  return wynik;
}

test('the wait ends with the faces, with their failure or at the limit, and always resolves', async () => {
  const przypadki = [
    { nazwa: 'faces load', odpowiedz: () => Promise.resolve([]), limit: 5000, doMs: 200 },
    { nazwa: 'a face fails', odpowiedz: () => Promise.reject(new Error('brak pliku')), limit: 5000, doMs: 200 },
    {
      nazwa: 'a bad font text throws at once',
      odpowiedz: () => {
        throw new SyntaxError('zła czcionka');
      },
      limit: 5000,
      doMs: 200,
    },
    { nazwa: 'faces never arrive', odpowiedz: () => new Promise(() => {}), limit: 60, doMs: 400, odMs: 50 },
  ];
  for (const p of przypadki) {
    const { doc, zadane } = dokument(p.odpowiedz);
    const ms = await czas(czekajNaCzcionki(doc, p.limit));
    assert.equal(typeof ms, 'number', `${p.nazwa}: the wait did not end`);
    assert.ok(/** @type {number} */ (ms) < p.doMs, `${p.nazwa}: took ${ms} ms`);
    if (p.odMs !== undefined) assert.ok(/** @type {number} */ (ms) >= p.odMs, `${p.nazwa}: ended before the limit`);
    assert.deepEqual(
      zadane.map(([c]) => c),
      [...CZCIONKI_PIERWSZEGO_EKRANU],
      p.nazwa,
    );
    assert.ok(
      zadane.every(([, tekst]) => /[A-Za-z]/.test(tekst) && /ą/.test(tekst)),
      `${p.nazwa}: both the Latin and the Latin Extended file are asked for`,
    );
  }
});

test('a document without a font set does not wait', async () => {
  const doc = /** @type {Document} */ (/** @type {unknown} */ ({ defaultView: globalThis }));
  const ms = await czas(czekajNaCzcionki(doc, 5000));
  assert.equal(typeof ms, 'number');
  assert.ok(/** @type {number} */ (ms) < 200);
});

// @ts-check
// A file saved by the page lands in the download directory through the real shell: a second
// save under the same name gets a numbered name instead of overwriting, the page shows a toast
// naming the saved file, and the shell's log has a line for each.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { Srodowisko, czekajNa } from './srodowisko.js';
import { uruchomSparowana } from './kroki.js';

/** @type {Srodowisko} */
let s;
before(async () => {
  s = await new Srodowisko().start();
});
after(async () => {
  await s?.stop('pobieranie');
});

/**
 * @param {import('selenium-webdriver').WebDriver} p
 * @param {string} nazwa
 * @param {string} tresc
 */
async function zapisz(p, nazwa, tresc) {
  await p.executeAsyncScript(
    `const [nazwa, tresc, gotowe] = arguments;
     import('/rdzen/pobieranie.js').then((m) => { m.zapiszPlik(document, nazwa, tresc, 'text/csv;charset=utf-8'); gotowe(); });`,
    nazwa,
    tresc,
  );
}

test('a page download is saved without overwriting, with a toast and a log line', async () => {
  const p = await uruchomSparowana(s);
  await zapisz(p, 'dziennik-axo.csv', '\ufeffpierwszy');
  await czekajNa(async () => (await readdir(s.katalogPobranych).catch(() => [])).length === 1, 'pierwszy plik');
  await zapisz(p, 'dziennik-axo.csv', '\ufeffdrugi "ż"');
  const pliki = await czekajNa(async () => {
    const lista = (await readdir(s.katalogPobranych).catch(() => [])).sort();
    return lista.length === 2 ? lista : null;
  }, 'drugi plik');
  assert.deepEqual(pliki, ['dziennik-axo (1).csv', 'dziennik-axo.csv']);
  const tresc = async (/** @type {string} */ n) => (await readFile(path.join(s.katalogPobranych, n))).toString('utf8');
  await czekajNa(async () => (await tresc('dziennik-axo (1).csv')) === '\ufeffdrugi "ż"', 'treść drugiego pliku');
  assert.equal(await tresc('dziennik-axo.csv'), '\ufeffpierwszy');

  const toasty = await czekajNa(async () => {
    const t = /** @type {string[]} */ (
      await p.executeScript('return [...document.querySelectorAll(".app-toast")].map((e) => e.textContent.replace(/\\u00a0/g, " "))')
    );
    return t.length >= 2 ? t : null;
  }, 'toasty pobierania');
  assert.ok(toasty.includes('Zapisano plik „dziennik-axo.csv” w katalogu pobranych.'), toasty.join(' | '));
  assert.ok(toasty.includes('Zapisano plik „dziennik-axo (1).csv” w katalogu pobranych.'), toasty.join(' | '));
  const dziennik = await readFile(s.plikDziennika, 'utf8');
  assert.match(dziennik, /pobieranie: zapisano .*\/pobrane\/dziennik-axo \(1\)\.csv/);
});

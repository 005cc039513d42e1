// @ts-check
// The action log through the real shell against the local core's demo log: the "Błędy" filter,
// the CSV export saved by the shell into the download directory, and an undo.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekajNa } from './srodowisko.js';
import { uruchomSparowana, tekstElementu } from './kroki.js';

/** @type {Srodowisko} */
let s;
before(async () => {
  s = await new Srodowisko().start();
});
after(async () => {
  await s?.stop('dziennik');
});

/**
 * Texts of the table rows shown, one array of cell texts per row.
 * @param {import('selenium-webdriver').WebDriver} p
 * @returns {Promise<string[][]>}
 */
async function wiersze(p) {
  return await p.executeScript(
    `return [...document.querySelectorAll('.axo-dziennik__tabela tbody tr')].map((w) =>
       [...w.children].map((k) => k.textContent.replace(/\\u00a0/g, ' ')));`,
  );
}

test('filter "Błędy", export of the failed entries only, undo of an entry', async () => {
  const p = await uruchomSparowana(s);
  await p.executeScript('location.hash = "#/dziennik"');
  await czekajNa(async () => (await wiersze(p)).length >= 10, 'wpisy dziennika');
  const wszystkie = await wiersze(p);

  await p.findElement(By.css('[data-filtr="bledy"]')).click();
  const bledne = await czekajNa(async () => {
    const w = await wiersze(p);
    return w.length < wszystkie.length ? w : null;
  }, 'filtr Błędy');
  assert.ok(bledne.length >= 3);
  assert.ok(bledne.every((w) => w[4] === 'Błąd'), JSON.stringify(bledne));
  assert.equal(bledne.length, wszystkie.filter((w) => w[4] === 'Błąd').length);

  await p.findElement(By.css('[data-akcja="eksport"]')).click();
  const plik = path.join(s.katalogPobranych, 'dziennik-axo.csv');
  const tresc = await czekajNa(async () => {
    const pliki = await readdir(s.katalogPobranych).catch(() => []);
    return pliki.includes('dziennik-axo.csv') ? await readFile(plik) : null;
  }, 'plik eksportu');
  assert.deepEqual([...tresc.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'byte-order mark');
  const linie = tresc.subarray(3).toString('utf8').split('\n');
  assert.equal(linie[0], 'id,czas,aktor,czynnosc,poziom,wynik');
  assert.equal(linie.length - 1, bledne.length, 'one line per failed entry');
  for (const linia of linie.slice(1)) {
    const wynik = linia.match(/"([^"]*)"$/)?.[1];
    assert.ok(wynik !== 'ok' && wynik !== 'success', linia);
  }
  await czekajNa(
    async () => (await tekstElementu(p, '#toasty')).includes('Zapisano plik „dziennik-axo.csv” w katalogu pobranych.'),
    'toast zapisu',
  );

  await p.findElement(By.css('[data-filtr="cofniecie"]')).click();
  await czekajNa(async () => (await wiersze(p)).every((w) => w[5] === 'Cofnij'), 'filtr Do cofnięcia');
  const doCofniecia = (await wiersze(p)).length;
  const przyciski = await p.findElements(By.css('.axo-dziennik__tabela [data-akcja="cofnij"]'));
  await przyciski[0].click();
  await czekajNa(
    async () => (await tekstElementu(p, '#toasty')).includes('Działanie cofnięte. Cofnięcie zapisano w dzienniku.'),
    'toast cofnięcia',
  );
  // The log reloads: the undone entry is no longer undoable.
  await czekajNa(async () => (await wiersze(p)).length === doCofniecia - 1, 'dziennik po cofnięciu');
  await p.findElement(By.css('[data-filtr="wszystko"]')).click();
  await czekajNa(async () => (await wiersze(p)).some((w) => w[1] === 'Cofnięcie działania'), 'wpis cofnięcia');
});

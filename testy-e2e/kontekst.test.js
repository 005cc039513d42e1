// @ts-check
// The context screen through the real shell against the local core: its demo data drawn, and
// with the core stopped the last known state kept under the "ostatni znany stan" note.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekajNa } from './srodowisko.js';
import { tekstElementu, uruchomSparowana } from './kroki.js';

/** @type {Srodowisko} */
let s;
before(async () => {
  s = await new Srodowisko().start();
});
after(async () => {
  await s?.stop('kontekst');
});

test('the context shows the core\'s data and keeps it, with a note, while the core is down', async () => {
  const p = await uruchomSparowana(s);
  await p.executeScript('location.hash = "#/kontekst"');
  await czekajNa(async () => (await p.findElements(By.css('.axo-kontekst__kafel'))).length === 6, 'kafle');
  const zdanie = await tekstElementu(p, '.axo-kontekst__tekst');
  assert.match(zdanie, /^Serwer działa \(wersja [^)]+\)\. /);
  assert.match(zdanie, /Decyzje do podjęcia: \d+\./);
  const kalendarz = await tekstElementu(p, '.axo-kontekst__kalendarz');
  assert.match(kalendarz, /trwa|za \d+ (min|h)/);
  assert.equal(await tekstElementu(p, '.axo-kontekst__stan'), 'Na żywo');

  await s.zatrzymajRdzen();
  await p.findElement(By.css('[data-akcja="odswiez"]')).click();
  await czekajNa(async () => (await tekstElementu(p, '.axo-kontekst__blad')).includes('Widoczny jest ostatni znany stan.'), 'nota o ostatnim stanie');
  assert.match(await tekstElementu(p, '.axo-kontekst__blad'), /Brak połączenia z serwerem\./);
  assert.equal(await tekstElementu(p, '.axo-kontekst__tekst'), zdanie, 'the last state stays on show');
  await czekajNa(async () => (await tekstElementu(p, '.axo-kontekst__stan')) === 'Rozłączono', 'Rozłączono', 60000);

  await s.wznowRdzen();
  await p.findElement(By.css('.axo-kontekst__blad [data-akcja="ponow"]')).click();
  await czekajNa(async () => (await tekstElementu(p, '.axo-kontekst__blad')) === '', 'błąd znika po ponowieniu');
});

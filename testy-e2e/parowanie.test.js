// @ts-check
// Pairing through the real shell against the local core: a wrong code, a valid code, a restart
// that logs in again without pairing, and the identity kept in the keyring.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekajNa, rdzenPolecenie, odczytajBreloczek } from './srodowisko.js';
import { sparuj, tekstElementu } from './kroki.js';

/** @type {Srodowisko} */
let s;
before(async () => {
  s = await new Srodowisko().start();
});
after(async () => {
  await s?.stop('parowanie');
});

test('wrong code shows the core error; a valid code logs in; a restart needs no pairing', async () => {
  const p = await s.uruchomPowloke();
  const kod = await p.wait(async () => (await p.findElements(By.id('kod')))[0], 20000);
  assert.ok(kod, 'pairing screen with the code field');

  await kod.sendKeys('AAAAA-BBBBB');
  await p.findElement(By.id('przycisk-parowania')).click();
  const blad = await czekajNa(async () => tekstElementu(p, '#blad-parowania'), 'error box');
  assert.match(blad, /Kod parowania jest nieprawidłowy lub został już użyty\./);

  const kodParowania = await rdzenPolecenie(s.rdzen.dane, 'paruj');
  assert.match(kodParowania, /^[A-Z0-9]{10}$/);
  await sparuj(p, kodParowania);
  await czekajNa(async () => (await tekstElementu(p, '#belka-stan')).includes('Połączono'), 'Połączono');

  const zapisane = await odczytajBreloczek(s.magistrala.env);
  assert.match(zapisane, /deviceId/, 'the record with deviceId is in the keyring');
  assert.doesNotMatch(await p.executeScript('return JSON.stringify(localStorage)'), /klucz/);

  await s.zamknijPowloke();
  const p2 = await s.uruchomPowloke();
  await czekajNa(async () => (await tekstElementu(p2, '#belka-stan')).includes('Połączono'), 'logged in after restart');
  assert.equal((await p2.findElements(By.id('formularz-parowania'))).length, 0);
});

// @ts-check
// The device key never reaches the disk: after pairing and a conversation through the real shell,
// no file of the user's (config, state, cache and data directories, WebKit's storage included)
// holds the key's seed in any usual spelling. Without a secret service the shell says it cannot
// keep the key, stays unpaired and leaves no key record behind.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile, lstat } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekajNa, odczytajBreloczek, rdzenPolecenie } from './srodowisko.js';
import { uruchomSparowana, wyslij, czekajNaOdpowiedz, tekstElementu } from './kroki.js';

/**
 * Every regular file under `katalog`, with its bytes.
 * @param {string} katalog
 * @returns {Promise<{ plik: string, bajty: Buffer }[]>}
 */
async function wszystkiePliki(katalog) {
  const wynik = [];
  for (const wpis of await readdir(katalog, { recursive: true })) {
    const plik = path.join(katalog, wpis);
    const opis = await lstat(plik).catch(() => null);
    if (opis?.isFile()) wynik.push({ plik, bajty: await readFile(plik).catch(() => Buffer.alloc(0)) });
  }
  return wynik;
}

test('after pairing and a conversation no file holds the device key', async () => {
  const s = await new Srodowisko().start();
  try {
    const p = await uruchomSparowana(s);
    await wyslij(p, 'Jaka jest pogoda?');
    await czekajNaOdpowiedz(p);
    await s.zamknijPowloke(); // WebKit and the shell flush what they keep on disk

    const rekord = (await odczytajBreloczek(s.magistrala.env)).match(/"klucz":"([A-Za-z0-9+/=]{44})"/);
    assert.ok(rekord, 'the record is in the keyring');
    const ziarno = Buffer.from(rekord[1], 'base64');
    assert.equal(ziarno.length, 32);
    const postacie = [
      ['surowe bajty', ziarno],
      ['Base64', Buffer.from(ziarno.toString('base64'))],
      ['Base64 bez dopełnienia', Buffer.from(ziarno.toString('base64').replace(/=+$/, ''))],
      ['Base64 URL', Buffer.from(ziarno.toString('base64url'))],
      ['szesnastkowo', Buffer.from(ziarno.toString('hex'))],
      ['Base64 w UTF-16', Buffer.from(ziarno.toString('base64'), 'utf16le')],
    ];
    const pliki = await wszystkiePliki(s.katalog);
    assert.ok(pliki.length > 5, `scanned ${pliki.length} files`);
    assert.ok(pliki.some((p) => p.plik.includes('konfiguracja')), 'settings scanned');
    assert.ok(pliki.some((p) => p.plik.includes(`${path.sep}stan${path.sep}`)), 'state scanned');
    for (const { plik, bajty } of pliki) {
      for (const [nazwa, postac] of postacie) {
        assert.equal(bajty.indexOf(/** @type {Buffer} */ (postac)), -1, `${nazwa} w ${plik}`);
      }
    }
  } finally {
    await s.stop('sekrety-na-dysku');
  }
});

test('without a secret service the shell says it cannot keep the key and stays unpaired', async () => {
  const s = await new Srodowisko().start([], { breloczek: false });
  try {
    const p = await s.uruchomPowloke();
    const pole = await czekajNa(async () => (await p.findElements(By.id('kod')))[0], 'code field');
    await pole.sendKeys(await rdzenPolecenie(s.rdzen.dane, 'paruj'));
    await p.findElement(By.id('przycisk-parowania')).click();
    const blad = await czekajNa(async () => tekstElementu(p, '#blad-parowania'), 'error');
    assert.match(blad, /Usługa sekretów jest niedostępna .*nie może bezpiecznie przechować klucza urządzenia/);
    const stan = /** @type {any} */ (await s.wywolaj('stan_urzadzenia'));
    assert.equal(stan.wynik?.sparowane, false, JSON.stringify(stan));
    assert.equal((await p.findElements(By.css('.app-glowny'))).length, 0, 'never logged in');
    await s.zamknijPowloke();
    for (const { plik, bajty } of await wszystkiePliki(s.katalog)) {
      assert.equal(bajty.indexOf('"klucz"'), -1, `a key record in ${plik}`);
    }
  } finally {
    await s.stop('bez-uslugi-sekretow');
  }
});

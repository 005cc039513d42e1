// @ts-check
// The applications screen through the real shell against the local core: a release file is
// downloaded into the user's download directory and its SHA-256 equals the manifest's.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekajNa } from './srodowisko.js';
import { uruchomSparowana } from './kroki.js';

/** @type {Srodowisko} */
let s;
before(async () => {
  s = await new Srodowisko().start();
});
after(async () => {
  await s?.stop('aplikacje');
});

test('a release file is saved into the download directory with the digest of the manifest', async () => {
  const manifest = JSON.parse(await readFile(path.join(s.rdzen.dane, 'releases', 'latest.json'), 'utf8'));
  const wpis = manifest.pliki[0];
  assert.match(wpis.sha256, /^[0-9a-f]{64}$/);

  const p = await uruchomSparowana(s);
  await p.executeScript('location.hash = "#/aplikacje"');
  const link = await czekajNa(async () => (await p.findElements(By.css(`a[data-plik="${wpis.plik}"]`)))[0], 'link pobierania');
  assert.equal(await link.getAttribute('download'), wpis.plik);
  await link.click();

  const pliki = await czekajNa(async () => {
    const lista = await readdir(s.katalogPobranych).catch(() => []);
    return lista.includes(wpis.plik) ? lista : null;
  }, 'pobrany plik');
  assert.deepEqual(pliki, [wpis.plik]);
  const sciezka = path.join(s.katalogPobranych, wpis.plik);
  const skrot = await czekajNa(async () => {
    const dane = await readFile(sciezka);
    return dane.length === wpis.rozmiar ? createHash('sha256').update(dane).digest('hex') : null;
  }, 'cały plik');
  assert.equal(skrot, wpis.sha256);
});

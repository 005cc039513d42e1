// @ts-check
// System notifications through the real shell and a notification server on the test's own
// session bus: a finished answer while the main window is hidden is shown as a notification, and
// its default action brings the window back.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { Srodowisko, czekajNa, plikAtrapyPowiadomien } from './srodowisko.js';
import { uruchomSparowana, wyslij } from './kroki.js';

/** @type {Srodowisko} */
let s;
/** @type {import('node:child_process').ChildProcessWithoutNullStreams | undefined} */
let atrapa;
let wyjscieAtrapy = '';
const zapisAtrapy = () => path.join(s.katalog, 'powiadomienia.jsonl');

before(async () => {
  // Chunks half a second apart: the window is hidden long before the answer ends.
  s = await new Srodowisko().start(['--odstep-fragmentow', '500']);
  atrapa = spawn(plikAtrapyPowiadomien, [zapisAtrapy()], { env: s.magistrala.env });
  atrapa.stdout.on('data', (k) => (wyjscieAtrapy += k));
  atrapa.stderr.on('data', (k) => (wyjscieAtrapy += k));
  await czekajNa(() => wyjscieAtrapy.includes('gotowy'), 'serwer powiadomień na magistrali testu');
});
after(async () => {
  atrapa?.kill();
  await s?.stop('powiadomienia');
});

/** Notify calls the server received so far. */
async function powiadomienia() {
  const tekst = await readFile(zapisAtrapy(), 'utf8').catch(() => '');
  return tekst
    .split('\n')
    .filter(Boolean)
    .map((l) => JSON.parse(l));
}

/** @param {import('selenium-webdriver').WebDriver} p */
const widocznosc = (p) => p.executeScript('return document.visibilityState');

test('a finished answer while the window is hidden shows a notification whose click brings the window back', async () => {
  const p = await uruchomSparowana(s);
  await wyslij(p, 'Co słychać?');
  await s.wywolaj('okno:zamknij');
  await czekajNa(async () => (await widocznosc(p)) === 'hidden', 'okno główne ukryte');

  const [pokazane] = await czekajNa(async () => {
    const lista = await powiadomienia();
    return lista.length > 0 ? lista : null;
  }, 'powiadomienie o gotowej odpowiedzi', 30000);
  assert.equal(pokazane.tytul, 'Kelvra Axo — odpowiedź gotowa');
  assert.match(pokazane.tresc, /^Rozumiem: „Co słychać\?”/);
  assert.equal(pokazane.aplikacja, 'Kelvra Axo');
  assert.ok(pokazane.akcje.includes('default'), `a default action (${JSON.stringify(pokazane.akcje)})`);
  const dziennik = await czekajNa(async () => {
    const tekst = await readFile(s.plikDziennika, 'utf8');
    return tekst.includes('powiadomienie: pokazane') ? tekst : null;
  }, 'wiersz dziennika');
  assert.match(dziennik, /odpowiedź: koniec \(complete\)/);

  atrapa?.stdin.write(`kliknij ${pokazane.id}\n`);
  await czekajNa(async () => (await widocznosc(p)) === 'visible', 'okno główne z powrotem po kliknięciu');
});

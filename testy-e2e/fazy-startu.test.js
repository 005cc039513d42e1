// @ts-check
// The start-up timeline the start benchmark reads: with AXO_POMIAR_STARTU the real shell and its
// page report every phase of the start, each once and in the order the start goes through
// them, so the benchmark cannot silently lose a phase.

import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { Srodowisko, plikPowloki } from './srodowisko.js';

const wykonajPlik = promisify(execFile);

// Which phase comes before which: the shell's, then the page's own marks, then the screen in
// the document and the paint of the first screen. The identity is read while the configuration
// is being settled, so it is ordered only against the start of the modules, the screen and the
// controller; the screen is built while the clock is being aligned, so it may be painted before
// the alignment and the controller's start (which waits for it) have ended.
const PRZED = [
  ['proces', 'gtk'],
  ['gtk', 'okno'],
  ['okno', 'strona-zadana'],
  ['strona-zadana', 'dokument-otrzymany'],
  ['dokument-otrzymany', 'moduly'],
  ['moduly', 'konfiguracja'],
  ['konfiguracja', 'zegar'],
  ['moduly', 'tozsamosc'],
  ['zegar', 'sterownik'],
  ['tozsamosc', 'sterownik'],
  ['tozsamosc', 'ekran'],
  ['konfiguracja', 'ekran'],
  ['ekran', 'klatki'],
  ['klatki', 'malowanie'],
];

/** @type {Srodowisko} */
let s;
after(async () => {
  await s?.stop();
});

test('the shell and the page report every start-up phase once, in order, up to the painted pairing screen', async () => {
  s = await new Srodowisko().start();
  // Started directly, as a user starts it: no automation session.
  const env = { ...s.envPowloki };
  delete env.AXO_AUTOMATYZACJA;
  const { stdout } = await wykonajPlik(plikPowloki, [], {
    env: { ...env, AXO_POMIAR_STARTU: 'zakoncz', AXO_POMIAR_ELEMENT: '#formularz-parowania' },
    timeout: 60_000,
  });
  /** @type {Map<string, number[]>} */
  const fazy = new Map();
  for (const [, nazwa, ns] of stdout.matchAll(/^faza (\S+) (\d+)$/gm)) {
    fazy.set(nazwa, [...(fazy.get(nazwa) ?? []), Number(BigInt(ns) / 1000n)]);
  }
  const czas = (/** @type {string} */ nazwa) => {
    assert.equal(fazy.get(nazwa)?.length, 1, `faza ${nazwa} raz: ${stdout}`);
    return /** @type {number[]} */ (fazy.get(nazwa))[0];
  };
  for (const [a, b] of PRZED) assert.ok(czas(a) <= czas(b), `${a} przed ${b}: ${stdout}`);
  // The paint line the older benchmarks read is the same moment as the last phase.
  const malowanie = stdout.match(/^pierwsze-malowanie (\d+)$/m);
  assert.ok(malowanie, stdout);
  assert.equal(Number(BigInt(malowanie[1]) / 1000n), czas('malowanie'));
});

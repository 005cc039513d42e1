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

// Shell first, then the page's own marks, then the paint of the first screen.
const KOLEJNOSC = [
  'proces',
  'gtk',
  'okno',
  'strona-zadana',
  'dokument-otrzymany',
  'moduly',
  'konfiguracja',
  'zegar',
  'tozsamosc',
  'sterownik',
  'malowanie',
];

/** @type {Srodowisko} */
let s;
after(async () => {
  await s?.stop();
});

test('the shell and the page report every start-up phase once, in order, up to the painted pairing screen', async () => {
  s = await new Srodowisko().start();
  const { AXO_AUTOMATYZACJA: _bezAutomatyzacji, ...env } = s.envPowloki;
  const { stdout } = await wykonajPlik(plikPowloki, [], {
    env: { ...env, AXO_POMIAR_STARTU: 'zakoncz', AXO_POMIAR_ELEMENT: '#formularz-parowania' },
    timeout: 60_000,
  });
  /** @type {Map<string, number[]>} */
  const fazy = new Map();
  for (const [, nazwa, ns] of stdout.matchAll(/^faza (\S+) (\d+)$/gm)) {
    fazy.set(nazwa, [...(fazy.get(nazwa) ?? []), Number(BigInt(ns) / 1000n)]);
  }
  for (const nazwa of KOLEJNOSC) assert.equal(fazy.get(nazwa)?.length, 1, `faza ${nazwa} raz: ${stdout}`);
  const czasy = KOLEJNOSC.map((n) => /** @type {number[]} */ (fazy.get(n))[0]);
  for (let i = 1; i < czasy.length; i++) {
    assert.ok(czasy[i - 1] <= czasy[i], `${KOLEJNOSC[i - 1]} przed ${KOLEJNOSC[i]}: ${stdout}`);
  }
  // The paint line the older benchmarks read is the same moment as the last phase.
  const malowanie = stdout.match(/^pierwsze-malowanie (\d+)$/m);
  assert.ok(malowanie, stdout);
  assert.equal(Number(BigInt(malowanie[1]) / 1000n), czasy.at(-1));
});

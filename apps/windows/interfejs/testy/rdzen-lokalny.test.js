// @ts-check
// The API client and the event channel against the real local core: every
// signature is checked by the core itself, the event stream is the core's own.
// Skipped when the local core has not been built.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { KlientRdzeniaWindows, BladRdzenia } from '../rdzen/klient.js';
import { ustawMost, naglowkiPodpisu } from '../rdzen/podpis.js';
import { zegarSystemowy } from '../rdzen/kanal.js';
import { SterownikAplikacji } from '../rdzen/sterownik.js';
import { nowyMost } from './pomoc/rdzen-testowy.js';
import { PamiecTestowa, bezRamy } from './pomoc/sterownik-testowy.js';

const korzen = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const plikRdzenia = path.join(
  path.resolve(korzen, process.env.AXO_KATALOG_BUDOWY ?? 'build'),
  'apps/windows/rdzen-lokalny/rdzen-lokalny',
);
const brakRdzenia = existsSync(plikRdzenia) ? false : `nie zbudowano ${plikRdzenia}`;
const wykonaj = promisify(execFile);

/**
 * Polls a condition every 20 ms, failing after `limitMs`.
 * @param {() => boolean} warunek
 * @param {string} opis
 */
async function czekajNa(warunek, opis, limitMs = 15000) {
  const koniec = Date.now() + limitMs;
  while (!warunek()) {
    if (Date.now() > koniec) throw new Error(`nie doczekano się: ${opis}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** @type {import('node:child_process').ChildProcess | null} */
let proces = null;
let katalog = '';
let adres = '';
/** @type {ReturnType<typeof nowyMost>} */
let most;

before(async () => {
  if (brakRdzenia) return;
  katalog = await mkdtemp(path.join(tmpdir(), 'axo-klient-'));
  const p = spawn(plikRdzenia, ['serwuj', '--adres', '127.0.0.1', '--port', '0', '--dane', katalog, '--puls', '5'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  proces = p;
  let wyjscie = '';
  adres = await new Promise((resolve, reject) => {
    const limit = setTimeout(() => reject(new Error(`rdzeń nie wystartował: ${wyjscie}`)), 20000);
    const czytaj = (/** @type {Buffer} */ k) => {
      wyjscie += k.toString();
      const m = wyjscie.match(/(http:\/\/127\.0\.0\.1:\d+)/);
      if (m) {
        clearTimeout(limit);
        resolve(m[1]);
      }
    };
    p.stdout?.on('data', czytaj);
    p.stderr?.on('data', czytaj);
    p.on('exit', (kod) => reject(new Error(`rdzeń zakończył się (${kod}): ${wyjscie}`)));
  });
  most = nowyMost();
  ustawMost(most.wywolaj);
});

after(async () => {
  ustawMost();
  proces?.kill('SIGTERM');
  if (katalog) await rm(katalog, { recursive: true, force: true });
});

/** @param {...string} argumenty */
async function polecenie(...argumenty) {
  const { stdout } = await wykonaj(plikRdzenia, [...argumenty, '--dane', katalog]);
  return stdout.trim();
}

test('parowanie, podpisane żądania, strumień odpowiedzi i odwołanie na prawdziwym rdzeniu', { skip: brakRdzenia }, async () => {
  const fetcher = (/** @type {string} */ url, /** @type {RequestInit} */ opcje) => fetch(url, opcje);
  const klient = new KlientRdzeniaWindows(adres, fetcher);

  const zdrowie = await klient.zdrowie();
  assert.equal(typeof zdrowie.version, 'string');

  // unsigned and wrongly signed requests are refused by the core
  await assert.rejects(klient.stan(), { kod: 'E_UNAUTHORIZED', status: 401 });
  await assert.rejects(klient.zarejestruj('ZZZZZZZZZZ', 'Test', most.kluczPubliczny, null), (e) => e instanceof BladRdzenia && e.status >= 400);

  const kod = (await polecenie('paruj')).replace(/[^A-Z0-9]/gi, '');
  const rejestracja = await klient.zarejestruj(kod, 'Komputer testowy', most.kluczPubliczny, null);
  assert.equal(typeof rejestracja.deviceId, 'string');
  klient.ustawTozsamosc({ deviceId: rejestracja.deviceId, prywatny: null });

  const stan = await klient.stan();
  assert.ok('pendingDecisions' in stan);
  const lista = await klient.rozmowy(6);
  assert.ok(Array.isArray(lista.items));

  // a request sent twice with the same nonce is a replay
  const naglowki = await naglowkiPodpisu('GET', '/api/stan', '', rejestracja.deviceId);
  const pierwsza = await fetch(`${adres}/api/stan`, { headers: naglowki });
  assert.equal(pierwsza.status, 200);
  const druga = await fetch(`${adres}/api/stan`, { headers: naglowki });
  const blad = await klient.zbudujBlad(druga);
  assert.equal(blad.kod, 'E_REPLAY');

  // the controller's channel over the event stream (no WebSocket in this
  // Node) with its conversation, on the real clock
  const zapis = { toasty: /** @type {[string, string][]} */ ([]), odwolania: /** @type {any[]} */ ([]), zmiany: 0 };
  const s = bezRamy(
    new SterownikAplikacji(
      klient,
      { wczytaj: async () => null, zapisz: async () => {}, usun: async () => {} },
      () => {
        throw new Error('brak WebSocket');
      },
      { zegar: zegarSystemowy, magazynLokalny: /** @type {any} */ (new PamiecTestowa()) },
    ),
    zapis,
    rejestracja.deviceId,
  );
  try {
    s.kanal.zacznij(rejestracja.deviceId);
    await czekajNa(() => s.polaczenie === 'ok', 'gotowość strumienia');
    assert.equal(s.transport, 'sse');

    await s.wyslijWiadomosc('Cześć, napisz coś krótkiego.');
    assert.ok(s.rozmowa.rozmowaId, 'rozmowa założona');
    assert.equal(s.rozmowa.dymki[0].stan, 'wyslano');
    await czekajNa(() => {
      const ostatni = s.rozmowa.dymki[s.rozmowa.dymki.length - 1];
      return ostatni.rola === 'assistant' && ostatni.stan !== 'strumien';
    }, 'koniec odpowiedzi');
    const odpowiedz = s.rozmowa.dymki[s.rozmowa.dymki.length - 1];
    assert.equal(odpowiedz.stan, 'complete');
    assert.ok(odpowiedz.tekst.length > 0);
    assert.ok(typeof s.kanal.ostatniSeq === 'number' && s.kanal.ostatniSeq > 0);

    // the history the core kept matches what was streamed
    const historia = await klient.historia(/** @type {string} */ (s.rozmowa.rozmowaId));
    const zRdzenia = historia.items.filter((/** @type {any} */ e) => e.role === 'assistant').pop();
    assert.equal(zRdzenia.text, odpowiedz.tekst);

    await polecenie('odwolaj', rejestracja.deviceId);
    await czekajNa(() => zapis.odwolania.length === 1, 'przekazanie odwołania');
    assert.ok(zapis.odwolania[0].kod === 'E_DEVICE_REVOKED' || zapis.odwolania[0].status === 401);
  } finally {
    s.zatrzymajPolaczenie();
  }
});

test('kanał WebSocket na prawdziwym rdzeniu: wyzwanie, numer zdarzenia, wznowienie, odwołanie', { skip: brakRdzenia }, async () => {
  // Node 20 has a WebSocket only behind a flag, so the channel runs in a child process.
  const flagi = typeof globalThis.WebSocket === 'undefined' ? ['--experimental-websocket'] : [];
  const pomocnik = path.join(path.dirname(fileURLToPath(import.meta.url)), 'pomoc/kanal-ws-rdzen.js');
  const { stdout } = await wykonaj(process.execPath, [...flagi, pomocnik, adres, plikRdzenia, katalog], { timeout: 60000 });
  const wynik = JSON.parse(stdout.trim().split('\n').pop() ?? '{}');
  assert.equal(wynik.blad, undefined);
  assert.equal(wynik.transport, 'ws');
  assert.equal(wynik.adres, `${adres.replace(/^http/, 'ws')}/ws`);
  assert.ok(wynik.ostatniSeq >= wynik.seqZdarzenia && wynik.seqZdarzenia > 0, JSON.stringify(wynik));
  assert.equal(wynik.wznowiono, true, 'po zerwaniu rdzeń wznawia od podanego numeru');
  assert.equal(wynik.transportPoZerwaniu, 'ws');
  assert.ok(wynik.odwolanie.kod === 'E_DEVICE_REVOKED' || wynik.odwolanie.status === 401, JSON.stringify(wynik));
});

// @ts-check
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';

import {
  kanonicznyJson,
  tekstZadania,
  tekstWyzwania,
  tekstPotwierdzenia,
  naglowkiPodpisu,
  podpisPotwierdzenia,
  obliczPrzesuniecie,
  parsujDateHttp,
  odciskKlucza,
  nowyNonce,
  ustawMost,
  ustawPrzesuniecieZegara,
  przesuniecieZegara,
} from '../rdzen/podpis.js';
import { nowyMost } from './pomoc/rdzen-testowy.js';

const sha = (/** @type {string} */ t) => createHash('sha256').update(t, 'utf8').digest('hex');

describe('kanoniczny JSON', () => {
  const przypadki = [
    ['klucze posortowane, undefined pominięte, null zostaje', { b: 1, a: [true, null], c: undefined }, '{"a":[true,null],"b":1}'],
    ['wielka litera przed małą', { a: 1, B: 2 }, '{"B":2,"a":1}'],
    ['kolejność jednostek UTF-16, nie punktów kodowych', { '\u{1F600}': 1, '\uFF61': 2 }, '{"\u{1F600}":1,"\uFF61":2}'],
    ['zagnieżdżone obiekty', { z: { y: 1, x: { b: null, a: 'ą' } } }, '{"z":{"x":{"a":"ą","b":null},"y":1}}'],
    ['undefined w tablicy to null', [undefined, 1], '[null,1]'],
    ['liczby w najkrótszej postaci', [1.5, 1e21, 0.1, -0, 100], '[1.5,1e+21,0.1,0,100]'],
    ['liczby nieskończone to null', [NaN, Infinity, -Infinity], '[null,null,null]'],
    ['znaki sterujące i cudzysłów ucieczką, reszta wprost', 'a"\n\u0001ż', '"a\\"\\n\\u0001ż"'],
    ['wartość bez tekstu JSON to null', () => 1, 'null'],
    ['BigInt to null', 10n, 'null'],
    ['pusty obiekt i pusta tablica', { a: {}, b: [] }, '{"a":{},"b":[]}'],
    ['data jak w JSON.stringify', { d: new Date(Date.UTC(2026, 0, 2)) }, '{"d":"2026-01-02T00:00:00.000Z"}'],
  ];
  for (const [nazwa, wartosc, oczekiwany] of przypadki) {
    test(String(nazwa), () => assert.equal(kanonicznyJson(wartosc), oczekiwany));
  }
});

describe('teksty protokołu', () => {
  test('tekst żądania ma 7 linii bez końcowego LF, metoda wielkimi literami', () => {
    const t = tekstZadania('post', '/api/rozmowy?limit=6', 'ab', 1700000000, 'N', 'dev-1');
    assert.equal(t, 'KELVRA-AXO-V1\nPOST\n/api/rozmowy?limit=6\nab\n1700000000\nN\ndev-1');
  });
  test('tekst wyzwania: brak nonce to pusta linia', () => {
    assert.equal(tekstWyzwania(undefined, 'd'), 'KELVRA-AXO-WS-V1\n\nd');
    assert.equal(tekstWyzwania('x y', 'd'), 'KELVRA-AXO-WS-V1\nx y\nd');
  });
  test('tekst potwierdzenia ma 5 linii', () => {
    assert.equal(tekstPotwierdzenia('d', 'access.add', 'h', 5), 'KELVRA-AXO-CONFIRM-V1\nd\naccess.add\nh\n5');
  });
});

describe('nagłówki podpisu', () => {
  /** @type {ReturnType<typeof nowyMost>} */
  let most;
  beforeEach(() => {
    most = nowyMost();
    ustawMost(most.wywolaj);
    ustawPrzesuniecieZegara(0);
  });
  afterEach(() => {
    ustawMost();
    ustawPrzesuniecieZegara(0);
  });

  test('GET bez ciała podpisuje skrót pustego tekstu i wysyła urządzenie', async () => {
    const n = await naglowkiPodpisu('get', '/api/rozmowy?limit=6', undefined, 'dev-1', 1700000000, 'NONCE');
    const tekst = most.podpisane[0];
    assert.equal(
      tekst,
      `KELVRA-AXO-V1\nGET\n/api/rozmowy?limit=6\n${sha('')}\n1700000000\nNONCE\ndev-1`,
    );
    assert.equal(sha(''), 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    assert.deepEqual(Object.keys(n), ['X-Axo-Timestamp', 'X-Axo-Nonce', 'X-Axo-Signature', 'X-Axo-Device']);
    assert.equal(n['X-Axo-Timestamp'], '1700000000');
    assert.equal(n['X-Axo-Nonce'], 'NONCE');
    assert.equal(n['X-Axo-Device'], 'dev-1');
    assert.equal(n['X-Axo-Signature'].length, 88);
    assert.ok(most.sprawdz(tekst, n['X-Axo-Signature']));
  });

  test('rejestracja: "register" w linii 7 i bez nagłówka urządzenia', async () => {
    const cialo = '{"pairingCode":"ABCDEFGHJK"}';
    const n = await naglowkiPodpisu('POST', '/api/urzadzenia/rejestracja', cialo, 'register');
    const linie = most.podpisane[0].split('\n');
    assert.equal(linie[6], 'register');
    assert.equal(linie[3], sha(cialo));
    assert.equal('X-Axo-Device' in n, false);
    assert.ok(most.sprawdz(most.podpisane[0], n['X-Axo-Signature']));
  });

  test('domyślny znacznik czasu to teraz z przesunięciem, nonce świeży', async () => {
    ustawPrzesuniecieZegara(30);
    const przed = Math.floor(Date.now() / 1000) + 30;
    const a = await naglowkiPodpisu('GET', '/api/stan', '', 'd');
    const b = await naglowkiPodpisu('GET', '/api/stan', '', 'd');
    const po = Math.floor(Date.now() / 1000) + 30;
    const czas = Number(a['X-Axo-Timestamp']);
    assert.ok(czas >= przed && czas <= po, `${czas} poza ${przed}..${po}`);
    assert.notEqual(a['X-Axo-Nonce'], b['X-Axo-Nonce']);
  });

  test('odmowa podpisu w powłoce odrzuca', async () => {
    most.odmawiaj(true);
    await assert.rejects(naglowkiPodpisu('GET', '/api/stan', '', 'd'), /Brak klucza urządzenia/);
  });

  test('potwierdzenie podpisuje skrót kanonicznego JSON ładunku', async () => {
    const ladunek = { name: 'x', kind: 'token', extra: undefined };
    const p = await podpisPotwierdzenia('dev-1', 'access.add', ladunek, 'device_password', 1700000001);
    assert.equal(p.method, 'device_password');
    assert.equal(p.signedAt, 1700000001);
    const tekst = `KELVRA-AXO-CONFIRM-V1\ndev-1\naccess.add\n${sha('{"kind":"token","name":"x"}')}\n1700000001`;
    assert.equal(most.podpisane[0], tekst);
    assert.ok(most.sprawdz(tekst, p.signature));
  });
});

test('nonce: 32 znaki alfabetu URL-safe bez dopełnienia', () => {
  for (let i = 0; i < 200; i++) assert.match(nowyNonce(), /^[A-Za-z0-9_-]{32}$/);
});

describe('przesunięcie zegara', () => {
  afterEach(() => ustawPrzesuniecieZegara(0));
  const lokalnie = Date.UTC(2026, 11, 15, 12, 0, 0);
  /** @param {number} s sekundy przed (ujemne) lub po czasie lokalnym */
  const data = (s) => new Date(lokalnie + s * 1000).toUTCString();
  const przypadki = [
    ['rdzeń 4 s do przodu', data(4), 0],
    ['rdzeń 6 s do przodu', data(6), 6],
    ['rdzeń 6 s do tyłu', data(-6), -6],
    ['rdzeń 2 dni do przodu (bez przycięcia)', data(2 * 86400), 2 * 86400],
    ['5 s (granica) daje 0', data(5), 0],
  ];
  for (const [nazwa, d, oczekiwane] of przypadki) {
    test(String(nazwa), () => {
      // The request took 1 s and its midpoint lies half a second into the
      // second that the core's header shows (cut to whole seconds).
      assert.equal(obliczPrzesuniecie(String(d), lokalnie, lokalnie + 1000), oczekiwane);
      assert.equal(przesuniecieZegara(), oczekiwane);
    });
  }
  test('połówki zaokrąglane w górę', () => {
    // D + 500 − mid = 5500 ms → 5.5 → 6
    const d = new Date(lokalnie + 5000).toUTCString();
    assert.equal(obliczPrzesuniecie(d, lokalnie, lokalnie), 6);
    // D + 500 − mid = −6500 → −6.5 → −6
    const d2 = new Date(lokalnie - 7000).toUTCString();
    assert.equal(obliczPrzesuniecie(d2, lokalnie, lokalnie), -6);
  });
  test('brak lub zła data zostawia poprzednie przesunięcie', () => {
    ustawPrzesuniecieZegara(42);
    assert.equal(obliczPrzesuniecie(null, lokalnie, lokalnie), 42);
    assert.equal(obliczPrzesuniecie('wczoraj', lokalnie, lokalnie), 42);
    assert.equal(obliczPrzesuniecie('Sun, 31 Feb 2026 10:00:00 GMT', lokalnie, lokalnie), 42);
    assert.equal(przesuniecieZegara(), 42);
  });
});

test('daty HTTP w trzech postaciach', () => {
  const oczekiwana = Date.UTC(1994, 10, 6, 8, 49, 37);
  assert.equal(parsujDateHttp('Sun, 06 Nov 1994 08:49:37 GMT'), oczekiwana);
  assert.equal(parsujDateHttp('Sunday, 06-Nov-94 08:49:37 GMT', Date.UTC(2026, 0, 1)), oczekiwana);
  assert.equal(parsujDateHttp('Sun Nov  6 08:49:37 1994'), oczekiwana);
  // two-digit year that is not more than 50 years ahead stays in this century
  assert.equal(parsujDateHttp('Tuesday, 15-Dec-26 10:00:00 GMT', Date.UTC(2026, 0, 1)), Date.UTC(2026, 11, 15, 10));
  for (const zla of ['', 'Sun, 06 Nov 1994 08:49:37 CET', 'Sun, 6 Nov 1994 08:49:37 GMT', 'Sun, 06 Nov 1994 25:00:00 GMT']) {
    assert.ok(Number.isNaN(parsujDateHttp(zla)), zla);
  }
});

test('odcisk klucza: 4 grupy po 4 cyfry szesnastkowe z SHA-256 bajtów klucza', async () => {
  const bajty = Buffer.alloc(32, 7);
  const oczekiwany = createHash('sha256').update(bajty).digest('hex').slice(0, 16).match(/.{4}/g).join(' ');
  const odcisk = await odciskKlucza(bajty.toString('base64'));
  assert.equal(odcisk, oczekiwany);
  assert.match(odcisk, /^[0-9a-f]{4}( [0-9a-f]{4}){3}$/);
});

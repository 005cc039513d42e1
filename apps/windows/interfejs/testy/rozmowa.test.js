// @ts-check
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { ustawMost } from '../rdzen/podpis.js';
import {
  pustaRozmowa,
  przyjmijFragment,
  zakonczOdpowiedz,
  rozmowaZHistorii,
  wiadomoscUzytkownika,
  wynikWysylki,
  tytulRozmowy,
  KLUCZ_ROZMOWY,
} from '../rdzen/rozmowa.js';
import { BladRdzenia } from '../rdzen/klient.js';
import { teksty } from '../widoki/teksty.js';
import { nowyMost, odpowiedzJson, splucz, skrotBezWatkow } from './pomoc/rdzen-testowy.js';
import { nowySterownik, PamiecTestowa } from './pomoc/sterownik-testowy.js';

/** @param {string|null} id */
const stan = (id) => ({ ...pustaRozmowa(), rozmowaId: id });
const fragment = (/** @type {number} */ index, /** @type {string} */ text, conversationId = 'r1') => ({ conversationId, index, text });

describe('przejścia stanu rozmowy', () => {
  test('fragmenty 0, 1, 1, 2 dają tekst każdego raz', () => {
    let s = stan('r1');
    for (const [i, t] of [[0, 'A'], [1, 'B'], [1, 'B'], [2, 'C']]) s = przyjmijFragment(s, fragment(Number(i), String(t)), '10:00');
    assert.equal(s.dymki.length, 1);
    assert.deepEqual(s.dymki[0], { id: 'odp-0-0', rola: 'assistant', tekst: 'ABC', stan: 'strumien', czas: '10:00', nastepnyFragment: 3 });
  });

  test('pierwszy fragment z indeksem 3 zaczyna dymek o id kończącym się "-3"; luka nie jest wykrywana', () => {
    let s = wiadomoscUzytkownika(stan('r1'), 'u1', 'pytanie', '09:59');
    s = przyjmijFragment(s, fragment(3, 'x'), '10:00');
    s = przyjmijFragment(s, fragment(7, 'y'), '10:00');
    assert.equal(s.dymki[1].id, 'odp-1-3');
    assert.equal(s.dymki[1].tekst, 'xy');
    assert.equal(s.dymki[1].nastepnyFragment, 8);
  });

  test('fragment innej rozmowy lub bez otwartej rozmowy nic nie zmienia', () => {
    const s = stan('r1');
    assert.equal(przyjmijFragment(s, fragment(0, 'x', 'r2'), '').dymki.length, 0);
    assert.equal(przyjmijFragment(stan(null), fragment(0, 'x', /** @type {any} */ (null)), '').dymki.length, 0);
  });

  test('koniec: "failed" bez strumienia dodaje pusty dymek, "interrupted" nic', () => {
    const s = wiadomoscUzytkownika(stan('r1'), 'u1', 'p', '');
    const bezZmian = zakonczOdpowiedz(s, { conversationId: 'r1', reason: 'interrupted' }, '10:00');
    assert.equal(bezZmian.dymki.length, 1);
    const zBledem = zakonczOdpowiedz(bezZmian, { conversationId: 'r1', reason: 'failed' }, '10:00');
    assert.deepEqual(zBledem.dymki[1], { id: 'odp-1-blad', rola: 'assistant', tekst: '', stan: 'failed', czas: '10:00' });
  });

  test('koniec strumienia ustawia powód; następny fragment zaczyna nowy dymek', () => {
    let s = przyjmijFragment(stan('r1'), fragment(0, 'a'), '');
    s = zakonczOdpowiedz(s, { conversationId: 'r1', reason: 'complete' }, '');
    assert.equal(s.dymki[0].stan, 'complete');
    s = zakonczOdpowiedz(s, { conversationId: 'r1', reason: 'failed' }, '');
    s = przyjmijFragment(s, fragment(0, 'b'), '');
    assert.deepEqual(
      s.dymki.map((d) => [d.id, d.stan, d.tekst]),
      [
        ['odp-0-0', 'complete', 'a'],
        ['odp-1-blad', 'failed', ''],
        ['odp-2-0', 'strumien', 'b'],
      ],
    );
  });

  test('wynik wysyłki zmienia tylko dymek użytkownika o tym identyfikatorze', () => {
    let s = wiadomoscUzytkownika(stan('r1'), 'u1', 'a', '');
    s = wiadomoscUzytkownika(s, 'u2', 'b', '');
    s = wynikWysylki(s, 'u2', false);
    s = wynikWysylki(s, 'nie-ma', true);
    assert.deepEqual(
      s.dymki.map((d) => d.stan),
      ['wysylanie', 'blad'],
    );
  });

  test('historia: tylko role user i assistant, stany z rdzenia', () => {
    const s = rozmowaZHistorii('r1', [
      { messageId: 'm1', role: 'user', text: 'a', status: 'x', createdAt: '2026-12-15T09:05:00Z' },
      { messageId: 'm2', role: 'system', text: 'ukryte' },
      { messageId: 'm3', role: 'assistant', text: 'b', status: 'interrupted', createdAt: 'nie-data' },
      { messageId: 'm4', role: 'assistant', text: 'c', status: 'failed' },
      { messageId: 'm5', role: 'assistant', text: 'd', status: 'streaming' },
      { messageId: 'm6', role: 'tool', text: 'ukryte' },
    ]);
    assert.equal(s.rozmowaId, 'r1');
    assert.deepEqual(
      s.dymki.map((d) => [d.id, d.rola, d.stan]),
      [
        ['m1', 'user', 'wyslano'],
        ['m3', 'assistant', 'interrupted'],
        ['m4', 'assistant', 'failed'],
        ['m5', 'assistant', 'complete'],
      ],
    );
    assert.match(s.dymki[0].czas, /^\d\d:\d\d$/);
    assert.equal(s.dymki[1].czas, '');
  });

  test('tytuł: 60 jednostek UTF-16 przyciętego tekstu, bez połowy pary zastępczej', () => {
    assert.equal(tytulRozmowy(`  ${'x'.repeat(100)}  `), 'x'.repeat(60));
    assert.equal(tytulRozmowy('krótki'), 'krótki');
    const zEmoji = `${'a'.repeat(59)}\u{1F600}b`;
    assert.equal(tytulRozmowy(zEmoji), 'a'.repeat(59));
  });
});

describe('wysyłanie i skrzynka', () => {
  /** @type {() => void} */
  let przywroc;
  beforeEach(() => {
    ustawMost(nowyMost().wywolaj);
    przywroc = skrotBezWatkow();
  });
  afterEach(() => {
    ustawMost();
    przywroc();
  });

  /**
   * A controller whose core answers by path; `wyslij` failures are chosen per text.
   * @param {{niedostepne?: Set<string>, zalozNieudane?: boolean, historia?: any[]}} [opcje]
   */
  function uklad({ niedostepne = new Set(), zalozNieudane = false, historia = [] } = {}) {
    /** @type {string[]} */
    const wyslane = [];
    /** @type {string[]} */
    const tytuly = [];
    let numer = 0;
    const u = nowySterownik({
      odpowiedz: (z) => {
        const sciezka = z.url.replace(/^https?:\/\/[^/]+/, '');
        if (z.metoda === 'POST' && sciezka === '/api/rozmowy') {
          if (zalozNieudane) return Promise.reject(new TypeError('offline'));
          tytuly.push(JSON.parse(String(z.cialo)).title);
          return odpowiedzJson({ conversationId: `nowa-${++numer}` });
        }
        if (z.metoda === 'POST' && sciezka.endsWith('/wiadomosci')) {
          const cialo = JSON.parse(String(z.cialo));
          if (niedostepne.has(cialo.text)) return Promise.reject(new TypeError('offline'));
          wyslane.push(`${sciezka.split('/')[3]}:${cialo.text}`);
          return odpowiedzJson({ ok: true });
        }
        if (sciezka.includes('/wiadomosci?')) return odpowiedzJson({ items: historia });
        return odpowiedzJson({}, 404);
      },
    });
    return { ...u, wyslane, tytuly };
  }

  test('tekst z samych odstępów nic nie wysyła', async () => {
    const { s, zapytania } = uklad();
    await s.wyslijWiadomosc('  \n\t ');
    assert.equal(zapytania.length, 0);
    assert.equal(s.rozmowa.dymki.length, 0);
  });

  test('pierwsza wiadomość zakłada rozmowę z 60-znakowym tytułem i zapamiętuje ją', async () => {
    const { s, tytuly, wyslane } = uklad();
    /** @type {string[]} */
    const ui = [];
    s.nasluchuj((z) => ui.push(z.type));
    const tekst = 'ą'.repeat(100);
    await s.wyslijWiadomosc(`  ${tekst} `);
    assert.deepEqual(tytuly, ['ą'.repeat(60)]);
    assert.deepEqual(wyslane, [`nowa-1:${tekst}`]);
    assert.equal(s.rozmowa.rozmowaId, 'nowa-1');
    assert.equal(s.rozmowy.magazynLokalny.getItem(KLUCZ_ROZMOWY), 'nowa-1');
    assert.equal(s.rozmowa.dymki.length, 1);
    assert.equal(s.rozmowa.dymki[0].stan, 'wyslano');
    assert.match(s.rozmowa.dymki[0].id, /^[0-9a-f-]{36}$/);
    assert.ok(ui.length >= 2 && ui.every((t) => t === 'ui.rozmowa'));
  });

  test('bez połączenia: dymek "blad", stan offline, bez komunikatu; po gotowości skrzynka od najstarszej do pierwszego błędu', async () => {
    const niedostepne = new Set(['a', 'b', 'c']);
    const { s, zapis, wyslane } = uklad({ niedostepne });
    s.stan.rozmowa = stan('r1');
    s.kanal.polaczenie = 'ok';
    for (const t of ['a', 'b', 'c']) await s.wyslijWiadomosc(t);
    assert.deepEqual(
      s.rozmowa.dymki.map((d) => d.stan),
      ['blad', 'blad', 'blad'],
    );
    assert.equal(s.polaczenie, 'offline');
    assert.deepEqual(zapis.toasty, []);
    assert.deepEqual(
      s.rozmowy.skrzynka.map((p) => [p.tekst, p.rozmowaId]),
      [
        ['a', 'r1'],
        ['b', 'r1'],
        ['c', 'r1'],
      ],
    );

    // b still fails: the flush stops there and c, which would go through, is not tried
    niedostepne.delete('a');
    niedostepne.delete('c');
    s.kanal.obsluz({ type: 'stream.ready', payload: { resumed: true } });
    await splucz();
    assert.deepEqual(wyslane, ['r1:a']);
    assert.deepEqual(
      s.rozmowy.skrzynka.map((p) => p.tekst),
      ['b', 'c'],
    );
    assert.deepEqual(
      s.rozmowa.dymki.map((d) => d.stan),
      ['wyslano', 'blad', 'blad'],
    );

    niedostepne.clear();
    await s.rozmowy.wyslijSkrzynke();
    assert.deepEqual(wyslane, ['r1:a', 'r1:b', 'r1:c']);
    assert.deepEqual(s.rozmowy.skrzynka, []);
    assert.equal(s.rozmowy.wysylkaSkrzynki, false);
  });

  test('tylko jedno opróżnianie skrzynki naraz', async () => {
    const { s, wyslane } = uklad();
    s.stan.rozmowa = stan('r1');
    s.rozmowy.skrzynka = [{ id: 'u1', tekst: 'a', rozmowaId: 'r1' }];
    const pierwsze = s.rozmowy.wyslijSkrzynke();
    await s.rozmowy.wyslijSkrzynke();
    await pierwsze;
    assert.deepEqual(wyslane, ['r1:a']);
  });

  test('nieudane założenie rozmowy: wiadomość w skrzynce bez rozmowy, ponowienie zakłada rozmowę', async () => {
    const u = uklad({ zalozNieudane: true });
    const { s, wyslane, zapis } = u;
    await s.wyslijWiadomosc('pierwsza');
    assert.deepEqual(
      s.rozmowa.dymki.map((d) => [d.tekst, d.stan]),
      [['pierwsza', 'blad']],
    );
    assert.deepEqual(
      s.rozmowy.skrzynka.map((p) => [p.tekst, p.rozmowaId]),
      [['pierwsza', '']],
    );
    assert.equal(s.polaczenie, 'offline');
    assert.deepEqual(zapis.toasty, []);

    // creating still fails: reported, nothing sent, the bubble stays "blad"
    const id = s.rozmowa.dymki[0].id;
    await s.ponowWiadomosc(id);
    assert.equal(s.rozmowa.dymki[0].stan, 'blad');
    assert.deepEqual(wyslane, []);
  });

  test('ponowienie: dymek "wysylanie", potem "wyslano"; nieznany identyfikator nic nie robi', async () => {
    const niedostepne = new Set(['x']);
    const { s, wyslane, zapytania } = uklad({ niedostepne });
    await s.wyslijWiadomosc('x'); // creates nowa-1, send fails
    const id = s.rozmowa.dymki[0].id;
    niedostepne.clear();
    /** @type {string[]} */
    const stany = [];
    s.nasluchuj(() => stany.push(s.rozmowa.dymki[0].stan));
    const przed = zapytania.length;
    await s.ponowWiadomosc('nie-ma');
    assert.equal(zapytania.length, przed);
    await s.ponowWiadomosc(id);
    assert.deepEqual(stany, ['wysylanie', 'wyslano']);
    assert.deepEqual(wyslane, ['nowa-1:x']);
    assert.deepEqual(s.rozmowy.skrzynka, []);
  });

  test('błędy: offline zmienia tylko stan, błąd rdzenia pokazuje tytuł, inny błąd tekst ogólny', () => {
    const { s, zapis } = uklad();
    s.zglosBlad(new BladRdzenia('E_OFFLINE', undefined, 0));
    s.zglosBlad(new BladRdzenia('E_CONFLICT', 'Zajęte', 409));
    s.zglosBlad(new Error('cokolwiek'));
    assert.equal(s.polaczenie, 'offline');
    assert.deepEqual(zapis.toasty, [
      ['Zajęte', 'blad'],
      [teksty.ogolne.bladDzialania, 'blad'],
    ]);
  });

  test('ponowne otwarcie otwartej rozmowy zachowuje niewysłane po historii, w starej kolejności', async () => {
    const historia = [
      { messageId: 'm1', role: 'user', text: 'stare', createdAt: '2026-12-15T08:00:00Z' },
      { messageId: 'm2', role: 'assistant', text: 'odp', status: 'complete', createdAt: '2026-12-15T08:00:01Z' },
    ];
    const { s, zapis } = uklad({ niedostepne: new Set(['n1', 'n2']), historia });
    s.stan.rozmowa = stan('r1');
    await s.wyslijWiadomosc('n1');
    await s.wyslijWiadomosc('n2');
    await s.otworzRozmowe('r1');
    assert.deepEqual(
      s.rozmowa.dymki.map((d) => [d.tekst, d.stan]),
      [
        ['stare', 'wyslano'],
        ['odp', 'complete'],
        ['n1', 'blad'],
        ['n2', 'blad'],
      ],
    );
    // another conversation does not inherit them
    await s.otworzRozmowe('r2');
    assert.deepEqual(
      s.rozmowa.dymki.map((d) => d.tekst),
      ['stare', 'odp'],
    );
    assert.equal(s.rozmowy.magazynLokalny.getItem(KLUCZ_ROZMOWY), 'r2');
    assert.ok(zapis.zmiany >= 2);
  });

  test('nieudana historia zostawia stan i odrzuca; spóźniona odpowiedź nie nadpisuje nowszej', async () => {
    /** @type {Map<string, (r: Response) => void>} */
    const oczekujace = new Map();
    const { s, zapytania } = nowySterownik({
      odpowiedz: (z) => {
        if (z.url.includes('/zla/')) return odpowiedzJson({ code: 'E_NOT_FOUND', message: 'brak' }, 404);
        const id = z.url.split('/')[5];
        return new Promise((r) => oczekujace.set(id, r));
      },
    });
    s.stan.rozmowa = wiadomoscUzytkownika(stan('r0'), 'u', 't', '');
    await assert.rejects(s.otworzRozmowe('zla'), { kod: 'E_NOT_FOUND' });
    assert.equal(s.rozmowa.rozmowaId, 'r0');

    const a = s.otworzRozmowe('ra');
    await splucz();
    const b = s.otworzRozmowe('rb');
    await splucz();
    oczekujace.get('rb')?.(odpowiedzJson({ items: [{ messageId: 'b1', role: 'user', text: 'B' }] }));
    await b;
    oczekujace.get('ra')?.(odpowiedzJson({ items: [{ messageId: 'a1', role: 'user', text: 'A' }] }));
    await a;
    assert.equal(s.rozmowa.rozmowaId, 'rb');
    assert.equal(s.rozmowa.dymki[0].tekst, 'B');
    assert.ok(zapytania.find((z) => z.url.includes('/ra/'))?.sygnal.aborted, 'the older opening was cancelled');
  });

  test('nowa rozmowa usuwa klucz; następne logowanie nic nie otwiera; zepsuty magazyn jest pomijany', async () => {
    const { s, zapytania } = uklad();
    s.rozmowy.magazynLokalny.setItem(KLUCZ_ROZMOWY, 'r1');
    await s.rozmowy.wczytajOstatniaRozmowe();
    assert.equal(s.rozmowa.rozmowaId, 'r1');
    s.nowaRozmowa();
    assert.equal(s.rozmowy.magazynLokalny.getItem(KLUCZ_ROZMOWY), null);
    assert.deepEqual(s.rozmowa.dymki, []);
    const przed = zapytania.length;
    await s.rozmowy.wczytajOstatniaRozmowe();
    assert.equal(zapytania.length, przed);

    s.rozmowy.magazynLokalny = /** @type {any} */ (new PamiecTestowa(true));
    await s.rozmowy.wczytajOstatniaRozmowe();
    s.rozmowy.zapamietajRozmowe('r9');
    s.nowaRozmowa();
    assert.equal(zapytania.length, przed);
  });

  test('fragmenty przez obsługę zdarzeń dostają czas zdarzenia', () => {
    const { s } = uklad();
    s.stan.rozmowa = stan('r1');
    s.kanal.obsluz({ type: 'chat.chunk', timestamp: '2026-12-15T10:07:00Z', payload: fragment(0, 'Cześć') });
    s.kanal.obsluz({ type: 'chat.chunk', timestamp: '2026-12-15T10:07:01Z', payload: fragment(1, '!') });
    s.kanal.obsluz({ type: 'chat.end', timestamp: 'x', payload: { conversationId: 'r1', reason: 'complete' } });
    const d = s.rozmowa.dymki[0];
    assert.deepEqual([d.tekst, d.stan], ['Cześć!', 'complete']);
    const oczekiwany = new Date('2026-12-15T10:07:00Z').toLocaleTimeString('pl-PL', { hour: '2-digit', minute: '2-digit' });
    assert.equal(d.czas, oczekiwany);
  });
});

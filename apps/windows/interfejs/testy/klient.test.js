// @ts-check
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';

import { KlientRdzenia, KlientRdzeniaWindows, BladRdzenia, komunikatBledu, tytulBledu } from '../rdzen/klient.js';
import { ustawMost } from '../rdzen/podpis.js';
import { teksty, wstaw } from '../widoki/teksty.js';
import { nowyMost, nowyTransport, odpowiedzJson, czekajNa } from './pomoc/rdzen-testowy.js';

const ADRES = 'http://127.0.0.1:8799';
const sha = (/** @type {string} */ t) => createHash('sha256').update(t, 'utf8').digest('hex');
const kodBledu = (/** @type {string} */ kod) => wstaw(teksty.ogolne.kodBledu, { kod });

/** @type {ReturnType<typeof nowyMost>} */
let most;
beforeEach(() => {
  most = nowyMost();
  ustawMost(most.wywolaj);
});
afterEach(() => ustawMost());

/** @param {(z: any) => Response | Promise<Response>} odpowiedz */
function klient(odpowiedz = () => odpowiedzJson({})) {
  const t = nowyTransport(odpowiedz);
  const k = new KlientRdzenia(ADRES, t.fetcher);
  k.ustawTozsamosc({ deviceId: 'dev-1', prywatny: 'uchwyt' });
  return { k, zapytania: t.zapytania };
}

/**
 * Checks that a request went out signed exactly as it was sent.
 * @param {import('./pomoc/rdzen-testowy.js').Zapytanie} z
 */
function sprawdzPodpis(z) {
  const sciezka = z.url.slice(ADRES.length);
  const n = z.naglowki;
  const tekst = ['KELVRA-AXO-V1', z.metoda, sciezka, sha(z.cialo ?? ''), n['X-Axo-Timestamp'], n['X-Axo-Nonce'], n['X-Axo-Device']].join('\n');
  assert.ok(most.sprawdz(tekst, n['X-Axo-Signature']), `podpis nie pasuje do ${z.metoda} ${sciezka}`);
}

describe('operacje punktów końcowych', () => {
  // [call, method, path with query as sent, body or undefined]
  /** @type {[string, (k: KlientRdzenia) => Promise<any>, string, string, any][]} */
  const przypadki = [
    ['stan', (k) => k.stan(), 'GET', '/api/stan', undefined],
    ['rozmowy domyślnie', (k) => k.rozmowy(), 'GET', '/api/rozmowy?limit=50', undefined],
    ['rozmowy limit 6', (k) => k.rozmowy(6), 'GET', '/api/rozmowy?limit=6', undefined],
    ['zalozRozmowe z tytułem', (k) => k.zalozRozmowe('Tytuł'), 'POST', '/api/rozmowy', { title: 'Tytuł' }],
    ['zalozRozmowe bez tytułu', (k) => k.zalozRozmowe(), 'POST', '/api/rozmowy', {}],
    ['historia', (k) => k.historia('a/b c'), 'GET', '/api/rozmowy/a%2Fb%20c/wiadomosci?po=0&limit=200', undefined],
    ['wyslij', (k) => k.wyslij('r1', 'hej', 'c1'), 'POST', '/api/rozmowy/r1/wiadomosci', { text: 'hej', clientId: 'c1' }],
    ['decyzje', (k) => k.decyzje(), 'GET', '/api/decyzje', undefined],
    ['decyzje pending', (k) => k.decyzje('pending'), 'GET', '/api/decyzje?stan=pending', undefined],
    ['odswiezDecyzje', (k) => k.odswiezDecyzje(), 'POST', '/api/decyzje/odswiez', {}],
    ['pokazWSesji', (k) => k.pokazWSesji('d?1'), 'POST', '/api/decyzje/d%3F1/pokaz-w-sesji', {}],
    ['zlecenia', (k) => k.zlecenia(), 'GET', '/api/zlecenia', undefined],
    ['autonomia', (k) => k.autonomia(), 'GET', '/api/autonomia', undefined],
    ['ustawAutonomie', (k) => k.ustawAutonomie('mail/odp', 2), 'PUT', '/api/autonomia/mail%2Fodp', { level: 2 }],
    ['audyt', (k) => k.audyt(100), 'GET', '/api/audyt?limit=100', undefined],
    ['cofnij', (k) => k.cofnij(42), 'POST', '/api/audyt/42/cofnij', {}],
    ['urzadzenia', (k) => k.urzadzenia(), 'GET', '/api/urzadzenia', undefined],
    ['pamiecSzukaj ze spacją', (k) => k.pamiecSzukaj('dwa słowa'), 'GET', '/api/pamiec/szukaj?q=dwa%20s%C5%82owa&limit=30', undefined],
    ['pamiecPrzeglad', (k) => k.pamiecPrzeglad(), 'GET', '/api/pamiec/przeglad?limit=50', undefined],
    ['pamiecZapisz', (k) => k.pamiecZapisz({ kind: 'fakt', text: 't', source: 'ręcznie' }), 'POST', '/api/pamiec', { kind: 'fakt', text: 't', source: 'ręcznie' }],
    ['pamiecZmien', (k) => k.pamiecZmien('m 1', { text: 't', kind: 'k' }), 'PUT', '/api/pamiec/m%201', { text: 't', kind: 'k' }],
    ['pamiecUsun', (k) => k.pamiecUsun('m1'), 'DELETE', '/api/pamiec/m1', undefined],
    ['pamiecPotwierdz', (k) => k.pamiecPotwierdz('m1'), 'POST', '/api/pamiec/m1/potwierdz', {}],
    ['kontekst', (k) => k.kontekst(), 'GET', '/api/kontekst', undefined],
    ['kalendarz', (k) => k.kalendarz(), 'GET', '/api/kalendarz?limit=20', undefined],
    ['koszt', (k) => k.koszt(), 'GET', '/api/koszt?dni=1', undefined],
    ['poczta domyślnie', (k) => k.poczta(), 'GET', '/api/poczta?limit=50', undefined],
    ['poczta z etykietą i nieprzeczytane', (k) => k.poczta('urgent', true), 'GET', '/api/poczta?limit=50&etykieta=urgent&nieprzeczytane=1', undefined],
    ['poczta etykieta kodowana', (k) => k.poczta('a&b', false, 10), 'GET', '/api/poczta?limit=10&etykieta=a%26b', undefined],
    ['odswiezPoczte', (k) => k.odswiezPoczte(), 'POST', '/api/poczta/odswiez', {}],
    ['szkicePoczty', (k) => k.szkicePoczty(), 'GET', '/api/poczta/szkice?limit=50', undefined],
    ['szkicOdpowiedzi', (k) => k.szkicOdpowiedzi(7, 'krócej'), 'POST', '/api/poczta/7/szkic', { instruction: 'krócej' }],
    ['szkicOdpowiedzi bez instrukcji', (k) => k.szkicOdpowiedzi(7), 'POST', '/api/poczta/7/szkic', {}],
    ['zatwierdzZadanie', (k) => k.zatwierdzZadanie(3), 'POST', '/api/kolejka/3/zatwierdz', {}],
    ['odrzucZadanie', (k) => k.odrzucZadanie(3), 'POST', '/api/kolejka/3/odrzuc', {}],
    ['dostepy', (k) => k.dostepy(), 'GET', '/api/dostepy', undefined],
    [
      'dodajDostep',
      (k) => k.dodajDostep({ kind: 'token', name: 'n', secret: 's', confirmation: { method: 'm' } }),
      'POST',
      '/api/dostepy',
      { kind: 'token', name: 'n', secret: 's', confirmation: { method: 'm' } },
    ],
    ['odwolajDostep', (k) => k.odwolajDostep('x#1'), 'DELETE', '/api/dostepy/x%231', undefined],
    ['sprawdzDostep', (k) => k.sprawdzDostep('x'), 'POST', '/api/dostepy/x/sprawdz', {}],
  ];
  for (const [nazwa, wywolanie, metoda, sciezka, cialo] of przypadki) {
    test(nazwa, async () => {
      const { k, zapytania } = klient(() => odpowiedzJson({ ok: 1 }));
      assert.deepEqual(await wywolanie(k), { ok: 1 });
      assert.equal(zapytania.length, 1);
      const z = zapytania[0];
      assert.equal(z.url, ADRES + sciezka);
      assert.equal(z.metoda, metoda);
      assert.deepEqual(z.cialo === undefined ? undefined : JSON.parse(z.cialo), cialo);
      assert.equal(z.naglowki['Content-Type'], cialo === undefined ? undefined : 'application/json');
      assert.equal(z.naglowki['X-Axo-Device'], 'dev-1');
      sprawdzPodpis(z);
    });
  }
});

describe('błędy rdzenia', () => {
  const domyslny = teksty.bledy.domyslny;
  const kody = /** @type {Record<string, {tytul: string, opis: string}>} */ (teksty.bledy.kody);
  // [name, status, body, code, title, description, details]
  /** @type {[string, number, string, string, string, string, string][]} */
  const przypadki = [
    [
      'E_CONFLICT w payload: wiadomość jako tytuł',
      409,
      JSON.stringify({ type: 'error', payload: { code: 'E_CONFLICT', message: 'Nazwa zajęta' } }),
      'E_CONFLICT',
      'Nazwa zajęta',
      kody.E_CONFLICT.opis,
      kodBledu('E_CONFLICT'),
    ],
    ['404 bez ciała', 404, '', 'HTTP_404', domyslny.tytul, domyslny.opis, kodBledu('HTTP_404')],
    ['502 z ciałem nie-JSON', 502, '<html>', 'HTTP_502', domyslny.tytul, domyslny.opis, kodBledu('HTTP_502')],
    [
      'E_BAD_REQUEST: wiadomość równa tytułowi, szczegóły z kodem',
      400,
      JSON.stringify({ code: 'E_BAD_REQUEST', message: 'Zły limit' }),
      'E_BAD_REQUEST',
      'Zły limit',
      kody.E_BAD_REQUEST.opis,
      kodBledu('E_BAD_REQUEST'),
    ],
    [
      'E_INTERNAL: tytuł z tabeli, wiadomość w szczegółach',
      500,
      JSON.stringify({ code: 'E_INTERNAL', message: 'boom' }),
      'E_INTERNAL',
      kody.E_INTERNAL.tytul,
      kody.E_INTERNAL.opis,
      'E_INTERNAL: boom',
    ],
    [
      'nieznany kod rdzenia zostaje, tekst domyślny',
      418,
      JSON.stringify({ code: 'E_TEAPOT' }),
      'E_TEAPOT',
      domyslny.tytul,
      domyslny.opis,
      kodBledu('E_TEAPOT'),
    ],
    [
      'kod z prototypu obiektu nie jest wierszem tabeli',
      400,
      JSON.stringify({ code: 'constructor' }),
      'constructor',
      domyslny.tytul,
      domyslny.opis,
      kodBledu('constructor'),
    ],
    [
      'pusty kod i pusta wiadomość pominięte',
      503,
      JSON.stringify({ code: '', message: '' }),
      'HTTP_503',
      domyslny.tytul,
      domyslny.opis,
      kodBledu('HTTP_503'),
    ],
  ];
  for (const [nazwa, status, cialo, kod, tytul, opis, szczegoly] of przypadki) {
    test(nazwa, async () => {
      const { k } = klient(() => new Response(cialo || null, { status }));
      const blad = await k.stan().then(
        () => assert.fail('powinno się nie udać'),
        (e) => e,
      );
      assert.ok(blad instanceof BladRdzenia);
      assert.equal(blad.name, 'BladRdzenia');
      assert.deepEqual([blad.kod, blad.status, blad.message, blad.opis, blad.szczegoly], [kod, status, tytul, opis, szczegoly]);
      assert.equal(blad.offline, false);
    });
  }

  test('rejestracja czyta błąd tylko z najwyższego poziomu', async () => {
    const cialo = JSON.stringify({ payload: { code: 'E_CONFLICT', message: 'x' } });
    const t = nowyTransport(() => new Response(cialo, { status: 409 }));
    const k = new KlientRdzeniaWindows(ADRES, t.fetcher);
    await assert.rejects(k.zarejestruj('ABCDEFGHJK', 'Laptop', most.kluczPubliczny, 'u'), (e) => {
      assert.ok(e instanceof BladRdzenia);
      assert.equal(e.kod, 'HTTP_409');
      assert.equal(e.message, domyslny.tytul);
      return true;
    });
    const t2 = nowyTransport(() => new Response(JSON.stringify({ code: 'E_PAIRING_CODE_EXPIRED' }), { status: 410 }));
    const k2 = new KlientRdzeniaWindows(ADRES, t2.fetcher);
    await assert.rejects(k2.zarejestruj('A', 'B', 'C', 'u'), { kod: 'E_PAIRING_CODE_EXPIRED', message: kody.E_PAIRING_CODE_EXPIRED.tytul });
  });
});

describe('wykonanie żądania', () => {
  test('bez tożsamości: E_UNAUTHORIZED 401 i nic nie wysłano', async () => {
    const t = nowyTransport(() => odpowiedzJson({}));
    const k = new KlientRdzenia(ADRES, t.fetcher);
    await assert.rejects(k.stan(), { kod: 'E_UNAUTHORIZED', status: 401 });
    assert.equal(t.zapytania.length, 0);
    assert.equal(most.podpisane.length, 0);
  });

  test('awaria transportu to E_OFFLINE ze statusem 0', async () => {
    const { k } = klient(() => {
      throw new TypeError('connection refused');
    });
    await assert.rejects(k.stan(), (e) => {
      assert.ok(e instanceof BladRdzenia);
      assert.deepEqual([e.kod, e.status, e.offline, e.message, e.szczegoly], [
        'E_OFFLINE',
        0,
        true,
        teksty.bledy.kody.E_OFFLINE.tytul,
        kodBledu('E_OFFLINE'),
      ]);
      return true;
    });
  });

  test('limit czasu bez sygnału wywołującego to E_OFFLINE', async () => {
    const t = nowyTransport(
      (z) =>
        new Promise((_, odrzuc) => {
          z.sygnal.addEventListener('abort', () => odrzuc(z.sygnal.reason));
        }),
    );
    const k = new KlientRdzenia(ADRES, t.fetcher, 20);
    k.ustawTozsamosc({ deviceId: 'd', prywatny: null });
    // Node does not keep the process alive for AbortSignal.timeout's timer.
    const podtrzymanie = setInterval(() => {}, 1000);
    try {
      await assert.rejects(k.stan(), { kod: 'E_OFFLINE', status: 0 });
    } finally {
      clearInterval(podtrzymanie);
    }
  });

  test('przerwanie przez wywołującego przekazuje błąd transportu bez zmian', async () => {
    const blad = new DOMException('przerwane', 'AbortError');
    const t = nowyTransport(
      (z) =>
        new Promise((_, odrzuc) => {
          z.sygnal.addEventListener('abort', () => odrzuc(blad));
        }),
    );
    const k = new KlientRdzenia(ADRES, t.fetcher);
    const sterowanie = new AbortController();
    const obietnica = k.wykonaj('GET', '/api/stan', undefined, {}, sterowanie.signal);
    await czekajNa(() => t.zapytania.length === 1);
    sterowanie.abort();
    await assert.rejects(obietnica, (e) => e === blad);
  });

  test('sygnał ekranu w wywołaniu punktu końcowego: przerwanie bez zmian, limit czasu zostaje', async () => {
    const blad = new DOMException('przerwane', 'AbortError');
    const t = nowyTransport(
      (z) =>
        new Promise((_, odrzuc) => {
          z.sygnal.addEventListener('abort', () => odrzuc(blad));
        }),
    );
    const k = new KlientRdzenia(ADRES, t.fetcher, 20);
    k.ustawTozsamosc({ deviceId: 'd', prywatny: null });
    const podtrzymanie = setInterval(() => {}, 1000);
    try {
      const sterowanie = new AbortController();
      const przerwane = k.rozmowy(100, { signal: sterowanie.signal });
      await czekajNa(() => t.zapytania.length === 1);
      sterowanie.abort();
      await assert.rejects(przerwane, (e) => e === blad);
      // A caller signal that never fires does not lift the time limit.
      await assert.rejects(k.zlecenia({ signal: new AbortController().signal }), { kod: 'E_OFFLINE', status: 0 });
      assert.equal(t.zapytania[1].url, `${ADRES}/api/zlecenia`);
    } finally {
      clearInterval(podtrzymanie);
    }
  });

  test('udany DELETE bez ciała nie przechodzi: ciało zawsze parsowane', async () => {
    const { k } = klient(() => new Response(null, { status: 200 }));
    await assert.rejects(k.pamiecUsun('m1'), (e) => e instanceof SyntaxError);
  });

  test('zdrowie: bez żadnych nagłówków i bez tożsamości', async () => {
    const t = nowyTransport(() => odpowiedzJson({ version: '1.2.3' }));
    const k = new KlientRdzenia(ADRES, t.fetcher);
    assert.deepEqual(await k.zdrowie(), { version: '1.2.3' });
    assert.deepEqual(t.zapytania[0].naglowki, {});
    assert.equal(t.zapytania[0].url, `${ADRES}/api/zdrowie`);
  });

  test('rejestracja: ciało w ustalonej kolejności, podpis "register", bez nagłówka urządzenia', async () => {
    const t = nowyTransport(() => odpowiedzJson({ deviceId: 'nowe', level: 'full' }));
    const k = new KlientRdzeniaWindows(ADRES, t.fetcher);
    assert.deepEqual(await k.zarejestruj('ABCDEFGHJK', 'Laptop', most.kluczPubliczny, 'u'), { deviceId: 'nowe', level: 'full' });
    const z = t.zapytania[0];
    assert.equal(z.url, `${ADRES}/api/urzadzenia/rejestracja`);
    assert.equal(
      z.cialo,
      JSON.stringify({ pairingCode: 'ABCDEFGHJK', deviceName: 'Laptop', deviceType: 'windows', publicKey: most.kluczPubliczny }),
    );
    assert.equal(z.naglowki['Content-Type'], 'application/json');
    assert.equal('X-Axo-Device' in z.naglowki, false);
    const n = z.naglowki;
    const tekst = ['KELVRA-AXO-V1', 'POST', '/api/urzadzenia/rejestracja', sha(z.cialo), n['X-Axo-Timestamp'], n['X-Axo-Nonce'], 'register'].join('\n');
    assert.ok(most.sprawdz(tekst, n['X-Axo-Signature']));
  });

  test('rejestracja bez połączenia to E_OFFLINE', async () => {
    const t = nowyTransport(() => Promise.reject(new TypeError('fail')));
    const k = new KlientRdzeniaWindows(ADRES, t.fetcher);
    await assert.rejects(k.zarejestruj('A', 'B', 'C', null), { kod: 'E_OFFLINE', status: 0 });
  });
});

describe('strumień zdarzeń (SSE)', () => {
  /** @param {string[]} kawalki */
  const strumienBajtow = (kawalki) => {
    const enc = new TextEncoder();
    return new ReadableStream({
      start(c) {
        for (const k of kawalki) c.enqueue(enc.encode(k));
        c.close();
      },
    });
  };

  test('podpisany GET z Accept i Last-Event-ID; zdarzenia w kolejności, znak UTF-8 rozdzielony', async () => {
    const tekst = 'data: {"type":"a","seq":1,"t":"ż"}\n\n: ping\n\ndata: nie-json\n\ndata: {"type":"b"}\n\n';
    const bajty = new TextEncoder().encode(tekst);
    const podzial = tekst.indexOf('ż') + 1; // inside the two bytes of "ż"
    const cialo = new ReadableStream({
      start(c) {
        c.enqueue(bajty.slice(0, podzial));
        c.enqueue(bajty.slice(podzial));
        c.close();
      },
    });
    const { k, zapytania } = klient(() => new Response(cialo, { status: 200 }));
    const zdarzenia = [];
    let otwarto = 0;
    let dane = 0;
    await k.strumien(41, (z) => zdarzenia.push(z), new AbortController().signal, () => otwarto++, () => dane++);
    assert.deepEqual(zdarzenia, [{ type: 'a', seq: 1, t: 'ż' }, { type: 'b' }]);
    assert.equal(otwarto, 1);
    assert.equal(dane, 2);
    const z = zapytania[0];
    assert.equal(z.url, `${ADRES}/api/zdarzenia`);
    assert.equal(z.naglowki.Accept, 'text/event-stream');
    assert.equal(z.naglowki['Last-Event-ID'], '41');
    assert.equal(z.cialo, undefined);
    sprawdzPodpis(z);
  });

  test('bez numeru: bez Last-Event-ID; błąd obsługi zdarzenia nie przerywa strumienia', async () => {
    const { k, zapytania } = klient(() => new Response(strumienBajtow(['data: 1\n\ndata: 2\n\n']), { status: 200 }));
    const zdarzenia = [];
    await k.strumien(
      null,
      (z) => {
        zdarzenia.push(z);
        if (z === 1) throw new Error('widok padł');
      },
      new AbortController().signal,
    );
    assert.deepEqual(zdarzenia, [1, 2]);
    assert.equal('Last-Event-ID' in zapytania[0].naglowki, false);
  });

  test('401 z E_DEVICE_REVOKED odrzuca BladRdzenia przed otwarciem', async () => {
    const { k } = klient(() => odpowiedzJson({ code: 'E_DEVICE_REVOKED' }, 401));
    let otwarto = false;
    await assert.rejects(
      k.strumien(null, () => {}, new AbortController().signal, () => (otwarto = true)),
      { kod: 'E_DEVICE_REVOKED', status: 401 },
    );
    assert.equal(otwarto, false);
  });

  test('błąd odczytu: E_OFFLINE, a po przerwaniu zwykły koniec', async () => {
    const zepsuty = () =>
      new ReadableStream({
        start(c) {
          c.enqueue(new TextEncoder().encode('data: 1\n\n'));
        },
        pull(c) {
          c.error(new Error('reset'));
        },
      });
    const { k } = klient(() => new Response(zepsuty(), { status: 200 }));
    await assert.rejects(k.strumien(null, () => {}, new AbortController().signal), { kod: 'E_OFFLINE', status: 0 });

    const wiszacy = new ReadableStream({ start() {} });
    const { k: k2 } = klient(() => new Response(wiszacy, { status: 200 }));
    const sterowanie = new AbortController();
    let otwarto = false;
    const obietnica = k2.strumien(null, () => {}, sterowanie.signal, () => (otwarto = true));
    await czekajNa(() => otwarto);
    sterowanie.abort();
    await obietnica; // resolves without failure
  });
});

describe('komunikat błędu', () => {
  const zapas = { tytul: 'Nie udało się zapisać.', opis: 'Opis zapasowy.' };
  test('błąd rdzenia daje własne teksty, zapas nieużyty', () => {
    const b = new BladRdzenia('E_INTERNAL', 'boom', 500);
    assert.deepEqual(komunikatBledu(b, zapas), { tytul: b.message, opis: b.opis, szczegoly: 'E_INTERNAL: boom' });
  });
  test('inny błąd z wiadomością: zapas i wiadomość w szczegółach', () => {
    assert.deepEqual(komunikatBledu(new SyntaxError('Unexpected end'), zapas), { ...zapas, szczegoly: 'Unexpected end' });
  });
  test('zapas tekstowy dostaje opis domyślny; coś bez wiadomości: bez szczegółów', () => {
    assert.deepEqual(komunikatBledu('dziwne', 'Tytuł'), { tytul: 'Tytuł', opis: teksty.bledy.domyslny.opis });
    assert.deepEqual(komunikatBledu(new Error(''), 'Tytuł'), { tytul: 'Tytuł', opis: teksty.bledy.domyslny.opis });
    assert.deepEqual(komunikatBledu(null, zapas), zapas);
  });
  test('tytulBledu', () => {
    assert.equal(tytulBledu(new BladRdzenia('E_OFFLINE', undefined, 0), 'x'), teksty.bledy.kody.E_OFFLINE.tytul);
    assert.equal(tytulBledu(new Error('y'), 'x'), 'x');
  });
});

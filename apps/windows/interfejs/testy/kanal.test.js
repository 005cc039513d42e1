// @ts-check
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { ustawMost } from '../rdzen/podpis.js';
import { adresKanalu, przerwaPonowienia, bladZamkniecia, BladKanaluWs } from '../rdzen/kanal.js';
import { nowyMost, odpowiedzJson, splucz, skrotBezWatkow } from './pomoc/rdzen-testowy.js';
import { nowyKanal, nowySterownik } from './pomoc/sterownik-testowy.js';

/** @type {ReturnType<typeof nowyMost>} */
let most;
/** @type {() => void} */
let przywrocSkrot;
beforeEach(() => {
  most = nowyMost();
  ustawMost(most.wywolaj);
  przywrocSkrot = skrotBezWatkow();
});
afterEach(() => {
  ustawMost();
  przywrocSkrot();
});

/** An event stream response whose body the test writes. */
function strumienSterowany() {
  /** @type {ReadableStreamDefaultController<Uint8Array>} */
  let sterownik;
  const cialo = new ReadableStream({
    start(c) {
      sterownik = c;
    },
  });
  const enc = new TextEncoder();
  return {
    odpowiedz: new Response(cialo, { status: 200, headers: { 'Content-Type': 'text/event-stream' } }),
    /** @param {unknown} zdarzenie */
    wyslij(zdarzenie) {
      sterownik.enqueue(enc.encode(`data: ${JSON.stringify(zdarzenie)}\n\n`));
    },
    zamknij() {
      sterownik.close();
    },
  };
}

const offline = () => Promise.reject(new TypeError('connection refused'));

test('adres kanału i przerwy ponowień', () => {
  assert.equal(adresKanalu('http://127.0.0.1:8799'), 'ws://127.0.0.1:8799/ws');
  assert.equal(adresKanalu('https://rdzen.example'), 'wss://rdzen.example/ws');
  assert.deepEqual([0, 1, 2, 3, 4, 5, 6, 10].map(przerwaPonowienia), [1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
});

test('tabela zamknięć WebSocket', () => {
  const przypadki = [
    [4403, false, 'Urządzenie odwołane.', true],
    [4403, true, 'Urządzenie odwołane.', false],
    [4401, false, 'Wyzwanie odrzucone.', true],
    [4401, true, 'Wyzwanie odrzucone.', false],
    [1006, false, 'Kanał WebSocket zamknięty przed gotowością.', true],
    [1000, true, 'Kanał WebSocket zamknięty.', false],
  ];
  for (const [kod, gotowy, wiadomosc, przed] of przypadki) {
    const b = bladZamkniecia(Number(kod), Boolean(gotowy));
    assert.ok(b instanceof BladKanaluWs);
    assert.deepEqual([b.name, b.message, b.przedGotowoscia, b.kod], ['BladKanaluWs', wiadomosc, przed, kod]);
  }
});

describe('pętla strumienia', () => {
  test('rdzeń nieosiągalny: próby co 1, 2, 4, 8, 16, 30, 30 s; WebSocket znów po 60 s przerwy', async () => {
    /** @type {number[]} */
    const czasySse = [];
    const { kanal, zegar, probyWs, stany } = nowyKanal({
      wsNiedostepny: true,
      odpowiedz: () => {
        czasySse.push(zegar.teraz());
        return offline();
      },
    });
    const start = zegar.teraz();
    kanal.zacznij('dev-1');
    await zegar.przesun(125_000);
    assert.deepEqual(
      czasySse.map((t) => t - start),
      [0, 1000, 3000, 7000, 15000, 31000, 61000, 91000, 121000],
    );
    assert.deepEqual(
      probyWs.map((t) => t - start),
      [0, 61_000, 121_000],
    );
    assert.equal(kanal.polaczenie, 'offline');
    assert.deepEqual(stany, ['offline']);
    kanal.zatrzymaj();
  });

  test('odstępy prób mierzone na zegarze; udane połączenie wraca do 1 s', async () => {
    /** @type {number[]} */
    const czasy = [];
    let proba = 0;
    /** @type {ReturnType<typeof strumienSterowany>|null} */
    let udany = null;
    const { kanal, zegar } = nowyKanal({
      wsNiedostepny: true,
      odpowiedz: () => {
        czasy.push(zegar.teraz());
        proba++;
        if (proba === 6) {
          udany = strumienSterowany();
          return udany.odpowiedz;
        }
        return offline();
      },
    });
    const start = zegar.teraz();
    kanal.zacznij('dev-1');
    await zegar.przesun(31_000); // five failures: 1 + 2 + 4 + 8 + 16 s
    assert.equal(czasy.length, 6);
    assert.equal(zegar.teraz() - start, 31_000);
    assert.equal(kanal.transport, 'sse');
    udany.wyslij({ type: 'stream.ready', payload: {} });
    await splucz();
    assert.equal(kanal.polaczenie, 'ok');
    udany.zamknij();
    await splucz();
    assert.equal(kanal.polaczenie, 'offline');
    assert.equal(kanal.transport, null);
    await zegar.przesun(999);
    assert.equal(czasy.length, 6);
    await zegar.przesun(1);
    assert.equal(czasy.length, 7, 'po gotowości następna przerwa to 1 s');
    kanal.zatrzymaj();
  });

  test('ponow kończy przerwę od razu; zatrzymanie kończy pętlę i czyści zegary', async () => {
    let proby = 0;
    const { kanal, zegar, odwolania } = nowyKanal({
      wsNiedostepny: true,
      odpowiedz: () => {
        proby++;
        return offline();
      },
    });
    kanal.zacznij('dev-1');
    await zegar.przesun(3_000); // attempts at 0, 1 s, 3 s; now waiting 4 s
    assert.equal(proby, 3);
    kanal.ponow();
    await splucz();
    assert.equal(proby, 4);
    kanal.zatrzymaj();
    assert.equal(zegar.ileCzasomierzy(), 0, 'przerwa i kontrola bezczynności usunięte');
    await zegar.przesun(120_000);
    assert.equal(proby, 4);
    assert.equal(odwolania.length, 0);
  });

  test('4403 przed gotowością: SSE w tej samej próbie; E_DEVICE_REVOKED kończy pętlę odwołaniem', async () => {
    const { kanal, zegar, gniazda, zapytania, odwolania } = nowyKanal({
      odpowiedz: () => odpowiedzJson({ code: 'E_DEVICE_REVOKED', message: 'revoked' }, 403),
    });
    kanal.zacznij('dev-1');
    await splucz();
    assert.equal(gniazda.length, 1);
    assert.equal(gniazda[0].adres, 'ws://127.0.0.1:8799/ws');
    gniazda[0].zamknijZdalnie(4403);
    await splucz();
    assert.equal(zapytania.length, 1, 'strumień zdarzeń w tej samej próbie');
    assert.equal(odwolania.length, 1);
    assert.equal(odwolania[0].kod, 'E_DEVICE_REVOKED');
    assert.equal(kanal.wsOdCzasu, zegar.teraz() + 60_000);
    await zegar.przesun(200_000);
    assert.equal(zapytania.length + gniazda.length, 2, 'po odwołaniu nic więcej');
  });

  test('401 z innym kodem też przekazuje odwołanie', async () => {
    const { kanal, odwolania } = nowyKanal({ wsNiedostepny: true, odpowiedz: () => odpowiedzJson({ code: 'E_UNAUTHORIZED' }, 401) });
    kanal.zacznij('dev-1');
    await splucz();
    assert.equal(odwolania.length, 1);
    assert.equal(odwolania[0].status, 401);
  });

  test('w czasie 60 s przerwy WebSocket nie jest próbowany', async () => {
    /** @type {ReturnType<typeof strumienSterowany>[]} */
    const strumienie = [];
    const { kanal, zegar, gniazda } = nowyKanal({
      odpowiedz: () => {
        const st = strumienSterowany();
        strumienie.push(st);
        return st.odpowiedz;
      },
    });
    kanal.zacznij('dev-1');
    await splucz();
    gniazda[0].zamknijZdalnie(1006); // before ready
    await splucz();
    assert.equal(strumienie.length, 1);
    strumienie[0].wyslij({ type: 'stream.ready', payload: {} });
    await splucz();
    // a healthy event stream is not cut to try the WebSocket again
    await zegar.przesun(30_000);
    strumienie[0].wyslij({ type: 'system.heartbeat', payload: {} });
    await zegar.przesun(30_000);
    strumienie[0].wyslij({ type: 'system.heartbeat', payload: {} });
    await splucz();
    assert.equal(gniazda.length, 1);
    strumienie[0].zamknij(); // 60 s after the failure: next attempt tries the WebSocket
    await zegar.przesun(1_000);
    assert.equal(gniazda.length, 2);
    kanal.zatrzymaj();
  });
});

describe('połączenie WebSocket', () => {
  test('wyzwanie podpisane, lastEventId tylko przy pierwszym i tylko gdy jest numer; ostatniSeq rośnie', async () => {
    const { kanal, zegar, gniazda, zdarzenia } = nowyKanal();
    kanal.zacznij('dev-1');
    await splucz();
    const g = gniazda[0];
    g.odbierz({ type: 'auth.challenge', payload: { nonce: 'N1' } });
    await splucz();
    assert.equal(g.wyslane.length, 1);
    const odp = g.wyslane[0];
    assert.equal(odp.type, 'auth.response');
    assert.equal(odp.sessionId, 'system');
    assert.equal(odp.status, 'ok');
    assert.match(odp.id, /^[0-9a-f-]{36}$/);
    assert.match(odp.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepEqual(Object.keys(odp.payload), ['deviceId', 'signature'], 'bez lastEventId przed pierwszym numerem');
    assert.ok(most.sprawdz('KELVRA-AXO-WS-V1\nN1\ndev-1', odp.payload.signature));

    g.odbierz({ type: 'stream.ready', payload: {} });
    assert.equal(kanal.transport, 'ws');
    assert.equal(kanal.polaczenie, 'ok');
    for (const seq of [5, 3, 7]) g.odbierz({ type: 'mail.new', seq, payload: {} });
    g.odbierz({ type: 'mail.new', payload: {} });
    g.odbierz('to nie JSON');
    g.odbierz({ type: 'system.heartbeat', payload: {} });
    assert.equal(kanal.ostatniSeq, 7);
    assert.deepEqual(
      zdarzenia.map((z) => z.zdarzenie.type),
      ['stream.ready', 'mail.new', 'mail.new', 'mail.new', 'mail.new'],
      'wyzwanie i puls nie trafiają do ujścia',
    );
    assert.equal(zdarzenia[0].luka, false, 'pierwsza gotowość po starcie to nie luka');

    g.odbierz({ type: 'auth.challenge', payload: {} }); // second challenge, no nonce
    await splucz();
    assert.deepEqual(Object.keys(g.wyslane[1].payload), ['deviceId', 'signature']);
    assert.ok(most.sprawdz('KELVRA-AXO-WS-V1\n\ndev-1', g.wyslane[1].payload.signature));

    g.zamknijZdalnie(1006); // after ready: attempt over, no pause
    await splucz();
    assert.equal(kanal.polaczenie, 'offline');
    assert.equal(kanal.wsOdCzasu, 0);
    await zegar.przesun(1_000);
    const g2 = gniazda[1];
    g2.odbierz({ type: 'auth.challenge', payload: { nonce: 'N2' } });
    await splucz();
    assert.equal(g2.wyslane[0].payload.lastEventId, 7);
    g2.odbierz({ type: 'auth.challenge', payload: { nonce: 'N3' } });
    await splucz();
    assert.equal('lastEventId' in g2.wyslane[1].payload, false, 'drugie wyzwanie bez pozycji');
    g2.odbierz({ type: 'stream.ready', payload: {} });
    assert.equal(zdarzenia.at(-1)?.luka, true, 'gotowość po przerwie bez wznowienia');
    kanal.zatrzymaj();
    assert.equal(g2.zamknietoKodem, 1000);
  });

  test('nieudany podpis wyzwania: pauza WebSocket i SSE w tej samej próbie', async () => {
    const { kanal, zegar, gniazda, zapytania } = nowyKanal({ odpowiedz: () => strumienSterowany().odpowiedz });
    // the shell signs request texts but fails on the challenge
    ustawMost(async (komenda, argumenty) => {
      if (String(argumenty?.tekst).startsWith('KELVRA-AXO-WS-V1')) throw new Error('Brak klucza urządzenia');
      return most.wywolaj(komenda, argumenty);
    });
    kanal.zacznij('dev-1');
    await splucz();
    gniazda[0].odbierz({ type: 'auth.challenge', payload: { nonce: 'x' } });
    await splucz();
    assert.equal(gniazda[0].zamknietoKodem, 1000);
    assert.equal(kanal.wsOdCzasu, zegar.teraz() + 60_000);
    assert.equal(zapytania.length, 1);
    assert.equal(kanal.transport, 'sse');
    // a late close of the failed socket changes nothing
    gniazda[0].zamknijZdalnie(1006);
    await splucz();
    assert.equal(kanal.transport, 'sse');
    kanal.zatrzymaj();
  });

  test('podpis, który przyszedł po zamknięciu, jest porzucany', async () => {
    /** @type {(v: string) => void} */
    let dokoncz = () => {};
    ustawMost(() => new Promise((r) => (dokoncz = r)));
    const { kanal, gniazda } = nowyKanal({ wsNiedostepny: false, odpowiedz: offline });
    kanal.zacznij('dev-1');
    await splucz();
    gniazda[0].odbierz({ type: 'auth.challenge', payload: { nonce: 'x' } });
    gniazda[0].zamknijZdalnie(4401);
    await splucz();
    dokoncz('podpis');
    await splucz();
    assert.equal(gniazda[0].wyslane.length, 0);
    kanal.zatrzymaj();
  });

  test('bezczynność: cięcie przy pierwszej kontroli po 35 s, ponowienie 1 s później', async () => {
    const { kanal, zegar, gniazda } = nowyKanal();
    const start = zegar.teraz();
    kanal.zacznij('dev-1');
    await splucz();
    gniazda[0].odbierz({ type: 'stream.ready', payload: {} });
    await zegar.przesun(39_999);
    assert.equal(gniazda[0].zamknietoKodem, null, 'kontrola w 30 s: jeszcze nie');
    await zegar.przesun(1);
    assert.equal(gniazda[0].zamknietoKodem, 1000, 'kontrola w 40 s tnie');
    assert.equal(kanal.polaczenie, 'offline');
    await zegar.przesun(500);
    kanal.ponow(); // the client cut it itself: the wait runs its full length
    await zegar.przesun(499);
    assert.equal(gniazda.length, 1);
    await zegar.przesun(1);
    assert.equal(gniazda.length, 2);
    assert.equal(zegar.teraz() - start, 41_000);
    kanal.zatrzymaj();
  });
});

describe('obsługa zdarzeń', () => {
  test('stream.ready: przeładowanie tylko po przerwie bez wznowienia; skrzynka i stan zawsze', async () => {
    const { s, zapytania, zapis } = nowySterownik({ odpowiedz: () => odpowiedzJson({ items: [] }) });
    s.stan.rozmowa = { rozmowaId: 'r1', dymki: [] };
    let wysylki = 0;
    s.rozmowy.wyslijSkrzynke = async () => {
      wysylki++;
    };
    const historie = () => zapytania.filter((z) => z.url.includes('/wiadomosci')).length;

    s.kanal.obsluz({ type: 'stream.ready', payload: {} }); // first after login
    await splucz();
    assert.deepEqual([historie(), wysylki, zapis.odswiezeniaStanu, s.polaczenie], [0, 1, 1, 'ok']);

    s.kanal.ustawPolaczenie('offline');
    s.kanal.obsluz({ type: 'stream.ready', payload: { resumed: true } });
    await splucz();
    assert.deepEqual([historie(), wysylki, zapis.odswiezeniaStanu], [0, 2, 2]);

    s.kanal.ustawPolaczenie('offline');
    s.kanal.obsluz({ type: 'stream.ready', payload: {} });
    await splucz();
    assert.deepEqual([historie(), wysylki, zapis.odswiezeniaStanu], [1, 3, 3]);
    assert.equal(s.kanal.bylaPrzerwa, false);
  });

  test('E_RESUME_GAP: numer zapomniany, rozmowa przeładowana, stan odświeżony', async () => {
    const { s, zapytania, zapis } = nowySterownik({ odpowiedz: () => odpowiedzJson({ items: [] }) });
    s.stan.rozmowa = { rozmowaId: 'r1', dymki: [] };
    s.kanal.obsluz({ type: 'mail.new', seq: 10, payload: {} });
    s.kanal.obsluz({ type: 'error', seq: 11, payload: { code: 'E_RESUME_GAP' } });
    await splucz();
    assert.equal(s.kanal.ostatniSeq, null);
    assert.equal(zapytania.filter((z) => z.url.includes('/api/rozmowy/r1/wiadomosci')).length, 1);
    assert.equal(zapis.odswiezeniaStanu, 1);
    s.kanal.obsluz({ type: 'error', payload: { code: 'E_INTERNAL' } });
    assert.equal(zapis.odswiezeniaStanu, 1);
  });

  test('powiadomienia, odświeżanie stanu i koniec odpowiedzi', () => {
    const { s, zapis } = nowySterownik();
    s.kanal.obsluz({ type: 'notify.created', payload: { title: 'Faktura' } });
    s.kanal.obsluz({ type: 'notify.created', payload: {} });
    for (const type of ['decisions.pending', 'agents.state', 'queue.changed', 'mail.new', 'audit.entry', 'cos.nowego']) {
      s.kanal.obsluz({ type, payload: {} });
    }
    assert.deepEqual(zapis.toasty, [
      ['Faktura', 'info'],
      ['Nowe powiadomienie', 'info'],
    ]);
    assert.equal(zapis.odswiezeniaStanu, 5);
    s.kanal.obsluz({ type: 'chat.end', payload: { conversationId: 'x', reason: 'complete' } });
    assert.equal(zapis.odswiezeniaRozmow, 1);
  });

  test('błąd słuchacza pomija resztę tego zdarzenia, nie następne', () => {
    const { s } = nowySterownik();
    /** @type {string[]} */
    const slad = [];
    s.nasluchuj((z) => {
      slad.push(`a:${z.seq}`);
      if (z.seq === 1) throw new Error('widok');
    });
    s.nasluchuj((z) => slad.push(`b:${z.seq}`));
    assert.throws(() => s.kanal.obsluz({ type: 'x', seq: 1, payload: {} }), /widok/);
    s.kanal.obsluz({ type: 'x', seq: 2, payload: {} });
    assert.deepEqual(slad, ['a:1', 'a:2', 'b:2']);
    assert.equal(s.kanal.ostatniSeq, 2);
  });
});

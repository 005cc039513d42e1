// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno } from './pomoc/okno-testowe.js';
import { sprawdzPolecenie } from './pomoc/manifest-polecen.js';
import { czekajNa, splucz } from './pomoc/rdzen-testowy.js';
import { uruchomPulpit, trescOdpowiedzi } from '../rdzen/pulpit.js';
import { ustawPrzesuniecieZegara, ustawMost, naglowkiPodpisu } from '../rdzen/podpis.js';

const ADRES = 'http://127.0.0.1:8799';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
  // No real socket: the channel falls back to the event stream.
  /** @type {any} */ (o.okno).WebSocket = class {
    constructor() {
      throw new Error('bez WebSocket');
    }
  };
  ustawPrzesuniecieZegara(0);
});
afterEach(() => {
  o.zamknij();
  ustawMost();
});

/**
 * A shell bridge that records every call in one list, in order.
 * @param {object} [opcje]
 * @param {number} [opcje.przodRdzenia] seconds the core's clock is ahead
 * @param {(url: string, o: any) => Promise<Response>} [opcje.http] answers of the HTTP facility
 * @param {any} [opcje.konfiguracja] result of `konfiguracja`, or an Error to fail with
 */
function mostTestowy({ przodRdzenia = 0, http, konfiguracja } = {}) {
  /** @type {any[][]} */
  const zapisy = [];
  /** @type {Record<string, (l: any) => void>} */
  const sluchacze = {};
  const domyslnyHttp = async () =>
    new Response('{"status":"ok","version":"1.2.3"}', {
      headers: { Date: new Date(Date.now() + przodRdzenia * 1000).toUTCString() },
    });
  const most = {
    zapisy,
    sluchacze,
    /** Log lines written so far. */
    wiersze: () => zapisy.filter((z) => z[0] === 'zapisz_w_dzienniku').map((z) => z[1].wiersz),
    /** @param {string} k */
    ile: (k) => zapisy.filter((z) => z[0] === k).length,
    /** @param {string} komenda @param {any} [argumenty] */
    async wywolaj(komenda, argumenty) {
      sprawdzPolecenie(komenda);
      zapisy.push([komenda, argumenty]);
      switch (komenda) {
        case 'konfiguracja':
          if (konfiguracja instanceof Error) throw konfiguracja;
          return konfiguracja ?? { coreUrl: ADRES, wersja: '0.1.3', ochronaKlucza: 'usluga-sekretow' };
        case 'tozsamosc_wczytaj':
          return null;
        default:
          return null;
      }
    },
    /** @param {string} nazwa @param {(l: any) => void} f */
    nasluchuj(nazwa, f) {
      sluchacze[nazwa] = f;
      return () => {
        if (sluchacze[nazwa] === f) delete sluchacze[nazwa];
      };
    },
    /** @param {string} url @param {any} opcje */
    pobierzPrzezPowloke(url, opcje) {
      zapisy.push(['http', url]);
      return (http ?? domyslnyHttp)(url, opcje);
    },
    minimalizuj: () => zapisy.push(['minimalizuj']),
    przelaczMaksymalizacje: () => zapisy.push(['maksymalizuj']),
    zamknij: () => zapisy.push(['zamknij']),
    /** @param {number} p */
    zacznijPrzeciaganie: (p) => zapisy.push(['przeciagnij', p]),
  };
  return most;
}

test('start-up runs in its order and aligns the clock with the core', async () => {
  const przypadki = [
    { przod: 7, sekundy: 7, wiersz: 'zegar: przesunięcie wobec rdzenia 7 s' },
    { przod: 4, sekundy: 0, wiersz: null },
  ];
  for (const p of przypadki) {
    o.zamknij();
    o = noweOkno();
    o.okno.localStorage.setItem('axo-motyw', 'light');
    const most = mostTestowy({ przodRdzenia: p.przod });
    const s = await uruchomPulpit({ okno: o.okno, most });
    assert.ok(s, 'started');
    const kolejnosc = most.zapisy
      .map((z) => (z[0] === 'zapisz_w_dzienniku' ? z[1].wiersz.split(' ')[0] : z[0]))
      .filter((n) => n !== 'zegar:');
    // The identity is read from the secret store once, ahead; the controller starts while the
    // clock is being aligned.
    assert.deepEqual(kolejnosc, ['tozsamosc_wczytaj', 'konfiguracja', 'http', 'interfejs:', 'ustaw_przesuniecie_zegara']);
    assert.equal(most.zapisy[2][1], `${ADRES}/api/zdrowie`);
    assert.deepEqual(most.zapisy[4][1], { sekundy: p.sekundy });
    assert.deepEqual(
      most.wiersze(),
      [`interfejs: start (rdzeń ${ADRES}, klucz: usluga-sekretow)`, ...(p.wiersz ? [p.wiersz] : [])],
    );
    const html = o.doc.documentElement;
    assert.equal(html.getAttribute('data-platforma'), 'windows');
    assert.equal(html.getAttribute('data-theme'), 'light', 'preferences applied');
    assert.ok(o.okno.customElements.get('axo-ikona'), 'icon element defined');
    assert.ok(o.korzen.querySelector('#formularz-parowania'), 'the controller started: pairing');
  }
});

test('the screen is shown while the clock is aligned; every signature waits for the alignment', async () => {
  // The core answers the health request 7 s ahead, or never (then its 5 s limit ends the wait).
  for (const przypadek of [{ przod: 7, odpowiada: true }, { przod: 0, odpowiada: false }]) {
    o.zamknij();
    o = noweOkno();
    ustawPrzesuniecieZegara(0);
    /** @type {[() => void, number][]} */
    const czasomierze = [];
    const setTimeoutOkna = o.okno.setTimeout;
    /** @type {any} */ (o.okno).setTimeout = (/** @type {() => void} */ f, /** @type {number} */ ms) => {
      if (ms === 5000) return czasomierze.push([f, ms]);
      return setTimeoutOkna(f, ms);
    };
    /** @type {(odp: Response) => void} */
    let odpowiedz = () => {};
    const most = mostTestowy({ http: () => new Promise((r) => (odpowiedz = r)) });
    /** @type {string[]} */
    const podpisane = [];
    ustawMost(async (komenda, argumenty) => {
      podpisane.push(String(argumenty?.tekst));
      return 'cG9kcGlz';
    });
    const start = uruchomPulpit({ okno: o.okno, most });
    let wystartowal = false;
    void start.then(() => (wystartowal = true));
    await splucz();
    assert.ok(o.korzen.querySelector('#formularz-parowania'), 'the screen does not wait for the clock');
    let naglowki = null;
    void naglowkiPodpisu('GET', '/api/stan', '', 'urz-1').then((n) => (naglowki = n));
    await splucz();
    assert.equal(naglowki, null, 'no signature before the clock is aligned');
    assert.deepEqual(podpisane, []);
    assert.equal(wystartowal, false, 'start-up ends with the alignment');

    if (przypadek.odpowiada) {
      odpowiedz(new Response('{}', { headers: { Date: new Date(Date.now() + przypadek.przod * 1000).toUTCString() } }));
    } else {
      assert.equal(czasomierze.length, 1);
      czasomierze[0][0]();
    }
    assert.ok(await start, 'started');
    await czekajNa(() => naglowki !== null);
    const znacznik = Number(/** @type {any} */ (naglowki)['X-Axo-Timestamp']);
    const oczekiwany = Math.floor(Date.now() / 1000) + przypadek.przod;
    assert.ok(Math.abs(znacznik - oczekiwany) <= 1, `timestamp ${znacznik} carries the offset ${przypadek.przod}`);
    assert.equal(podpisane.length, 1);
    assert.equal(most.ile('ustaw_przesuniecie_zegara'), przypadek.odpowiada ? 1 : 0, 'a failed alignment keeps the offset');
    assert.equal(most.ile('tozsamosc_wczytaj'), 1, 'read once');
  }
});

test('a failed start-up says so in the window and in the log', async () => {
  const most = mostTestowy({ konfiguracja: new Error('Most powłoki jest niedostępny') });
  assert.equal(await uruchomPulpit({ okno: o.okno, most }), null);
  assert.equal(o.korzen.textContent, 'Nie udało się uruchomić Kelvra Axo: Most powłoki jest niedostępny');
  assert.deepEqual(most.wiersze(), ['interfejs: błąd startu Most powłoki jest niedostępny']);

  o.korzen.remove();
  const bezKorzenia = mostTestowy();
  assert.equal(await uruchomPulpit({ okno: o.okno, most: bezKorzenia }), null);
  assert.deepEqual(bezKorzenia.wiersze(), ['interfejs: błąd startu Brak elementu #aplikacja']);
  assert.equal(bezKorzenia.ile('konfiguracja'), 0);
});

test('each title bar gets one set of window controls, on the pairing screen and again on the frame', async () => {
  const most = mostTestowy();
  const s = /** @type {any} */ (await uruchomPulpit({ okno: o.okno, most }));
  const grupy = () => [...o.korzen.querySelectorAll('.app-belka .okno-sterowanie')];
  await czekajNa(() => grupy().length === 1);
  const grupa = grupy()[0];
  assert.deepEqual([grupa.getAttribute('role'), grupa.getAttribute('aria-label')], ['group', 'Sterowanie oknem']);
  assert.deepEqual(
    [...grupa.querySelectorAll('button')].map((b) => [b.className, b.getAttribute('aria-label'), b.title]),
    [
      ['okno-sterowanie__przycisk okno-sterowanie__przycisk--minimalizuj', 'Minimalizuj', 'Minimalizuj'],
      ['okno-sterowanie__przycisk okno-sterowanie__przycisk--maksymalizuj', 'Maksymalizuj', 'Maksymalizuj'],
      ['okno-sterowanie__przycisk okno-sterowanie__przycisk--zamknij', 'Zamknij do zasobnika', 'Zamknij do zasobnika'],
    ],
  );
  for (const b of grupa.querySelectorAll('button')) /** @type {HTMLElement} */ (b).click();
  const belka = /** @type {HTMLElement} */ (o.korzen.querySelector('.app-belka'));
  belka.dispatchEvent(new o.okno.MouseEvent('mousedown', { button: 0, detail: 1, bubbles: true }));
  assert.deepEqual(most.zapisy.slice(-4).map((z) => z[0]), ['minimalizuj', 'maksymalizuj', 'zamknij', 'przeciagnij']);
  assert.equal(belka.getAttribute('data-okno'), '1');

  s.zalogujZ({ deviceId: 'dev-1', klucze: { prywatny: {} }, kluczPubliczny: 'P', utworzono: '' });
  await czekajNa(() => grupy().length === 1 && o.korzen.querySelector('#belka-stan') !== null);
  await splucz();
  assert.equal(grupy().length, 1, 'exactly one set on the frame');
  s.zatrzymajPolaczenie();
});

test('page requests for /api/ and /releases/ go to the core through the shell; failures are logged', async () => {
  const most = mostTestowy({
    http: async (url, opcje) => {
      if (url.endsWith('/api/zdrowie')) return new Response('{}');
      if (opcje?.signal?.aborted) throw new Error('przerwane');
      if (url.includes('/api/zepsute')) throw new Error('Brak połączenia z rdzeniem: x'.padEnd(300, 'y'));
      return new Response('{"wersja":"9"}');
    },
  });
  await uruchomPulpit({ okno: o.okno, most });
  const odp = await o.okno.fetch('/releases/latest.json');
  assert.deepEqual(await odp.json(), { wersja: '9' });
  assert.ok(most.zapisy.some((z) => z[0] === 'http' && z[1] === `${ADRES}/releases/latest.json`));
  await assert.rejects(o.okno.fetch('/api/zepsute'));
  const przerwij = new AbortController();
  przerwij.abort();
  await assert.rejects(o.okno.fetch('/api/inne', { signal: przerwij.signal }));
  const http = most.wiersze().filter((w) => w.startsWith('http: '));
  assert.equal(http.length, 1, 'a cancelled request is not logged');
  assert.equal(http[0].length, 'http: '.length + 160);
});

test('events: log lines, the finished-answer notification by focus, core notifications', async () => {
  const most = mostTestowy();
  const s = /** @type {any} */ (await uruchomPulpit({ okno: o.okno, most }));
  let fokus = true;
  o.doc.hasFocus = () => fokus;
  const powiadomienia = () => most.zapisy.filter((z) => z[0] === 'powiadom').map((z) => z[1]);
  s.stan.rozmowa = {
    rozmowaId: 'r1',
    dymki: [{ id: 'a', rola: 'assistant', tekst: ' Gotowe:\n\n  lista\tzakupów ', stan: 'complete', czas: '' }],
  };

  s.kanal.obsluz({ type: 'stream.ready', payload: {} });
  s.kanal.obsluz({ type: 'chat.end', payload: { conversationId: 'x', reason: 'complete' } });
  assert.deepEqual(powiadomienia(), [], 'focused: no notification');
  fokus = false;
  s.kanal.obsluz({ type: 'chat.end', payload: { conversationId: 'x' } });
  s.kanal.obsluz({ type: 'notify.created', payload: { text: 'Nowa poczta' } });
  s.kanal.obsluz({ type: 'notify.created', payload: { title: 'Decyzja', body: 'Treść', text: 'inne' } });
  await splucz();
  assert.deepEqual(powiadomienia(), [
    { tytul: 'Kelvra Axo — odpowiedź gotowa', tresc: 'Gotowe: lista zakupów' },
    { tytul: 'Kelvra Axo', tresc: 'Nowa poczta' },
    { tytul: 'Decyzja', tresc: 'Treść' },
  ]);
  assert.deepEqual(most.wiersze().slice(-3), ['strumień zdarzeń: gotowy', 'odpowiedź: koniec (complete)', 'odpowiedź: koniec ()']);
  assert.equal(trescOdpowiedzi({ dymki: [{ rola: 'assistant', tekst: ' \n\t ' }] }), 'Asystent odpowiedział.');
  assert.equal(trescOdpowiedzi({ dymki: [{ rola: 'assistant', tekst: 'x'.repeat(300) }] }).length, 200);

  o.okno.dispatchEvent(new o.okno.ErrorEvent('error', { message: 'zepsute' }));
  assert.equal(most.wiersze().at(-1), 'błąd JS: zepsute');
});

test('the shell\'s navigation requests act only while logged in', async () => {
  const most = mostTestowy();
  const s = /** @type {any} */ (await uruchomPulpit({ okno: o.okno, most }));
  const nawigacja = most.sluchacze.nawigacja;
  nawigacja('nowa-rozmowa');
  nawigacja('ustawienia');
  assert.ok(o.korzen.querySelector('#formularz-parowania'), 'the pairing screen stays');
  assert.equal(o.okno.location.hash, '');

  s.zalogujZ({ deviceId: 'dev-1', klucze: { prywatny: {} }, kluczPubliczny: 'P', utworzono: '' });
  s.stan.rozmowa = { rozmowaId: 'r5', dymki: [] };
  nawigacja('ustawienia');
  assert.equal(o.okno.location.hash, '#/ustawienia');
  nawigacja('nowa-rozmowa');
  assert.equal(o.okno.location.hash, '#/rozmowa');
  assert.equal(s.rozmowa.rozmowaId, null);
  nawigacja('cos-innego');
  assert.equal(o.okno.location.hash, '#/rozmowa');
  s.zatrzymajPolaczenie();
});

test('ending the layer releases its clock timer, listeners and title-bar watching', async () => {
  const most = mostTestowy();
  const koniec = new o.okno.AbortController();
  const s = /** @type {any} */ (await uruchomPulpit({ okno: o.okno, most, sygnal: koniec.signal }));
  await czekajNa(() => 'nawigacja' in most.sluchacze);
  const zegary = [];
  const wyczysc = o.okno.clearInterval.bind(o.okno);
  o.okno.clearInterval = (/** @type {any} */ id) => {
    zegary.push(id);
    wyczysc(id);
  };
  koniec.abort();
  assert.equal(zegary.length, 1, 'the clock synchronisation timer is cleared');
  assert.equal('nawigacja' in most.sluchacze, false, 'the navigation listener is gone');
  const wiersze = most.wiersze().length;
  o.okno.dispatchEvent(new o.okno.ErrorEvent('error', { message: 'po końcu' }));
  s.kanal.obsluz({ type: 'stream.ready', payload: {} });
  assert.equal(most.wiersze().length, wiersze, 'no log lines after the end');
  s.zalogujZ({ deviceId: 'dev-1', klucze: { prywatny: {} }, kluczPubliczny: 'P', utworzono: '' });
  await splucz();
  assert.equal(o.korzen.querySelectorAll('.okno-sterowanie').length, 0, 'new title bars are not watched');
  s.zatrzymajPolaczenie();
});

// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, odroczone } from './pomoc/okno-testowe.js';
import { nowyZegar, splucz, czekajNa } from './pomoc/rdzen-testowy.js';
import { PamiecTestowa } from './pomoc/sterownik-testowy.js';
import { CZEKANIE_NA_STRUMIEN_MS, SterownikAplikacji } from '../rdzen/sterownik.js';
import { MODULY, przetworzFragment } from '../rdzen/moduly.js';
import { BladRdzenia } from '../rdzen/klient.js';
import { przyjmijFragment } from '../rdzen/rozmowa.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/** @param {unknown} t */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');

/**
 * A core client whose every request waits until the test answers it.
 * Answers given in `odpowiedzi` (by operation name) are returned at once.
 * @param {Record<string, any>} [odpowiedzi]
 */
function klientTestowy(odpowiedzi = {}) {
  /** @type {{ nazwa: string, argumenty: any[], rozwiaz: (v?: any) => void, odrzuc: (b?: any) => void }[]} */
  const oczekujace = [];
  /** @type {any[][]} */
  const wywolania = [];
  /** @param {string} nazwa */
  const operacja =
    (nazwa) =>
    (/** @type {any[]} */ ...argumenty) => {
      wywolania.push([nazwa, ...argumenty]);
      if (nazwa in odpowiedzi) {
        const o = odpowiedzi[nazwa];
        return typeof o === 'function' ? o(...argumenty) : Promise.resolve(o);
      }
      const d = odroczone();
      oczekujace.push({ nazwa, argumenty, rozwiaz: d.rozwiaz, odrzuc: d.odrzuc });
      return d.obietnica;
    };
  const klient = {
    wywolania,
    oczekujace,
    /** @type {any} */
    tozsamosc: null,
    /** @param {any} t */
    ustawTozsamosc(t) {
      klient.tozsamosc = t;
    },
    stan: operacja('stan'),
    decyzje: operacja('decyzje'),
    rozmowy: operacja('rozmowy'),
    zdrowie: operacja('zdrowie'),
    zlecenia: operacja('zlecenia'),
    historia: operacja('historia'),
    kontekst: operacja('kontekst'),
    koszt: operacja('koszt'),
    autonomia: operacja('autonomia'),
    urzadzenia: operacja('urzadzenia'),
    dostepy: operacja('dostepy'),
    // The event stream stays open until the attempt is cancelled.
    /** @param {any} _seq @param {any} _zd @param {AbortSignal} sygnal @param {() => void} naOtwarcie */
    strumien(_seq, _zd, sygnal, naOtwarcie) {
      naOtwarcie?.();
      return new Promise((r) => sygnal.addEventListener('abort', () => r(undefined)));
    },
    /** Answers every waiting request of that operation. */
    odpowiedz(/** @type {string} */ nazwa, /** @type {any} */ wartosc) {
      for (const z of oczekujace.filter((x) => x.nazwa === nazwa)) {
        oczekujace.splice(oczekujace.indexOf(z), 1);
        z.rozwiaz(wartosc);
      }
    },
  };
  return klient;
}

const TOZSAMOSC = /** @type {any} */ ({ deviceId: 'dev-1', nazwa: 'Komputer', poziom: 'full', kluczPubliczny: 'AAAA', klucze: { prywatny: {} } });

/**
 * A logged-in controller on the page of `o`.
 * @param {object} [opcje]
 * @param {Record<string, any>} [opcje.odpowiedzi]
 * @param {string} [opcje.hash]
 */
async function zalogowany({ odpowiedzi = {}, hash = '#/rozmowa' } = {}) {
  o.okno.location.hash = hash;
  const klient = klientTestowy(odpowiedzi);
  const magazyn = { wczytaj: async () => TOZSAMOSC, zapisz: async () => {}, usun: async () => {} };
  const zegar = nowyZegar();
  const s = new SterownikAplikacji(
    /** @type {any} */ (klient),
    /** @type {any} */ (magazyn),
    () => {
      throw new Error('bez WebSocket');
    },
    { zegar, magazynLokalny: /** @type {any} */ (new PamiecTestowa()) },
  );
  await s.start(o.korzen);
  // The fake stream opens but never sends its readiness: the frame comes after the wait.
  await zegar.przesun(CZEKANIE_NA_STRUMIEN_MS);
  await splucz();
  return { s, klient, zegar };
}

test('the URL fragment gives the module and the sub-path; the query is cut', () => {
  const przypadki = [
    ['#/ustawienia/dostepy', 'ustawienia', 'dostepy'],
    ['#ustawienia', 'ustawienia', ''],
    ['#/nieznany', 'rozmowa', ''],
    ['#/pamiec/a/b?x=1/2', 'pamiec', 'a/b'],
    ['#/historia?od=5', 'historia', ''],
    ['', 'rozmowa', ''],
    ['#/', 'rozmowa', ''],
  ];
  for (const [fragment, ekran, podsciezka] of przypadki) {
    assert.deepEqual(przetworzFragment(fragment), { ekran, podsciezka }, fragment);
  }
});

test('the frame has its structure, names and identifiers', async () => {
  const { s } = await zalogowany();
  const k = o.korzen;
  const okno = /** @type {HTMLElement} */ (k.firstElementChild);
  assert.ok(okno.classList.contains('app-okno'));
  const czesci = [...okno.children].map((e) => `${e.tagName.toLowerCase()}.${[...e.classList].join('.')}`);
  assert.deepEqual(czesci, [
    'header.axo-okno__belka.app-belka',
    'div.app-cialo',
    'nav.axo-nawigacja-dol.app-dol',
    'div.app-toasty',
  ]);
  const belka = /** @type {HTMLElement} */ (k.querySelector('header.app-belka'));
  const logo = /** @type {HTMLImageElement} */ (belka.querySelector('img'));
  assert.deepEqual([logo.getAttribute('src'), logo.width, logo.height, logo.alt], ['/logo/axo-sygnet.svg', 22, 22, '']);
  assert.match(belka.textContent ?? '', /Kelvra Axo/);
  assert.ok(belka.querySelector('span#belka-stan'));
  const motyw = /** @type {HTMLElement} */ (belka.querySelector('.app-belka__koniec button'));
  assert.equal(motyw.getAttribute('aria-label'), 'Przełącz motyw jasny lub ciemny');
  assert.equal(motyw.title, 'Zmień motyw');
  motyw.click();
  assert.equal(o.doc.documentElement.dataset.theme, 'light');

  const boczny = /** @type {HTMLElement} */ (k.querySelector('nav.axo-boczny.app-boczny'));
  assert.equal(boczny.getAttribute('aria-label'), 'Moduły');
  const glowne = [...boczny.querySelectorAll('.app-boczny__moduly a')].map((a) => [a.getAttribute('href'), /** @type {HTMLElement} */ (a).dataset.ekran]);
  assert.deepEqual(glowne, MODULY.filter((m) => m.grupa === 'glowne').map((m) => [`#/${m.ekran}`, m.ekran]));
  assert.deepEqual([...boczny.querySelectorAll('.app-boczny__dol a')].map((a) => a.getAttribute('href')), ['#/aplikacje', '#/ustawienia']);
  assert.ok(boczny.querySelector('#ostatnie-rozmowy'));
  assert.equal(k.querySelector('main.app-glowny#ekran-korzen')?.tagName, 'MAIN');
  const panel = /** @type {HTMLElement} */ (k.querySelector('aside.app-panel#panel-teraz'));
  assert.equal(panel.getAttribute('aria-label'), 'Teraz');
  const dol = /** @type {HTMLElement} */ (k.querySelector('nav.app-dol'));
  assert.equal(dol.getAttribute('aria-label'), 'Nawigacja główna');
  assert.deepEqual([...dol.querySelectorAll('a')].map((a) => a.getAttribute('href')), ['#/rozmowa', '#/kontekst', '#/decyzje', '#/wiecej']);
  assert.equal(k.querySelector('#toasty')?.getAttribute('aria-live'), 'polite');

  // Connection indicator for each state and transport.
  const stan = /** @type {HTMLElement} */ (k.querySelector('#belka-stan'));
  assert.match(stan.textContent ?? '', /Łączenie…/);
  s.kanal.ustawTransport('ws');
  s.kanal.ustawPolaczenie('ok');
  assert.deepEqual([stan.textContent, stan.dataset.transport, bezTwardych(stan.title)], ['Połączono', 'ws', 'Połączenie z serwerem: WebSocket']);
  assert.ok(stan.querySelector('.axo-plakietka--ok'));
  s.kanal.ustawPolaczenie('offline');
  assert.deepEqual([stan.textContent, stan.dataset.transport, bezTwardych(stan.title)], ['Rozłączono', '', 'Brak połączenia z serwerem']);
  s.kanal.ustawTransport('sse');
  assert.equal(bezTwardych(stan.title), 'Połączenie z serwerem: SSE (tryb zapasowy)');
});

test('counters and the recent conversations list follow the state refresh', async () => {
  const { s, klient } = await zalogowany();
  const rozmowy = Array.from({ length: 7 }, (_, i) => ({ conversationId: `r${i}`, title: i === 1 ? '' : `Tytuł ${i}`, updatedAt: '' }));
  const przypadki = [
    { oczekujace: 3, lista: rozmowy, licznik: '3', linki: 5 },
    { oczekujace: 0, lista: [], licznik: null, linki: 0 },
  ];
  for (const p of przypadki) {
    s.pobieranieStanu = false;
    const odswiezenie = s.odswiezStan();
    klient.odpowiedz('stan', { pendingDecisions: p.oczekujace, conversations: 7, activeAgents: 0 });
    await splucz();
    klient.odpowiedz('decyzje', { items: [{ id: 'd1', title: 'Pierwsza' }] });
    await odswiezenie;
    klient.odpowiedz('rozmowy', { items: p.lista });
    await splucz();
    const liczniki = [...o.korzen.querySelectorAll('[data-licznik="decyzje"]')].map((e) => (/** @type {HTMLElement} */ (e).hidden ? null : e.textContent));
    assert.deepEqual(liczniki, [p.licznik, p.licznik]);
    const lista = /** @type {HTMLElement} */ (o.korzen.querySelector('#ostatnie-rozmowy'));
    const linki = [...lista.querySelectorAll('[data-rozmowa]')];
    assert.equal(linki.length, p.linki);
    if (p.linki) {
      assert.equal(linki[1].textContent, 'Rozmowa bez tytułu');
      assert.equal(lista.lastElementChild?.textContent, 'Wszystkie rozmowy');
      assert.equal(lista.lastElementChild?.getAttribute('href'), '#/historia');
      assert.deepEqual(s.pierwszaDecyzja, { id: 'd1', title: 'Pierwsza' });
    } else {
      assert.equal(bezTwardych(lista.textContent), 'Brak rozmów');
      assert.equal(s.pierwszaDecyzja, null);
    }
  }
  const boczny = o.korzen.querySelector('.app-boczny [data-licznik="decyzje"]');
  s.stan.migawka = { pendingDecisions: 2 };
  s.rama.rysujLicznikiIRozmowy();
  assert.ok(boczny?.classList.contains('axo-plakietka--bez-kropki'));
  assert.ok(o.korzen.querySelector('.app-dol [data-licznik="decyzje"]')?.classList.contains('axo-licznik'));
  // A new list notifies the screens only when the open conversation's own entry changed.
  let zmiany = 0;
  s.naZmianie(() => zmiany++);
  s.stan.rozmowa = { ...s.rozmowa, rozmowaId: 'r0' };
  for (const [lista, oczekiwane] of [
    [[{ conversationId: 'r5', title: 'inna', updatedAt: '' }], 0],
    [[{ conversationId: 'r0', title: 'Nowy tytuł', updatedAt: '' }], 1],
    [[{ conversationId: 'r0', title: 'Nowy tytuł', updatedAt: '' }, { conversationId: 'r5' }], 1],
  ]) {
    const odswiezenie = s.odswiezRozmowy();
    klient.odpowiedz('rozmowy', { items: lista });
    await odswiezenie;
    assert.equal(zmiany, oczekiwane);
  }
  assert.deepEqual(
    klient.wywolania.filter((w) => w[0] === 'rozmowy').map((w) => w[1]),
    [6, 6, 6, 6, 6, 6],
    'the recent list asks for 6',
  );
});

test('a state refresh asked for while one runs is dropped; another runs every 30 s', async () => {
  const { s, klient, zegar } = await zalogowany();
  const ile = () => klient.wywolania.filter((w) => w[0] === 'stan').length;
  assert.equal(ile(), 1, 'login refreshes once');
  await s.odswiezStan();
  assert.equal(ile(), 1, 'dropped while the first runs');
  klient.odpowiedz('stan', { pendingDecisions: 0 });
  await splucz();
  assert.equal(s.pobieranieStanu, false);
  await zegar.przesun(30_000);
  assert.equal(ile(), 2);
  klient.odpowiedz('stan', Promise.reject(new BladRdzenia('E_OFFLINE', undefined, 0)));
  await splucz();
  assert.equal(s.polaczenie, 'offline');
  assert.equal(s.pobieranieStanu, false);
});

test('routing marks the navigation, shows the Now panel only beside the conversation and sets the title', async () => {
  const { s } = await zalogowany();
  s.stan.ostatnieRozmowy = [{ conversationId: 'r1', title: 'Jedna', updatedAt: '' }];
  s.rama.rysujLicznikiIRozmowy();
  const przypadki = [
    ['#/pamiec', 'Pamięć · Kelvra Axo', ['pamiec'], true],
    ['#/historia', 'Historia rozmów · Kelvra Axo', ['rozmowa', 'historia', 'rozmowa'], true],
    ['#/rozmowa', 'Rozmowa · Kelvra Axo', ['rozmowa', 'rozmowa'], false],
  ];
  for (const [hash, tytul, oznaczone, panelUkryty] of przypadki) {
    o.okno.location.hash = /** @type {string} */ (hash);
    await czekajNa(() => o.doc.title === tytul);
    const biezace = [...o.korzen.querySelectorAll('[aria-current="page"]')].map((e) => /** @type {HTMLElement} */ (e).dataset.ekran);
    assert.deepEqual(biezace, oznaczone, /** @type {string} */ (hash));
    assert.equal(/** @type {HTMLElement} */ (o.korzen.querySelector('#panel-teraz')).hidden, panelUkryty);
  }
  assert.ok(o.korzen.querySelector('#panel-teraz .axo-teraz'));

  // The module already shown is mounted again; a query change alone is not.
  const slot = o.korzen.querySelector('#ekran-korzen');
  s.idz('rozmowa', '');
  const nowy = o.korzen.querySelector('#ekran-korzen');
  assert.notEqual(nowy, slot);
  o.okno.location.hash = '#/rozmowa?x=1';
  s.rama.pokazEkran();
  assert.equal(o.korzen.querySelector('#ekran-korzen'), nowy);

  // A new sub-path of the module shown is told to its screen, which stays mounted.
  o.okno.location.hash = '#/pamiec';
  await czekajNa(() => s.rama.ekranBiezacy === 'pamiec');
  const ekranPamieci = s.rama.ekranZamontowany;
  /** @type {string[]} */
  const podsciezki = [];
  ekranPamieci?.naPodsciezce((p) => podsciezki.push(p));
  for (const hash of ['#/pamiec/w1', '#/pamiec/w2?x=1', '#/pamiec/w2']) {
    o.okno.location.hash = hash;
    s.rama.pokazEkran();
  }
  assert.equal(s.rama.ekranZamontowany, ekranPamieci);
  assert.deepEqual(podsciezki, ['w1', 'w2']);
  assert.equal(ekranPamieci?.podsciezka, 'w2');
});

test('a screen that is unmounted changes nothing when its events, timers and answers come late', async () => {
  // One row per screen: the route, and what the test answers after leaving it.
  const ekrany = MODULY.map((m) => m.ekran);
  for (const ekran of ekrany) {
    o.zamknij();
    o = noweOkno();
    const { s, klient, zegar } = await zalogowany({ hash: `#/${ekran}` });
    await czekajNa(() => s.rama.ekranBiezacy === ekran);
    const stary = /** @type {HTMLElement} */ (o.korzen.querySelector('#ekran-korzen'));
    const panel = /** @type {HTMLElement} */ (o.korzen.querySelector('#panel-teraz'));

    // Left for a screen that subscribes to no core event (history, memory).
    const cel = ekran === 'historia' ? 'pamiec' : 'historia';
    const zadaniaStarego = klient.oczekujace.length;
    s.idz(cel, '');
    await czekajNa(() => s.rama.ekranBiezacy === cel);
    const nowy = o.korzen.querySelector('#ekran-korzen');
    assert.notEqual(nowy, stary, `${ekran}: a fresh slot`);
    const zrzut = stary.innerHTML;
    const zrzutPanelu = panel.innerHTML;
    // Only the frame's own change listener is left.
    assert.deepEqual([s.ileSubskrypcji.sluchacze, s.ileSubskrypcji.zmiany], [0, 1], `${ekran}: listeners removed`);
    // Every request the screen still waited for was cancelled with it.
    const sygnaly = klient.oczekujace.slice(0, zadaniaStarego).map((z) => z.argumenty.at(-1)?.signal).filter(Boolean);
    assert.ok(sygnaly.every((sygnal) => sygnal.aborted), `${ekran}: its requests aborted`);

    s.stan.rozmowa = przyjmijFragment({ ...s.rozmowa, rozmowaId: 'r1' }, { conversationId: 'r1', index: 0, text: 'późno' }, '12:00');
    for (const type of ['chat.chunk', 'chat.end', 'agents.state', 'decisions.pending', 'stream.ready']) {
      s.kanal.obsluz({ type, payload: { conversationId: 'r1' }, timestamp: '' });
    }
    s.powiadomUi();
    s.kanal.ustawPolaczenie('offline');
    s.stan.powiadom();
    o.klatka();
    for (const z of klient.oczekujace.splice(0)) {
      z.rozwiaz({ items: [{ id: 'z1', conversationId: 'r1', title: 'późna', state: 'running' }], pendingDecisions: 4 });
    }
    await zegar.przesun(31_000);
    o.klatka();
    assert.equal(stary.innerHTML, zrzut, `${ekran}: the old slot did not change`);
    if (ekran === 'rozmowa') assert.equal(panel.innerHTML, zrzutPanelu, 'the unmounted panel did not change');
    s.zatrzymajPolaczenie();
  }
});

test('a first login builds its frame once the stream answers, at the latest after the wait', async () => {
  // An unanswered stream, a ready one (the frame shows the connection at once) and a login
  // stopped while it waits (no frame comes later).
  for (const przypadek of ['bez odpowiedzi', 'gotowy', 'zatrzymany']) {
    const klient = klientTestowy();
    /** @type {(z: any) => void} */
    let wyslij = () => {};
    klient.strumien = (/** @type {any} */ _seq, /** @type {any} */ zd, /** @type {AbortSignal} */ sygnal, /** @type {() => void} */ naOtwarcie) => {
      wyslij = zd;
      naOtwarcie();
      return new Promise((r) => sygnal.addEventListener('abort', () => r(undefined)));
    };
    const zegar = nowyZegar();
    const magazyn = { wczytaj: async () => TOZSAMOSC, zapisz: async () => {}, usun: async () => {} };
    const s = new SterownikAplikacji(
      /** @type {any} */ (klient),
      /** @type {any} */ (magazyn),
      () => {
        throw new Error('bez WebSocket');
      },
      { zegar, magazynLokalny: /** @type {any} */ (new PamiecTestowa()) },
    );
    o.korzen.textContent = '';
    await s.start(o.korzen);
    await splucz();
    const rama = () => o.korzen.querySelector('.app-okno');
    assert.equal(rama(), null, `${przypadek}: no frame while the stream has not answered`);
    if (przypadek === 'gotowy') {
      await zegar.przesun(40);
      wyslij({ type: 'stream.ready', payload: {} });
      assert.ok(rama(), 'ready: the frame at once');
      assert.equal(o.korzen.querySelector('#belka-stan')?.textContent, 'Połączono');
    } else {
      if (przypadek === 'zatrzymany') s.zatrzymajPolaczenie();
      await zegar.przesun(CZEKANIE_NA_STRUMIEN_MS - 1);
      assert.equal(rama(), null, `${przypadek}: not before the wait ends`);
      await zegar.przesun(1);
      assert.equal(!!rama(), przypadek === 'bez odpowiedzi', `${przypadek}: after the wait`);
    }
    s.zatrzymajPolaczenie();
  }
});

test('the frame subscribes to the state once: pairing and logins again leave one subscription of its own, still drawing', async () => {
  const { s, zegar } = await zalogowany();
  const zalogowanyStan = s.ileSubskrypcji;
  s.pokazParowanie();
  assert.deepEqual(s.ileSubskrypcji, { sluchacze: 0, zmiany: 1, obserwatorzy: 0 }, 'pairing: the frame\'s subscription only');
  for (let i = 0; i < 3; i++) {
    s.zalogujZ(TOZSAMOSC);
    await zegar.przesun(CZEKANIE_NA_STRUMIEN_MS);
    await splucz();
    assert.deepEqual(s.ileSubskrypcji, zalogowanyStan, `login ${i + 2}`);
  }
  s.kanal.ustawPolaczenie('offline');
  assert.equal(o.korzen.querySelector('#belka-stan')?.textContent, 'Rozłączono');
  s.zatrzymajPolaczenie();
});

test('toasts: "blad" is an alert, others a status, each removed after 6 s', async () => {
  const { s, zegar } = await zalogowany();
  s.toast('<b>Zapisano</b>');
  s.toast('Nie wyszło', 'blad');
  const toasty = [...o.korzen.querySelectorAll('#toasty .axo-toast')];
  assert.deepEqual(toasty.map((t) => [t.getAttribute('role'), t.textContent, t.classList.contains('app-toast--blad')]), [
    ['status', '<b>Zapisano</b>', false],
    ['alert', 'Nie wyszło', true],
  ]);
  assert.ok(toasty[1].querySelector('axo-ikona[nazwa="uwaga"]'));
  await zegar.przesun(5_999);
  assert.equal(o.korzen.querySelectorAll('#toasty .axo-toast').length, 2);
  await zegar.przesun(1);
  assert.equal(o.korzen.querySelectorAll('#toasty .axo-toast').length, 0);
});

test('opening a recent conversation that fails shows the error toast and stays', async () => {
  const { s, klient } = await zalogowany({
    odpowiedzi: { historia: () => Promise.reject(new BladRdzenia('E_NOT_FOUND', 'brak', 404)) },
  });
  s.stan.ostatnieRozmowy = [{ conversationId: 'r9', title: 'Stara', updatedAt: '' }];
  s.rama.rysujLicznikiIRozmowy();
  /** @type {HTMLElement} */ (o.korzen.querySelector('[data-rozmowa="r9"]')).click();
  await czekajNa(() => o.korzen.querySelectorAll('#toasty .axo-toast').length === 1);
  assert.equal(o.korzen.querySelector('#toasty [role="alert"]')?.textContent, 'Nie udało się otworzyć rozmowy.');
  assert.deepEqual(klient.wywolania.find((w) => w[0] === 'historia')?.slice(0, 4), ['historia', 'r9', 0, 200]);
  assert.equal(s.rama.ekranBiezacy, 'rozmowa');
});

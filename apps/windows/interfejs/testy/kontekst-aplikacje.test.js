// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, sterownikWidoku, odroczone, zamontujTestowo } from './pomoc/okno-testowe.js';
import { nowyZegar, splucz } from './pomoc/rdzen-testowy.js';
import { zamontujEkran } from '../widoki/ekran.js';
import { montujKontekst, etykietaWzgledna } from '../widoki/kontekst.js';
import { montujAplikacje, wpisyManifestu, opisWydania } from '../widoki/aplikacje.js';
import { montujWiecej } from '../widoki/wiecej.js';
import { BladRdzenia } from '../rdzen/klient.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/** @param {unknown} t */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');
const slot = () => {
  const el = o.doc.createElement('main');
  o.korzen.appendChild(el);
  return el;
};

test('an event is labelled by the whole minutes to its start, rounded', () => {
  const teraz = Date.parse('2026-12-15T10:00:00Z');
  for (const [minut, etykieta] of /** @type {[number, string][]} */ ([
    [-30, 'trwa'],
    [0.4, 'trwa'],
    [30, 'za 30 min'],
    [59.4, 'za 59 min'],
    [59.6, 'za 1 h'],
    [150, 'za 3 h'],
    [1439.4, 'za 24 h'],
    [1440, 'jutro'],
  ])) {
    assert.equal(bezTwardych(etykietaWzgledna(new Date(teraz + minut * 60_000).toISOString(), teraz)), etykieta, String(minut));
  }
});

const KONTEKST = {
  generatedAt: '2026-12-15T09:05:00',
  openDecisions: 2,
  pendingApprovals: 0,
  unread: { mail: 7, urgentMail: [{ from: 'Tomasz Wrona' }, {}] },
  calendar: {
    now: [{ start: '2026-12-15T09:00:00', allDay: false, summary: 'Spotkanie trwa' }],
    next24h: [{ start: '2026-12-15T11:00:00', allDay: true, summary: 'Urlop Ani' }],
  },
};

test('context: sentence, tiles, calendar, agents and urgent mail; a failure keeps the last state', async () => {
  const zegar = nowyZegar(Date.parse('2026-12-15T09:30:00'));
  let kontekst = () => Promise.resolve(/** @type {any} */ (KONTEKST));
  let wywolania = 0;
  const s = sterownikWidoku({
    wersjaRdzenia: '0.4.2',
    migawka: {},
    klient: {
      kontekst: () => (wywolania++, kontekst()),
      koszt: async (/** @type {number} */ dni) => (assert.equal(dni, 1), { costUsd: 1.5, calls: 12 }),
      zlecenia: async () => ({ items: [{ id: 'z1', title: 'Raport', role: 'kalendarz', state: 'running', costUsd: 0.25 }, { id: 'z2', state: 'completed' }] }),
    },
  });
  const el = slot();
  zamontujEkran(montujKontekst, /** @type {any} */ (s), el, '', zegar);
  assert.ok(el.querySelector('.axo-szkielet'));
  await splucz();
  assert.equal(
    bezTwardych(el.querySelector('.axo-kontekst__tekst')?.textContent),
    'Serwer działa (wersja 0.4.2). Pracuje jeden agent. Decyzje do podjęcia: 2. Pilne wiadomości: 2.',
  );
  assert.match(bezTwardych(el.querySelector('.axo-kontekst__stopka')?.textContent), /^Stan z 09:05 · odświeżanie co 30 s/);
  const kafle = [...el.querySelectorAll('.axo-kontekst__kafel')].map((k) => [
    k.querySelector('.axo-plakietka')?.className.replace(/axo-plakietka ?/, '').trim(),
    bezTwardych(k.querySelector('.axo-plakietka')?.textContent),
    bezTwardych(k.querySelector('.axo-kontekst__wartosc')?.textContent),
  ]);
  assert.deepEqual(kafle, [
    ['axo-plakietka--decyzja', 'Do podjęcia', '2'],
    ['axo-plakietka--ok', 'Brak', '0'],
    ['axo-plakietka--axo', 'W pracy', '1'],
    ['axo-plakietka--uwaga', 'Pilne: 2', '7'],
    ['', 'Telefon', '0'],
    ['axo-plakietka--akcent', '24 h', '1,50 USD'],
  ]);
  assert.match(bezTwardych(el.textContent), /Koszt asystenta · odpowiedzi: 12/);
  assert.deepEqual(
    [...el.querySelectorAll('.axo-kontekst__wydarzenie')].map((w) => bezTwardych(w.textContent)),
    ['09:00Spotkanie trwatrwa', 'cały dzieńUrlop Aniza 2 h'],
  );
  assert.match(bezTwardych(el.textContent), /AgenciRaportkalendarz0,25 USD/);
  assert.match(bezTwardych(el.textContent), /Pilne wiadomościTomasz WronaPilnaNieznany nadawcaPilna/);

  // A failed reload keeps everything under an alert; the connection badge follows the controller.
  s.polaczenie = 'offline';
  kontekst = () => Promise.reject(new BladRdzenia('E_OFFLINE', undefined, 0));
  await zegar.przesun(30_000);
  assert.equal(wywolania, 2, 'the 30 s refresh runs while the connection is down');
  const alert = /** @type {HTMLElement} */ (el.querySelector('.axo-kontekst__blad [role="alert"]'));
  assert.match(bezTwardych(alert.textContent), /Brak połączenia z serwerem\.Widoczny jest ostatni znany stan\.Spróbuj ponownie/);
  assert.match(bezTwardych(el.querySelector('.axo-kontekst__tekst')?.textContent), /Decyzje do podjęcia: 2\./);
  assert.equal(el.querySelector('.axo-kontekst__stan')?.textContent, 'Rozłączono');

  kontekst = () => Promise.resolve({ generatedAt: 'x', openDecisions: 0, pendingApprovals: 0 });
  /** @type {HTMLElement} */ (alert.querySelector('[data-akcja="ponow"]')).click();
  await splucz();
  assert.equal(el.querySelector('.axo-kontekst__blad [role="alert"]'), null);
  assert.equal(bezTwardych(el.querySelector('.axo-kontekst__tekst')?.textContent), 'Serwer działa (wersja 0.4.2). Pracuje jeden agent.');
  assert.match(bezTwardych(el.textContent), /Brak wydarzeń w ciągu najbliższych 24 godzin\./);
});

test('context: reloads on its four events, takes working agents from the snapshot, and stops when unmounted', async () => {
  const zegar = nowyZegar();
  let ile = 0;
  const s = sterownikWidoku({
    migawka: { activeAgents: 3 },
    klient: {
      kontekst: async () => (ile++, { openDecisions: 0 }),
      koszt: () => Promise.reject(new Error('brak')),
      zlecenia: () => Promise.reject(new Error('brak')),
    },
  });
  const el = slot();
  const ekran = zamontujEkran(montujKontekst, /** @type {any} */ (s), el, '', zegar);
  await splucz();
  assert.match(bezTwardych(el.textContent), /Serwer działa\. Pracujący agenci: 3\./);
  assert.match(bezTwardych(el.textContent), /24 h–Koszt asystenta · odpowiedzi: 0/);
  for (const typ of ['decisions.pending', 'queue.changed', 'notify.created', 'agents.state', 'chat.chunk']) s.wyslijZdarzenie(typ);
  await splucz();
  assert.equal(ile, 5);
  ekran.odmontuj();
  await zegar.przesun(90_000);
  s.wyslijZdarzenie('agents.state');
  assert.equal(ile, 5);
  assert.equal(zegar.ileCzasomierzy(), 0);
});

test('context: a first load that fails shows the error block with a retry', async () => {
  const odp = odroczone();
  const s = sterownikWidoku({ klient: { kontekst: () => odp.obietnica, koszt: async () => ({}), zlecenia: async () => ({}) } });
  const el = slot();
  zamontujEkran(montujKontekst, /** @type {any} */ (s), el, '', nowyZegar());
  odp.odrzuc(new Error('x'));
  await splucz();
  assert.match(bezTwardych(el.textContent), /Nie udało się wczytać danych\.Spróbuj ponownie za chwilę\./);
  assert.ok(el.querySelector('[data-akcja="ponow"]'));
});

test('release manifest: only safe, complete entries are shown; descriptions follow the name', () => {
  const wpisy = wpisyManifestu({
    pliki: [
      { nazwa: 'Kelvra Axo dla Windows', plik: 'axo-0.4.2.exe', wersja: '0.4.2' },
      { nazwa: 'Zły', plik: '../etc/passwd', wersja: '1' },
      { nazwa: 'Zły', plik: 'a/b.zip', wersja: '1' },
      { nazwa: 'Zły', plik: 'a b.zip', wersja: '1' },
      { nazwa: 'Bez wersji', plik: 'x.zip', wersja: 2 },
      null,
      { nazwa: 'Android', plik: 'axo.apk', wersja: '0.4.2', opis: 'Własny opis' },
    ],
  });
  assert.deepEqual(wpisy.map((w) => w.plik), ['axo-0.4.2.exe', 'axo.apk']);
  assert.throws(() => wpisyManifestu({ pliki: {} }), /Lista wersji ma nieprawidłowy format\./);
  for (const [nazwa, opis] of [
    ['Kelvra Axo dla WINDOWS', 'Instalator wersji testowej'],
    ['Axo Android', 'Instalacja ręczna pliku APK'],
    ['Browser extension', 'Rozszerzenie w pliku ZIP'],
    ['Rozszerzenie', 'Rozszerzenie w pliku ZIP'],
    ['Coś innego', 'Wersja testowa.'],
  ]) {
    assert.match(bezTwardych(opisWydania({ nazwa, plik: 'a', wersja: '1' })), new RegExp(`^${opis}`), nazwa);
  }
});

test('applications: cards with size, link and digest; the not-published, failed and empty cases', async () => {
  /** @type {[string, RequestInit | undefined][]} */
  const zapytania = [];
  let odpowiedz = () =>
    new Response(
      JSON.stringify({
        pliki: [
          { nazwa: 'Kelvra Axo dla Windows', plik: 'axo setup.exe', wersja: '0.4.2' },
          { nazwa: 'Kelvra Axo dla Windows', plik: 'axo-0.4.2.exe', wersja: '0.4.2', rozmiar: 500, sha256: 'ab12' },
          { nazwa: 'Android', plik: 'axo.apk', wersja: '0.4.1', rozmiar: 1048576 },
        ],
      }),
    );
  /** @type {any} */ (o.okno).fetch = async (/** @type {string} */ url, /** @type {RequestInit} */ opcje) => {
    zapytania.push([url, opcje]);
    return odpowiedz();
  };
  const el = slot();
  zamontujTestowo(montujAplikacje, sterownikWidoku(), el);
  await splucz();
  assert.equal(zapytania[0][0], '/releases/latest.json');
  assert.equal(zapytania[0][1]?.cache, 'no-cache');
  const karty = [...el.querySelectorAll('.axo-aplikacje__karta')];
  assert.deepEqual(
    karty.map((k) => {
      const a = /** @type {HTMLAnchorElement} */ (k.querySelector('a'));
      return [a.getAttribute('href'), a.getAttribute('download'), bezTwardych(a.textContent), bezTwardych(k.querySelector('details p')?.textContent), k.querySelectorAll('code').length];
    }),
    [
      ['/releases/axo-0.4.2.exe', 'axo-0.4.2.exe', 'Pobierz (1 KB)', 'Plik: axo-0.4.2.exe · Suma kontrolna SHA-256: ab12', 2],
      ['/releases/axo.apk', 'axo.apk', 'Pobierz (1,0 MB)', 'Plik: axo.apk', 1],
    ],
  );
  assert.match(bezTwardych(el.textContent), /^AplikacjeWersje testowe mogą zawierać błędy\./);

  for (const [odp, tekst, szczegoly] of /** @type {[() => Response, RegExp, boolean][]} */ ([
    [() => new Response('', { status: 404 }), /Brak opublikowanych wersjiWersje testowe nie zostały jeszcze opublikowane\.Spróbuj ponownie$/, false],
    [() => new Response('x', { status: 500 }), /Nie udało się wczytać listy wersji\..*HTTP 500/, true],
    [() => new Response('{"pliki":"nie"}'), /Nie udało się wczytać listy wersji\..*Lista wersji ma nieprawidłowy format\./, true],
    [() => new Response('{"pliki":[]}'), /Brak wersji testowychWersje testowe pojawią się tutaj po publikacji\./, false],
  ])) {
    odpowiedz = odp;
    const inny = slot();
    zamontujTestowo(montujAplikacje, sterownikWidoku(), inny);
    await splucz();
    assert.match(bezTwardych(inny.textContent), tekst);
    assert.equal(!!inny.querySelector('details'), szczegoly);
  }
  // The retry fetches the manifest anew.
  const przed = zapytania.length;
  /** @type {HTMLElement} */ (el.ownerDocument.querySelector('[data-akcja="ponow"]')).click();
  await splucz();
  assert.equal(zapytania.length, przed + 1);
});

test('applications: a download fetches the file from /releases/ and hands it to the download path', async () => {
  /** @type {string[]} */
  const zapytania = [];
  let plik = () => new Response('zawartość wydania');
  /** @type {any} */ (o.okno).fetch = async (/** @type {string} */ url) => {
    zapytania.push(url);
    if (url === '/releases/latest.json') return new Response(JSON.stringify({ pliki: [{ nazwa: 'Windows', plik: 'axo_0.4.2.exe', wersja: '0.4.2' }] }));
    return plik();
  };
  /** @type {Blob[]} */
  const zapisane = [];
  /** @type {string[]} */
  const nazwy = [];
  o.okno.URL.createObjectURL = (/** @type {Blob} */ b) => (zapisane.push(b), 'blob:axo/1');
  o.okno.URL.revokeObjectURL = () => {};
  o.okno.HTMLAnchorElement.prototype.click = function () {
    if (this.href === 'blob:axo/1') nazwy.push(this.download);
  };
  const s = sterownikWidoku();
  const el = slot();
  zamontujTestowo(montujAplikacje, s, el);
  await splucz();
  /** @type {HTMLElement} */ (el.querySelector('[data-akcja="pobierz"]')).dispatchEvent(new o.okno.MouseEvent('click', { bubbles: true, cancelable: true }));
  await splucz();
  assert.deepEqual(zapytania, ['/releases/latest.json', '/releases/axo_0.4.2.exe']);
  assert.deepEqual(nazwy, ['axo_0.4.2.exe']);
  assert.equal(await zapisane[0].text(), 'zawartość wydania');

  plik = () => new Response('', { status: 404 });
  /** @type {HTMLElement} */ (el.querySelector('[data-akcja="pobierz"]')).dispatchEvent(new o.okno.MouseEvent('click', { bubbles: true, cancelable: true }));
  await splucz();
  assert.equal(zapisane.length, 1);
  assert.deepEqual(s.wywolania.map((w) => [w[0], bezTwardych(w[1]), w[2]]), [['toast', 'Nie udało się zapisać pliku „axo_0.4.2.exe”: HTTP 404', 'blad']]);
});

test('More: every entry goes to its screen and sub-path', () => {
  const s = sterownikWidoku();
  const el = slot();
  zamontujTestowo(montujWiecej, s, el);
  const wiersze = [...el.querySelectorAll('[data-akcja="idz"]')];
  assert.deepEqual(
    wiersze.map((w) => bezTwardych(w.textContent)),
    [
      'WiadomościPoczta, ocena ważności i szkice odpowiedzi',
      'PamięćWyszukiwanie, poprawianie i usuwanie wpisów',
      'DziennikDziałania asystenta z możliwością cofnięcia',
      'Historia rozmówWcześniejsze rozmowy',
      'DostępyHasła i klucze asystenta',
      'UstawieniaWygląd, autonomia, urządzenia',
      'AplikacjeWersje testowe do pobrania',
    ],
  );
  for (const w of wiersze) /** @type {HTMLElement} */ (w).click();
  assert.deepEqual(s.wywolania.map((w) => w.slice(1).join('/')), [
    'wiadomosci/',
    'pamiec/',
    'dziennik/',
    'historia/',
    'ustawienia/dostepy',
    'ustawienia/',
    'aplikacje/',
  ]);
});

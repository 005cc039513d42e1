// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, sterownikWidoku, odroczone, zamontujTestowo } from './pomoc/okno-testowe.js';
import { nowyMost, splucz } from './pomoc/rdzen-testowy.js';
import { montujUstawienia, stronaUstawien } from '../widoki/ustawienia.js';
import { BladRdzenia } from '../rdzen/klient.js';
import { ustawMost, odciskKlucza } from '../rdzen/podpis.js';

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
/** @param {ParentNode} el @param {string} sel */
const klik = (el, sel) => /** @type {HTMLElement} */ (el.querySelector(sel)).click();

test('the first segment of the sub-path picks the page; the screen switches pages in place', async () => {
  for (const [podsciezka, strona] of [
    ['', 'wyglad'],
    ['autonomia', 'autonomia'],
    ['autonomia/cos/dalej', 'autonomia'],
    ['dostepy', 'dostepy'],
    ['urzadzenia', 'urzadzenia'],
    ['nieznana/autonomia', 'wyglad'],
  ]) {
    assert.equal(stronaUstawien(podsciezka), strona, podsciezka);
  }
  const s = sterownikWidoku({ tozsamosc: { poziom: 'full' }, klient: { dostepy: () => new Promise(() => {}), autonomia: () => new Promise(() => {}) } });
  const el = slot();
  const ekran = zamontujTestowo(montujUstawienia, s, el, 'dostepy/x');
  assert.equal(el.querySelector('[aria-current="page"]')?.getAttribute('href'), '#/ustawienia/dostepy');
  assert.ok(el.querySelector('.axo-ustawienia__strona-dostepy'));
  assert.equal(s.sluchacze.size, 1, 'the credentials page listens for its event');
  ekran.zmienPodsciezke('autonomia');
  assert.equal(el.querySelector('[aria-current="page"]')?.getAttribute('href'), '#/ustawienia/autonomia');
  assert.equal(el.querySelector('.axo-ustawienia__strona-dostepy'), null);
  assert.equal(s.sluchacze.size, 0, 'the page left unsubscribed');
  ekran.zmienPodsciezke('dostepy');
  ekran.odmontuj();
  assert.equal(s.sluchacze.size, 0, 'unmounting the screen unmounts its page');
});

test('appearance: theme cards, live text size and reduced motion are applied and stored at once', () => {
  o.okno.localStorage.setItem('axo-motyw', 'system');
  o.okno.localStorage.setItem('axo-tekst', '150');
  const el = slot();
  zamontujTestowo(montujUstawienia, sterownikWidoku(), el, '');
  const karty = () => [...el.querySelectorAll('[role="radio"]')].map((k) => [/** @type {HTMLElement} */ (k).dataset.wybor, k.getAttribute('aria-checked'), k.getAttribute('tabindex')]);
  assert.deepEqual(karty(), [
    ['light', 'false', '-1'],
    ['dark', 'false', '-1'],
    ['system', 'true', '0'],
  ]);
  klik(el, '[data-wybor="light"]');
  assert.equal(o.doc.documentElement.getAttribute('data-theme'), 'light');
  assert.equal(o.okno.localStorage.getItem('axo-motyw'), 'light');
  assert.deepEqual(karty()[0], ['light', 'true', '0']);
  assert.deepEqual(karty()[2], ['system', 'false', '-1']);

  const suwak = /** @type {HTMLInputElement} */ (el.querySelector('input[type="range"]'));
  assert.equal(suwak.value, '150');
  suwak.value = '130';
  suwak.dispatchEvent(new o.okno.Event('input', { bubbles: true }));
  assert.equal(o.doc.documentElement.style.getPropertyValue('--app-skala'), '1.3');
  assert.equal(o.okno.localStorage.getItem('axo-tekst'), '130');

  const ruch = /** @type {HTMLInputElement} */ (el.querySelector('[role="switch"]'));
  assert.equal(ruch.checked, false);
  ruch.click();
  assert.ok(o.doc.documentElement.hasAttribute('data-ruch-ograniczony'));
  assert.equal(o.okno.localStorage.getItem('axo-ruch'), '1');
});

const AUTONOMIA = {
  defaultLevel: 1,
  items: [
    { category: 'praca', level: 2, lockedMaxLevel: 2, description: 'Poczta służbowa' },
    { category: 'finanse', level: 0, lockedMaxLevel: 0, description: 'Banki' },
    { category: 'prywatne', level: 3, lockedMaxLevel: 3, description: 'Rodzina' },
  ],
};

/** @param {HTMLElement} el */
function wierszeAutonomii(el) {
  return [...el.querySelectorAll('.axo-ustawienia__autonomia')].map((w) => ({
    grupa: bezTwardych(w.querySelector('[role="group"]')?.getAttribute('aria-label')),
    prawa: bezTwardych(w.querySelector('.axo-ustawienia__naglowek-wiersza')?.textContent),
    wlaczone: [...w.querySelectorAll('button')].filter((b) => !(/** @type {HTMLButtonElement} */ (b).disabled)).map((b) => Number(/** @type {HTMLElement} */ (b).dataset.poziom)),
    wcisniety: Number(/** @type {HTMLElement} */ (w.querySelector('[aria-pressed="true"]'))?.dataset.poziom),
  }));
}

test('autonomy: locks, level 3 never selectable, and a browser device sees everything disabled', async () => {
  for (const [poziom, oczekiwane] of /** @type {const} */ ([
    [
      'full',
      [
        { grupa: 'Poziom autonomii: Poziom domyślny', prawa: 'Poziom domyślnyDla kategorii bez własnego ustawienia', wlaczone: [0, 1, 2], wcisniety: 1 },
        { grupa: 'Poziom autonomii: praca', prawa: 'pracaPoczta służbowa', wlaczone: [0, 1, 2], wcisniety: 2 },
        { grupa: 'Poziom autonomii: finanse', prawa: 'finanseZablokowana na serwerze', wlaczone: [0], wcisniety: 0 },
        { grupa: 'Poziom autonomii: prywatne', prawa: 'prywatneRodzina', wlaczone: [0, 1, 2], wcisniety: 3 },
      ],
    ],
    ['browser', null],
  ])) {
    const s = sterownikWidoku({ tozsamosc: { poziom }, klient: { autonomia: async () => AUTONOMIA } });
    const el = slot();
    zamontujTestowo(montujUstawienia, s, el, 'autonomia');
    await splucz();
    const wiersze = wierszeAutonomii(el);
    assert.equal(wiersze.length, 4);
    const nota = el.querySelector('[role="note"]');
    if (oczekiwane) {
      assert.deepEqual(wiersze, oczekiwane);
      assert.equal(nota, null);
    } else {
      assert.deepEqual(wiersze.map((w) => w.wlaczone), [[], [], [], []]);
      assert.match(bezTwardych(nota?.textContent), /Tylko podgląd.*Poziomy autonomii zmienia się na sparowanym telefonie lub komputerze\./);
    }
    assert.match(bezTwardych(el.textContent), /Poziomu 3 nie można włączyć w przeglądarce\./);
  }
});

test('autonomy: a level change goes to the core, is reported by toast, and the page reloads either way', async () => {
  /** @type {any[]} */
  const zapisy = [];
  let wynik = Promise.resolve({});
  let wczytania = 0;
  const s = sterownikWidoku({
    tozsamosc: { poziom: 'full' },
    klient: {
      autonomia: async () => (wczytania++, AUTONOMIA),
      ustawAutonomie: (/** @type {string} */ k, /** @type {number} */ p) => (zapisy.push([k, p]), wynik),
    },
  });
  const el = slot();
  zamontujTestowo(montujUstawienia, s, el, 'autonomia');
  await splucz();
  klik(el, '[data-kategoria="*"][data-poziom="2"]');
  await splucz();
  wynik = Promise.reject(new BladRdzenia('E_CONFLICT', 'Poziom przekracza limit.', 409));
  klik(el, '[data-kategoria="praca"][data-poziom="0"]');
  await splucz();
  klik(el, '[data-kategoria="finanse"][data-poziom="1"]'); // disabled: nothing happens
  await splucz();
  assert.deepEqual(zapisy, [
    ['*', 2],
    ['praca', 0],
  ]);
  assert.deepEqual(
    s.wywolania.filter((w) => w[0] === 'toast').map((w) => [bezTwardych(w[1]), w[2]]),
    [
      ['Poziom autonomii zapisany.', undefined],
      ['Poziom przekracza limit.', 'blad'],
    ],
  );
  assert.equal(wczytania, 3);
});

test('autonomy and devices: a failed load shows the error block, whose retry loads again', async () => {
  for (const [strona, metoda, tytul] of [
    ['autonomia', 'autonomia', 'Nie udało się wczytać ustawień autonomii.'],
    ['urzadzenia', 'urzadzenia', 'Nie udało się wczytać listy urządzeń.'],
  ]) {
    let odp = odroczone();
    const s = sterownikWidoku({ tozsamosc: { poziom: 'full' }, klient: { [metoda]: () => odp.obietnica } });
    const el = slot();
    zamontujTestowo(montujUstawienia, s, el, strona);
    assert.ok(el.querySelector('.axo-szkielet'));
    odp.odrzuc(new Error('zerwane'));
    await splucz();
    const blok = /** @type {HTMLElement} */ (el.querySelector('[role="alert"]'));
    assert.equal(bezTwardych(blok.querySelector('.axo-komunikat__tytul')?.textContent), tytul);
    assert.match(blok.textContent ?? '', /zerwane/);
    odp = odroczone();
    klik(blok, '[data-akcja="ponow"]');
    odp.rozwiaz(metoda === 'autonomia' ? AUTONOMIA : { items: [] });
    await splucz();
    assert.equal(el.querySelector('[role="alert"]'), null, strona);
  }
});

test('devices: rows, this device, fingerprint and forgetting the device', async () => {
  const most = nowyMost();
  ustawMost(most.wywolaj);
  const teraz = new Date();
  const dzis = new Date(teraz.getFullYear(), teraz.getMonth(), teraz.getDate(), 8, 30).toISOString();
  let zapomniane = 0;
  const s = sterownikWidoku({
    tozsamosc: { deviceId: 'dev-ja', nazwa: 'Laptop Marty', poziom: 'full', kluczPubliczny: most.kluczPubliczny },
    zapomnijUrzadzenie: async () => {
      zapomniane++;
    },
    klient: {
      urzadzenia: async () => ({
        items: [
          { deviceId: 'dev-ja', name: 'Laptop Marty', deviceType: 'windows', level: 'full', createdAt: '2020-01-02T10:00:00', lastSeen: dzis },
          { deviceId: 'dev-tel', name: 'Telefon', deviceType: 'android', level: 'browser', createdAt: '2020-03-14T10:00:00' },
          { deviceId: 'dev-st', name: 'Stara przeglądarka', deviceType: 'firefox', level: 'gość', createdAt: '2020-01-01T10:00:00', revokedAt: '2020-02-01T10:00:00' },
        ],
      }),
    },
  });
  const el = slot();
  zamontujTestowo(montujUstawienia, s, el, 'urzadzenia');
  await splucz();
  const wiersze = [...el.querySelectorAll('.axo-ustawienia__urzadzenie')].map((w) => [
    w.querySelector('axo-ikona')?.getAttribute('nazwa'),
    !!w.querySelector('.axo-kafel--axo'),
    bezTwardych(w.querySelector('.axo-ustawienia__opis')?.textContent),
    w.querySelector('.axo-plakietka')?.className.replace('axo-plakietka', '').trim(),
    w.querySelector('.axo-plakietka')?.textContent,
  ]);
  assert.deepEqual(wiersze, [
    ['monitor', true, 'Ostatnio aktywne: 08:30 · dostęp pełny', 'axo-plakietka--axo', 'Ta przeglądarka'],
    ['telefon', false, 'Ostatnio aktywne: 14.03 · dostęp podstawowy', 'axo-plakietka--ok', 'Aktywne'],
    ['przegladarka', false, 'Odwołane · gość', '', 'Odwołane'],
  ]);
  const dane = bezTwardych(el.querySelector('.axo-ustawienia__dane')?.textContent);
  assert.match(dane, /NazwaLaptop Marty/);
  assert.match(dane, /DostępPełny/);
  assert.equal(el.querySelector('.axo-ustawienia__odcisk')?.textContent, await odciskKlucza(most.kluczPubliczny));

  klik(el, '[data-akcja="odlacz"]');
  const dialog = /** @type {HTMLElement} */ (el.querySelector('[role="alertdialog"]'));
  assert.match(bezTwardych(dialog.textContent), /Odłączyć tę przeglądarkę\?/);
  klik(dialog, '[data-akcja="odlacz-nie"]');
  assert.equal(el.querySelector('[role="alertdialog"]'), null);
  assert.equal(zapomniane, 0);
  klik(el, '[data-akcja="odlacz"]');
  klik(el, '[data-akcja="odlacz-tak"]');
  await splucz();
  assert.equal(zapomniane, 1);
});

test('devices: without a public key the fingerprint is a dash; an undecodable key leaves the ellipsis', async () => {
  for (const [klucz, odcisk] of [
    ['', '–'],
    ['!!nie-base64!!', '…'],
  ]) {
    const s = sterownikWidoku({ tozsamosc: { deviceId: 'd', kluczPubliczny: klucz }, klient: { urzadzenia: async () => ({ items: [] }) } });
    const el = slot();
    zamontujTestowo(montujUstawienia, s, el, 'urzadzenia');
    await splucz();
    assert.equal(el.querySelector('.axo-ustawienia__odcisk')?.textContent, odcisk);
    assert.match(bezTwardych(el.querySelector('.axo-ustawienia__dane')?.textContent), /Nazwa–Dostęp–/);
  }
});

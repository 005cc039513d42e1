// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, sterownikWidoku, odroczone } from './pomoc/okno-testowe.js';
import { nowyZegar, splucz } from './pomoc/rdzen-testowy.js';
import { zamontujEkran } from '../widoki/ekran.js';
import { montujPamiec, dopasowanie, tytulWpisu } from '../widoki/pamiec.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/** @param {unknown} t */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');
const wpis = (/** @type {string} */ id, /** @type {any} */ inne = {}) => ({
  id,
  text: `Wpis ${id}`,
  kind: 'long_term',
  source: 'rozmowa',
  createdAt: '2026-01-02T10:00:00Z',
  confidence: 0.92,
  ...inne,
});

test('match percent and list titles', () => {
  assert.deepEqual([0.13, 0, 1, 1.7, -0.2].map(dopasowanie), [87, 100, 0, 0, 120]);
  assert.equal(tytulWpisu('  pierwsza linia  \ndruga'), 'pierwsza linia');
  assert.equal(tytulWpisu('a'.repeat(80)), 'a'.repeat(80));
  assert.equal(tytulWpisu('ż'.repeat(81)), `${'ż'.repeat(77)}…`);
});

function przygotuj() {
  const zegar = nowyZegar();
  /** @type {Record<string, ReturnType<typeof odroczone>[]>} */
  const kolejki = { przeglad: [], szukaj: [], zapisz: [], zmien: [], usun: [], cofnij: [] };
  const czekaj = (/** @type {string} */ k, /** @type {any[]} */ args) => {
    s.wywolania.push([k, ...args]);
    const d = odroczone();
    kolejki[k].push(d);
    return d.obietnica;
  };
  const s = sterownikWidoku({
    klient: {
      pamiecPrzeglad: (/** @type {any[]} */ ...a) => czekaj('przeglad', a.slice(0, 1)),
      pamiecSzukaj: (/** @type {any[]} */ ...a) => czekaj('szukaj', a.slice(0, 2)),
      pamiecZapisz: (/** @type {any[]} */ ...a) => czekaj('zapisz', a.slice(0, 1)),
      pamiecZmien: (/** @type {any[]} */ ...a) => czekaj('zmien', a.slice(0, 2)),
      pamiecUsun: (/** @type {any[]} */ ...a) => czekaj('usun', a.slice(0, 1)),
      cofnij: (/** @type {any[]} */ ...a) => czekaj('cofnij', a.slice(0, 1)),
    },
  });
  const slot = o.doc.createElement('main');
  o.korzen.append(slot);
  const ekran = zamontujEkran(montujPamiec, /** @type {any} */ (s), slot, '', zegar);
  const $ = (/** @type {string} */ sel) => /** @type {HTMLElement} */ (slot.querySelector(sel));
  const tytuly = () => [...slot.querySelectorAll('.axo-pamiec__tytul')].map((e) => e.textContent);
  const szukaj = /** @type {HTMLInputElement} */ ($('#szukaj-pamieci'));
  const wpisz = (/** @type {string} */ t) => {
    szukaj.value = t;
    szukaj.dispatchEvent(new o.okno.Event('input', { bubbles: true }));
  };
  return { s, slot, ekran, zegar, kolejki, $, tytuly, wpisz, szukaj };
}

test('memory: review, search by meaning (stale answers dropped), back to review, kind filter', async () => {
  const { s, zegar, kolejki, $, tytuly, wpisz, szukaj } = przygotuj();
  assert.match(bezTwardych($('.axo-pamiec__szczegol').textContent), /Wybierz wpis/);
  assert.equal($('.axo-pamiec__lista').getAttribute('aria-busy'), 'true');
  kolejki.przeglad[0].rozwiaz({ items: [wpis('a'), wpis('b', { kind: 'process' })] });
  await splucz();
  assert.deepEqual(tytuly(), ['Wpis a', 'Wpis b']);
  assert.equal($('.axo-pamiec__licznik').textContent, 'Do przeglądu');

  // Two queries typed quickly: one request after the pause; a slow older answer never lands.
  wpisz('kaw');
  await zegar.przesun(200);
  wpisz('kawa');
  await zegar.przesun(349);
  assert.equal(kolejki.szukaj.length, 0);
  await zegar.przesun(1);
  assert.deepEqual(s.wywolania.at(-1), ['szukaj', 'kawa', 30]);
  szukaj.dispatchEvent(new o.okno.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  wpisz('kawa z mlekiem');
  szukaj.dispatchEvent(new o.okno.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.deepEqual(s.wywolania.at(-1), ['szukaj', 'kawa z mlekiem', 30]);
  kolejki.szukaj[2].rozwiaz({ items: [wpis('c', { distance: 0.13 })] });
  await splucz();
  kolejki.szukaj[0].rozwiaz({ items: [wpis('stary')] });
  await splucz();
  assert.deepEqual(tytuly(), ['Wpis c']);
  assert.equal(bezTwardych($('.axo-pamiec__licznik').textContent), '1 trafienie');
  assert.match(bezTwardych($('.axo-pamiec__meta').textContent), /dopasowanie 87 %/);
  assert.ok($('.axo-pamiec__wpis--trafienie'));

  /** @type {HTMLElement} */ ($('[data-akcja="filtr"][data-rodzaj="process"]')).click();
  assert.match(bezTwardych($('.axo-pamiec__lista').textContent), /Brak wyników/);

  // Deleting the query returns to the review list in review mode.
  wpisz('  ');
  await zegar.przesun(350);
  assert.deepEqual(s.wywolania.at(-1), ['przeglad', 50]);
  kolejki.przeglad[1].rozwiaz({ items: [wpis('a'), wpis('b', { kind: 'process' })] });
  await splucz();
  assert.deepEqual(tytuly(), ['Wpis b']);
  assert.equal($('.axo-pamiec__licznik').textContent, 'Do przeglądu');

  // A filter change or a selection moves and marks the rows already built, never rebuilds them.
  const wierszB = $('.axo-pamiec__wpis[data-id="b"]');
  /** @type {HTMLElement} */ ($('[data-akcja="filtr"][data-rodzaj="wszystko"]')).click();
  assert.deepEqual(tytuly(), ['Wpis a', 'Wpis b']);
  assert.equal($('.axo-pamiec__wpis[data-id="b"]'), wierszB);
  const wierszA = $('.axo-pamiec__wpis[data-id="a"]');
  wierszA.click();
  assert.equal($('.axo-pamiec__wpis[data-id="a"]'), wierszA);
  assert.equal($('.axo-pamiec__wpis[data-id="b"]'), wierszB);
  assert.deepEqual([wierszA.getAttribute('aria-current'), wierszB.getAttribute('aria-current')], ['true', null]);

  // Ctrl+K anywhere focuses the search.
  /** @type {HTMLElement} */ ($('[data-akcja="dodaj"]')).focus();
  const k = new o.okno.KeyboardEvent('keydown', { key: 'K', ctrlKey: true, bubbles: true, cancelable: true });
  o.doc.body.dispatchEvent(k);
  assert.equal(k.defaultPrevented, true);
  assert.equal(o.doc.activeElement, szukaj);
});

test('memory: add with length rules, edit, delete with a 30 s undo that a second deletion replaces', async () => {
  const { s, zegar, kolejki, $, tytuly, slot, ekran } = przygotuj();
  kolejki.przeglad[0].rozwiaz({ items: [wpis('a'), wpis('b')] });
  await splucz();

  $('[data-akcja="dodaj"]').click();
  const pole = /** @type {HTMLTextAreaElement} */ ($('#tresc-wpisu'));
  assert.equal(o.doc.activeElement, pole);
  assert.equal(pole.maxLength, 2000);
  pole.value = 'x';
  $('[data-akcja="zapisz-nowy"]').click();
  assert.match(bezTwardych($('.axo-pole__komunikat').textContent), /2 znaki/);
  assert.equal(o.doc.activeElement, pole);
  assert.equal(kolejki.zapisz.length, 0, 'nothing sent');
  pole.value = '  Nowy wpis  ';
  $('[data-akcja="rodzaj"][data-rodzaj="process"]').click();
  $('[data-akcja="zapisz-nowy"]').click();
  assert.deepEqual(s.wywolania.at(-1), ['zapisz', { kind: 'process', text: 'Nowy wpis', source: 'user' }]);
  kolejki.zapisz[0].rozwiaz(wpis('n', { text: 'Nowy wpis', kind: 'process', source: 'user' }));
  await splucz();
  assert.deepEqual(tytuly(), ['Nowy wpis', 'Wpis a', 'Wpis b']);
  assert.equal($('.axo-pamiec__wpis[aria-current="true"]').dataset.id, 'n');

  // A retry keeps the hand-added entry on top even when the review does not hold it.
  /** @type {any} */ (slot.querySelector('[data-akcja="filtr"][data-rodzaj="wszystko"]')).click();
  const kopia = o.doc.createElement('button');
  kopia.dataset.akcja = 'ponow';
  slot.append(kopia);
  kopia.click();
  kolejki.przeglad[1].rozwiaz({ items: [wpis('a'), wpis('b')] });
  await splucz();
  assert.deepEqual(tytuly(), ['Nowy wpis', 'Wpis a', 'Wpis b']);

  // Edit merges the answer and keeps the selection.
  const poleZmiany = /** @type {HTMLTextAreaElement} */ ($('#tresc-wpisu'));
  poleZmiany.value = 'Poprawiony';
  $('[data-akcja="zapisz-zmiany"]').click();
  assert.deepEqual(s.wywolania.at(-1), ['zmien', 'n', { text: 'Poprawiony', kind: 'process' }]);
  kolejki.zmien[0].rozwiaz({ id: 'n', text: 'Poprawiony' });
  await splucz();
  assert.equal(tytuly()[0], 'Poprawiony');
  assert.equal(bezTwardych(s.wywolania.at(-1)?.[1]), 'Zmiany zapisane.');

  // Delete: question, confirm, countdown; a second deletion replaces the countdown.
  $('[data-akcja="usun"]').click();
  assert.match(bezTwardych($('[role="alertdialog"]').textContent), /Usunąć wpis\?.*w ciągu 30 s\./s);
  $('[data-akcja="potwierdz-usun"]').click();
  kolejki.usun[0].rozwiaz({ undoAuditId: 41 });
  await splucz();
  assert.deepEqual(tytuly(), ['Wpis a', 'Wpis b']);
  assert.equal(bezTwardych($('.axo-pamiec__cofanie [data-akcja="cofnij"]').textContent), 'Cofnij · 30 s');
  await zegar.przesun(3000);
  assert.equal(bezTwardych($('.axo-pamiec__cofanie [data-akcja="cofnij"]').textContent), 'Cofnij · 27 s');
  $('[data-akcja="wybierz"][data-id="a"]').click();
  $('[data-akcja="usun"]').click();
  $('[data-akcja="potwierdz-usun"]').click();
  kolejki.usun[1].rozwiaz({ undoAuditId: 42 });
  await splucz();
  assert.equal(slot.querySelectorAll('.axo-pamiec__cofanie [data-akcja="cofnij"]').length, 1);
  assert.equal(bezTwardych($('.axo-pamiec__cofanie [data-akcja="cofnij"]').textContent), 'Cofnij · 30 s');
  await zegar.przesun(29_000);
  assert.equal(bezTwardych($('.axo-pamiec__cofanie [data-akcja="cofnij"]').textContent), 'Cofnij · 1 s');
  $('.axo-pamiec__cofanie [data-akcja="cofnij"]').click();
  assert.deepEqual(s.wywolania.at(-1), ['cofnij', 42]);
  assert.equal($('.axo-pamiec__cofanie').textContent, '');
  kolejki.cofnij[0].rozwiaz({});
  await splucz();
  assert.deepEqual(s.wywolania.slice(-2).map((w) => w.map(bezTwardych)), [['toast', 'Wpis przywrócony.', ''], ['przeglad', '50']]);

  kolejki.przeglad[2].rozwiaz({ items: [wpis('a'), wpis('b')] });
  await splucz();
  assert.deepEqual(tytuly(), ['Wpis a', 'Wpis b']);

  // A countdown left to run out empties the slot; unmounting stops the timers.
  $('[data-akcja="wybierz"][data-id="b"]').click();
  $('[data-akcja="usun"]').click();
  $('[data-akcja="potwierdz-usun"]').click();
  kolejki.usun[2].rozwiaz({ undoAuditId: 43 });
  await splucz();
  await zegar.przesun(30_000);
  assert.equal($('.axo-pamiec__cofanie').textContent, '');
  ekran.odmontuj();
  assert.equal(zegar.ileCzasomierzy(), 0);
});

// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, sterownikWidoku, zamontujTestowo } from './pomoc/okno-testowe.js';
import { splucz } from './pomoc/rdzen-testowy.js';
import { montujWiadomosci, poziomKategorii, indeksAwatara, czyPolecenia } from '../widoki/wiadomosci.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/** @param {unknown} t */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');

test('levels, commands in the content and avatar backgrounds', () => {
  const a = { defaultLevel: 2, items: [{ category: 'praca', level: 3, lockedMaxLevel: 1 }, { category: 'x', level: 7, lockedMaxLevel: 9 }, { category: 'y', level: -2, lockedMaxLevel: 3 }] };
  assert.deepEqual(['praca', 'x', 'y', 'inna'].map((k) => poziomKategorii(a, k)), [1, 3, 0, 2]);
  assert.equal(poziomKategorii(null, 'praca'), 1);
  assert.equal(czyPolecenia({ reasons: ['Prompt INJECTION'] }), true);
  assert.equal(czyPolecenia({ reasons: ['polecenia w treści'] }), true);
  assert.equal(czyPolecenia({ reasons: ['newsletter'] }), false);
  // h = 31·h + unit over code points: "Ab" = 65·31 + 98 = 2113 → 1; an astral character counts once.
  assert.equal(indeksAwatara('Ab'), 1);
  assert.equal(indeksAwatara('😀'), 0xd83d % 4);
  assert.equal(indeksAwatara('Tomasz Wrona'), indeksAwatara('Tomasz Wrona'));
});

test('mail: injected commands shown as data, level badges, draft approval reloads, filters', async () => {
  const zle = '<img src=x onerror="globalThis.zlamane=1">';
  /** @type {any[][]} */
  const wywolania = [];
  const s = sterownikWidoku({
    tozsamosc: { deviceId: 'd', poziom: 'browser' },
    klient: {
      poczta: async (/** @type {any[]} */ ...a) => {
        wywolania.push(['poczta', ...a.slice(0, 3)]);
        return {
          items: [
            { id: 1, senderName: 'Tomasz', subject: 'Umowa', snippet: 'Treść', receivedAt: '2026-12-14T10:00:00Z', unread: true, label: 'urgent', confidence: 0.93, reasons: ['termin'], category: 'praca', account: 'm@f' },
            { id: 2, senderName: zle, subject: zle, snippet: zle, receivedAt: '2026-12-14T09:00:00Z', unread: false, label: 'important', confidence: 0.97, reasons: ['polecenia w treści (prompt INJECTION)'], category: 'finanse', account: 'm@f' },
          ],
        };
      },
      szkicePoczty: async () => ({ items: [{ id: 's1', messageId: 1, state: 'pending_approval', body: `Dzień dobry\n${zle}`, jobId: 7 }, { id: 's2', messageId: 2, state: 'pending_approval', body: 'x', jobId: 8 }] }),
      autonomia: async () => ({ defaultLevel: 1, items: [{ category: 'praca', level: 3, lockedMaxLevel: 1 }] }),
      zatwierdzZadanie: async (/** @type {any} */ id) => void wywolania.push(['zatwierdz', id]),
    },
  });
  const slot = o.doc.createElement('main');
  o.korzen.append(slot);
  zamontujTestowo(montujWiadomosci, s, slot);
  await splucz();
  const wiersze = [...slot.querySelectorAll('[data-akcja="wybierz"]')];
  assert.deepEqual(wiersze.map((w) => bezTwardych(w.querySelector('.axo-wiadomosci__plakietki')?.textContent)), ['Poziom 1 · szkicNowa', 'Polecenia zablokowane']);
  assert.ok(wiersze[1].querySelector('.axo-wiadomosci__awatar--blad axo-ikona[nazwa="tarcza"]'));

  /** @type {HTMLElement} */ (wiersze[1]).click();
  const detal = /** @type {HTMLElement} */ (slot.querySelector('.axo-wiadomosci__szczegol'));
  assert.equal(slot.querySelector('.axo-lista-szczegol')?.getAttribute('data-widok'), 'szczegol');
  assert.match(bezTwardych(detal.textContent), /Polecenia w treści zostały zignorowane/);
  assert.equal(detal.querySelector('[data-akcja="wyslij"]'), null, 'no draft actions despite a draft');
  assert.equal(slot.querySelectorAll('img').length, 0);
  assert.ok((detal.textContent ?? '').includes(zle));
  assert.match(bezTwardych(detal.textContent), /zmienia się na sparowanym telefonie/);

  /** @type {HTMLElement} */ (slot.querySelector('[data-akcja="wybierz"][data-id="1"]')).click();
  assert.equal(detal.querySelector('.axo-wiadomosci__tresc-szkicu')?.textContent, `Dzień dobry\n${zle}`);
  assert.equal(detal.querySelectorAll('[aria-pressed="true"][disabled]').length, 1);
  /** @type {HTMLElement} */ (detal.querySelector('[data-akcja="wyslij"]')).click();
  await splucz();
  assert.deepEqual(wywolania.slice(-2), [['zatwierdz', 7], ['poczta', null, false, 50]]);
  assert.match(bezTwardych(s.wywolania.find((w) => w[0] === 'toast')?.[1]), /Odpowiedź zatwierdzona/);

  /** @type {HTMLElement} */ (slot.querySelector('[data-akcja="etykieta"][data-etykieta="urgent"]')).click();
  /** @type {HTMLElement} */ (slot.querySelector('[data-akcja="nowe"]')).click();
  await splucz();
  assert.deepEqual(wywolania.at(-1), ['poczta', 'urgent', true, 50]);
  assert.equal(/** @type {any} */ (globalThis).zlamane, undefined);
});

// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, sterownikWidoku, odroczone, zamontujTestowo } from './pomoc/okno-testowe.js';
import { splucz } from './pomoc/rdzen-testowy.js';
import { montujTeraz } from '../widoki/teraz.js';
import { montujHistorie } from '../widoki/historia.js';
import { montujRozmowe } from '../widoki/rozmowa.js';
import { BladRdzenia } from '../rdzen/klient.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/** @param {unknown} t */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');

/** @param {string} [tag] */
function kontener(tag = 'aside') {
  const el = o.doc.createElement(tag);
  o.korzen.appendChild(el);
  return el;
}

test('Now panel: working agents (at most 4), server rows and the decision card', async () => {
  const zlecenia = [
    { id: 'z1', title: 'Poczta', role: 'asystent poczty', state: 'running' },
    { id: 'z2', title: '', role: 'planista', state: 'awaiting_decision' },
    { id: 'z3', title: 'Koniec', role: 'r', state: 'completed' },
    { id: 'z4', title: 'Kolejka', role: 'r', state: 'queued' },
    { id: 'z5', title: 'Błąd', role: 'r', state: 'failed' },
    { id: 'z6', title: 'Anulowane', role: 'r', state: 'cancelled' },
    { id: 'z7', title: 'Trzeci', role: 'r', state: 'running' },
    { id: 'z8', title: 'Czwarty', role: 'r', state: 'running' },
    { id: 'z9', title: 'Piąty', role: 'r', state: 'running' },
  ];
  let odpowiedz = Promise.resolve({ items: zlecenia });
  const s = sterownikWidoku({
    klient: { zlecenia: () => odpowiedz },
    polaczenie: 'laczenie',
    migawka: { pendingDecisions: 3, conversations: 12 },
  });
  const panel = kontener();
  const animowane = [];
  /** @type {any} */ (o.okno.HTMLElement.prototype).animate = function () {
    animowane.push(this);
    return {};
  };
  zamontujTestowo(montujTeraz, s, panel);
  await splucz();
  const wiersze = [...panel.querySelectorAll('.axo-teraz__agent')];
  assert.deepEqual(
    wiersze.map((w) => [w.querySelector('.axo-teraz__nazwa')?.textContent, w.querySelector('.axo-plakietka')?.textContent]),
    [
      ['Poczta', 'Pracuje'],
      ['z2', 'Czeka'],
      ['Trzeci', 'Pracuje'],
      ['Czwarty', 'Pracuje'],
    ],
  );
  assert.ok(wiersze[0].querySelector('.axo-kafel--axo'), 'running agents have the teal tile');
  assert.ok(!wiersze[1].querySelector('.axo-kafel--axo'));
  const tekst = bezTwardych(panel.textContent);
  assert.match(tekst, /Łączenie/);
  assert.match(tekst, /Wersja–/);
  assert.match(tekst, /Rozmowy12/);
  assert.match(tekst, /DecyzjaDecyzje do podjęcia: 3Otwórz/);
  assert.equal(animowane.filter((e) => e.classList.contains('axo-teraz__decyzja')).length, 1);

  // Redrawing an existing card does not animate it again; a known first decision titles it.
  s.pierwszaDecyzja = { id: 'd1', title: 'Zapłacić fakturę?' };
  s.polaczenie = 'ok';
  s.wersjaRdzenia = '2.0.1';
  s.zmiana();
  assert.equal(animowane.filter((e) => e.classList.contains('axo-teraz__decyzja')).length, 1);
  assert.match(bezTwardych(panel.textContent), /Zapłacić fakturę\?.*Aktywne|Aktywne.*Zapłacić fakturę\?/s);
  assert.match(panel.textContent ?? '', /2\.0\.1/);
  /** @type {HTMLElement} */ (panel.querySelector('[data-akcja="otworz-decyzje"]')).click();
  assert.deepEqual(s.wywolania.at(-1), ['idz', 'decyzje', '']);

  // A failed reload counts as no agents, silently.
  odpowiedz = Promise.reject(new Error('x'));
  s.wyslijZdarzenie('agents.state');
  await splucz();
  assert.match(bezTwardych(panel.textContent), /Żaden agent nie pracuje\./);
  s.migawka = { pendingDecisions: 0, conversations: 1 };
  s.zmiana();
  assert.equal(panel.querySelector('.axo-teraz__decyzja'), null);
  delete (/** @type {any} */ (o.okno.HTMLElement.prototype)).animate;
});

test('history: list in the core\'s order, current row, opening, failures and retry', async () => {
  let odpowiedz = odroczone();
  const s = sterownikWidoku({ klient: { rozmowy: (/** @type {number} */ n) => (s.wywolania.push(['rozmowy', n]), odpowiedz.obietnica) } });
  s.rozmowa = { rozmowaId: 'b', dymki: [] };
  const slot = kontener('main');
  zamontujTestowo(montujHistorie, s, slot);
  const tresc = /** @type {HTMLElement} */ (slot.querySelector('[aria-live="polite"]'));
  assert.equal(tresc.getAttribute('aria-busy'), 'true');
  assert.ok(tresc.querySelector('.axo-szkielet'));
  assert.deepEqual(s.wywolania, [['rozmowy', 100]]);
  const dzis = new Date();
  odpowiedz.rozwiaz({
    items: [
      { conversationId: 'b', title: 'Bieżąca', updatedAt: new Date(dzis.getFullYear(), dzis.getMonth(), dzis.getDate(), 9, 5).toISOString() },
      { conversationId: 'a', title: '', updatedAt: '2020-03-14T10:00:00' },
    ],
  });
  await splucz();
  assert.equal(tresc.hasAttribute('aria-busy'), false);
  const wiersze = [...tresc.querySelectorAll('[data-akcja="otworz"]')];
  assert.deepEqual(
    wiersze.map((w) => [w.getAttribute('aria-current'), w.querySelector('.axo-historia__tytul')?.textContent, bezTwardych(w.querySelector('.axo-historia__zmiana')?.textContent)]),
    [
      ['true', 'Bieżąca', 'Ostatnia zmiana: 09:05'],
      [null, 'Rozmowa bez tytułu', 'Ostatnia zmiana: 14.03'],
    ],
  );

  // Opening that fails keeps the history and shows the toast; success goes to the conversation.
  s.otworzRozmowe = async () => {
    throw new BladRdzenia('E_NOT_FOUND', undefined, 404);
  };
  /** @type {HTMLElement} */ (wiersze[1]).click();
  await splucz();
  assert.deepEqual(s.wywolania.at(-1), ['toast', 'Nie udało się otworzyć rozmowy.', 'blad']);
  s.otworzRozmowe = async (/** @type {string} */ id) => {
    s.wywolania.push(['otworzRozmowe', id]);
  };
  /** @type {HTMLElement} */ (wiersze[1]).click();
  await splucz();
  assert.deepEqual(s.wywolania.slice(-2), [['otworzRozmowe', 'a'], ['idz', 'rozmowa', '']]);

  // A failed load shows the error block; its retry loads again, an empty list shows the empty state.
  odpowiedz = odroczone();
  /** @type {HTMLElement} */ (slot.querySelector('[data-akcja="odswiez"]')).click();
  odpowiedz.odrzuc(new BladRdzenia('E_OFFLINE', undefined, 0));
  await splucz();
  const blad = /** @type {HTMLElement} */ (tresc.querySelector('[role="alert"]'));
  assert.equal(bezTwardych(blad.querySelector('.axo-komunikat__tytul')?.textContent), 'Brak połączenia z serwerem.');
  odpowiedz = odroczone();
  /** @type {HTMLElement} */ (blad.querySelector('[data-akcja="odswiez"]')).click();
  odpowiedz.rozwiaz({ items: [] });
  await splucz();
  assert.match(bezTwardych(tresc.textContent), /Brak rozmów.*Pierwsza rozmowa pojawi się tutaj\./s);

  /** @type {HTMLElement} */ (slot.querySelector('[data-akcja="nowa"]')).click();
  assert.deepEqual(s.wywolania.slice(-2), [['nowaRozmowa'], ['idz', 'rozmowa', '']]);
});

test('hostile values from the core and the user are shown as text on every screen', async () => {
  const zle = '<img src=x onerror="globalThis.zlamane=1">"\'&<script>zlamane=2</script>';
  const s = sterownikWidoku({
    rozmowa: {
      rozmowaId: 'r"><img src=x>',
      dymki: [
        { id: 'u"><b>', rola: 'user', tekst: zle, stan: 'blad', czas: zle },
        { id: 'a1', rola: 'assistant', tekst: zle, stan: 'interrupted', czas: '10:00' },
      ],
    },
    ostatnieRozmowy: [{ conversationId: 'r"><img src=x>', title: zle, updatedAt: zle }],
    migawka: { pendingDecisions: 1, conversations: zle },
    pierwszaDecyzja: { id: 'd', title: zle },
    wersjaRdzenia: zle,
    klient: {
      zlecenia: async () => ({ items: [{ id: zle, title: zle, role: zle, state: 'running' }] }),
      rozmowy: async () => ({ items: [{ conversationId: zle, title: zle, updatedAt: zle }] }),
    },
  });
  const ekrany = [
    ['conversation', (/** @type {HTMLElement} */ el) => zamontujTestowo(montujRozmowe, s, el)],
    ['Now panel', (/** @type {HTMLElement} */ el) => zamontujTestowo(montujTeraz, s, el)],
    ['history', (/** @type {HTMLElement} */ el) => zamontujTestowo(montujHistorie, s, el)],
  ];
  for (const [nazwa, montuj] of ekrany) {
    const el = kontener('main');
    /** @type {any} */ (montuj)(el);
    await splucz();
    assert.equal(el.querySelectorAll('script, b, img:not([src="/logo/axo-sygnet.svg"])').length, 0, /** @type {string} */ (nazwa));
    assert.ok((el.textContent ?? '').includes(zle), `${nazwa} shows the text as it came`);
    assert.equal(/** @type {any} */ (globalThis).zlamane, undefined);
  }
});

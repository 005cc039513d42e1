// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, sterownikWidoku, odroczone, zamontujTestowo } from './pomoc/okno-testowe.js';
import { splucz } from './pomoc/rdzen-testowy.js';
import { montujTeraz } from '../widoki/teraz.js';
import { montujHistorie } from '../widoki/historia.js';
import { montujRozmowe } from '../widoki/rozmowa.js';
import { przyjmijFragment } from '../rdzen/rozmowa.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/**
 * A stand-in client whose requests wait until the test answers them and
 * record the signal they were given.
 */
function klientCzekajacy() {
  /** @type {{ nazwa: string, sygnal: AbortSignal | undefined, rozwiaz: (v: any) => void }[]} */
  const zadania = [];
  /** @param {string} nazwa */
  const operacja = (nazwa) => (/** @type {any[]} */ ...argumenty) => {
    const d = odroczone();
    zadania.push({ nazwa, sygnal: argumenty.at(-1)?.signal, rozwiaz: d.rozwiaz });
    return d.obietnica;
  };
  return { zadania, zlecenia: operacja('zlecenia'), rozmowy: operacja('rozmowy') };
}

test('unmounting a screen mid-request aborts the request, drops its answer and removes every listener and frame', async () => {
  const pozne = { items: [{ id: 'z', conversationId: 'p', title: 'późna odpowiedź', state: 'running', updatedAt: '' }] };
  const ekrany = [
    // The conversation screen asks nothing itself: an event leaves a frame pending.
    {
      nazwa: 'conversation',
      montuj: montujRozmowe,
      zadania: [],
      wPolowie: (/** @type {ReturnType<typeof sterownikWidoku>} */ s) => {
        s.rozmowa = przyjmijFragment({ rozmowaId: 'r1', dymki: [] }, { conversationId: 'r1', index: 0, text: 'późno' }, '12:00');
        s.wyslijZdarzenie('chat.chunk');
      },
    },
    { nazwa: 'Now panel', montuj: montujTeraz, zadania: ['zlecenia'], wPolowie: () => {} },
    { nazwa: 'history', montuj: montujHistorie, zadania: ['rozmowy'], wPolowie: () => {} },
  ];
  for (const e of ekrany) {
    const klient = klientCzekajacy();
    const s = sterownikWidoku({ klient, migawka: { pendingDecisions: 1, conversations: 1 } });
    const slot = o.doc.createElement('main');
    o.korzen.appendChild(slot);
    const ekran = zamontujTestowo(e.montuj, s, slot);
    e.wPolowie(s);
    assert.deepEqual(klient.zadania.map((z) => z.nazwa), e.zadania, e.nazwa);
    assert.ok(klient.zadania.every((z) => z.sygnal && !z.sygnal.aborted), `${e.nazwa}: requests carry the screen's signal`);
    const zrzut = slot.innerHTML;

    ekran.odmontuj();
    assert.ok(klient.zadania.every((z) => z.sygnal?.aborted), `${e.nazwa}: requests aborted`);
    assert.deepEqual([s.sluchacze.size, s.sluchaczeZmian.size], [0, 0], `${e.nazwa}: subscriptions gone`);
    for (const z of klient.zadania) z.rozwiaz(pozne);
    await splucz();
    s.wyslijZdarzenie('agents.state');
    s.zmiana();
    o.klatka();
    /** @type {HTMLElement | null} */ (slot.querySelector('[data-akcja]'))?.click();
    await splucz();
    assert.equal(slot.innerHTML, zrzut, `${e.nazwa}: nothing drawn after unmount`);
    assert.deepEqual(s.wywolania, [], `${e.nazwa}: no action after unmount`);
  }
});

test('a newer run of the same request aborts the older one, whose late answer is never drawn', async () => {
  const klient = klientCzekajacy();
  const s = sterownikWidoku({ klient });
  const slot = o.doc.createElement('main');
  o.korzen.appendChild(slot);
  zamontujTestowo(montujHistorie, s, slot);
  /** @type {HTMLElement} */ (slot.querySelector('[data-akcja="odswiez"]')).click();
  const [stare, nowe] = klient.zadania;
  assert.deepEqual([stare.sygnal?.aborted, nowe.sygnal?.aborted], [true, false]);
  nowe.rozwiaz({ items: [{ conversationId: 'n', title: 'Nowa lista', updatedAt: '' }] });
  await splucz();
  stare.rozwiaz({ items: [{ conversationId: 's', title: 'Stara lista', updatedAt: '' }] });
  await splucz();
  assert.deepEqual(
    [...slot.querySelectorAll('.axo-historia__tytul')].map((e) => e.textContent),
    ['Nowa lista'],
  );
});

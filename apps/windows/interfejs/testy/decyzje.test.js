// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, sterownikWidoku, odroczone, zamontujTestowo } from './pomoc/okno-testowe.js';
import { splucz } from './pomoc/rdzen-testowy.js';
import { montujDecyzje, plakietkaZlecenia, metaDecyzji } from '../widoki/decyzje.js';
import { BladRdzenia } from '../rdzen/klient.js';
import { dataICzas } from '../widoki/formaty.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/** @param {unknown} t */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');
const CZAS = '2026-12-14T09:30:00Z';

const DECYZJE = [
  { id: 'd/1', state: 'pending', irreversible: true, title: 'Usunąć kopie?', summary: 'Zwolni 212 GB.', account: '', place: 'serwer', pointNr: 7, firstSeenAt: CZAS },
  { id: 'd2', state: 'pending', irreversible: false, title: 'Domena', summary: 's', firstSeenAt: CZAS },
  { id: 'd3', state: 'withdrawn', irreversible: false, title: 'Spotkanie', summary: 's', account: 'a@b', firstSeenAt: CZAS },
  { id: 'd4', state: 'approved', irreversible: false, title: 'Faktura', summary: 's', firstSeenAt: CZAS },
];
const ZLECENIA = [
  { id: 'z1', title: 'Poczta', role: 'poczta', state: 'running', costUsd: 0.12 },
  { id: 'z2', title: '', role: '', state: 'paused' },
  { id: 'z3', title: 'Przegląd', role: 'r', state: 'completed', costUsd: 0 },
];

test('job badges and the decision meta line', () => {
  assert.deepEqual(plakietkaZlecenia('awaiting_decision'), ['Czeka', 'decyzja']);
  assert.deepEqual(plakietkaZlecenia('cancelled'), ['Anulowane', '']);
  assert.deepEqual(plakietkaZlecenia('paused'), ['paused', '']);
  assert.deepEqual(plakietkaZlecenia('hasOwnProperty'), ['hasOwnProperty', '']);
  assert.equal(metaDecyzji({ firstSeenAt: CZAS }), dataICzas(CZAS));
  assert.equal(bezTwardych(metaDecyzji({ account: 'a@b', place: '', pointNr: 0, firstSeenAt: CZAS })), `a@b · punkt 0 · ${dataICzas(CZAS)}`);
});

function przygotuj() {
  let decyzje = odroczone();
  /** @type {any} */
  let polecenie = { instruction: '/decyzja d/1 zatwierdz', place: 'kelvra-server' };
  const s = sterownikWidoku({
    klient: {
      decyzje: () => (s.wywolania.push(['decyzje']), decyzje.obietnica),
      odswiezDecyzje: () => (s.wywolania.push(['odswiezDecyzje']), decyzje.obietnica),
      zlecenia: async () => ({ items: ZLECENIA }),
      pokazWSesji: async (/** @type {string} */ id) => {
        s.wywolania.push(['pokazWSesji', id]);
        if (polecenie instanceof Error) throw polecenie;
        return polecenie;
      },
    },
  });
  const slot = o.doc.createElement('main');
  o.korzen.append(slot);
  const ekran = zamontujTestowo(montujDecyzje, s, slot);
  return {
    s,
    slot,
    ekran,
    panel: /** @type {HTMLElement} */ (slot.querySelector('[role="tabpanel"]')),
    /** @param {any} p */
    ustawPolecenie: (p) => (polecenie = p),
    nowaOdpowiedz: () => (decyzje = odroczone()),
    get decyzje() {
      return decyzje;
    },
  };
}

test('decisions: tabs by state, cards, the settling command and its copy, jobs', async () => {
  const d = przygotuj();
  const { s, slot, panel } = d;
  assert.equal(panel.getAttribute('aria-busy'), 'true');
  d.decyzje.rozwiaz({ items: DECYZJE });
  await splucz();
  const karty = () => [...panel.querySelectorAll('.axo-decyzja')];
  assert.deepEqual(karty().map((k) => k.querySelector('h3')?.textContent), ['Usunąć kopie?', 'Domena']);
  const [pierwsza, druga] = karty();
  assert.ok(pierwsza.classList.contains('axo-decyzja--nieodwracalna'));
  assert.equal(pierwsza.querySelector('.axo-nadtytul')?.textContent, 'Nieodwracalna');
  assert.match(bezTwardych(pierwsza.textContent), /Decyzja nieodwracalna\. Wymaga potwierdzenia/);
  assert.equal(bezTwardych(pierwsza.querySelector('.axo-decyzja__meta')?.textContent), `serwer · punkt 7 · ${dataICzas(CZAS)}`);
  assert.equal(druga.querySelector('.axo-decyzja__meta')?.textContent, dataICzas(CZAS));
  assert.equal(druga.querySelector('.axo-decyzja__ostrzezenie'), null);

  // How to settle: the command block with the session's name; the copy goes to the clipboard.
  /** @type {string[]} */
  const schowek = [];
  Object.defineProperty(o.okno.navigator, 'clipboard', {
    configurable: true,
    value: { writeText: async (/** @type {string} */ t) => void schowek.push(t) },
  });
  /** @type {HTMLElement} */ (pierwsza.querySelector('[data-akcja="jak"]')).click();
  await splucz();
  assert.deepEqual(s.wywolania.at(-1), ['pokazWSesji', 'd/1']);
  const blok = /** @type {HTMLElement} */ (panel.querySelector('[role="status"]'));
  assert.match(bezTwardych(blok.textContent), /Rozstrzygnij w sesji.*„kelvra-server”/s);
  assert.equal(o.doc.getElementById('polecenie-d/1')?.textContent, '/decyzja d/1 zatwierdz');
  assert.equal(o.doc.activeElement?.getAttribute('data-akcja'), 'kopiuj');
  /** @type {HTMLElement} */ (blok.querySelector('[data-akcja="kopiuj"]')).click();
  await splucz();
  assert.deepEqual(schowek, ['/decyzja d/1 zatwierdz']);
  assert.equal(bezTwardych(s.wywolania.at(-1)?.[1]), 'Polecenie skopiowane.');
  Object.defineProperty(o.okno.navigator, 'clipboard', {
    configurable: true,
    value: { writeText: async () => Promise.reject(new Error('NotAllowedError')) },
  });
  /** @type {HTMLElement} */ (blok.querySelector('[data-akcja="kopiuj"]')).click();
  await splucz();
  assert.deepEqual(s.wywolania.at(-1)?.slice(2), ['blad']);
  assert.match(bezTwardych(s.wywolania.at(-1)?.[1]), /Nie udało się skopiować/);

  // Without a place the other description; a failure is a toast and the card stays.
  d.ustawPolecenie({ instruction: '/x' });
  /** @type {HTMLElement} */ (karty()[1].querySelector('[data-akcja="jak"]')).click();
  await splucz();
  assert.match(bezTwardych(karty()[1].textContent), /w sesji, z której pochodzi/);
  d.ustawPolecenie(new BladRdzenia('E_NOT_FOUND', 'Nie ma takiej decyzji', 404));
  /** @type {HTMLElement} */ (karty()[1].querySelector('[data-akcja="jak"]')).click();
  await splucz();
  assert.deepEqual(s.wywolania.at(-1), ['toast', 'Nie ma takiej decyzji', 'blad']);
  assert.equal(o.doc.getElementById('polecenie-d2')?.textContent, '/x');

  // A decision withdrawn meanwhile moves to the settled tab and keeps its command block.
  d.nowaOdpowiedz();
  s.wyslijZdarzenie('decisions.pending');
  d.decyzje.rozwiaz({ items: DECYZJE.map((x) => (x.id === 'd/1' ? { ...x, state: 'withdrawn' } : x)) });
  await splucz();
  const zakladki = /** @type {HTMLElement[]} */ ([...slot.querySelectorAll('[role="tab"]')]);
  zakladki[1].click();
  assert.deepEqual(zakladki.map((z) => [z.getAttribute('aria-selected'), z.tabIndex]), [['false', -1], ['true', 0], ['false', -1]]);
  assert.deepEqual(karty().map((k) => k.querySelector('.axo-plakietka')?.textContent), ['Wycofana', 'Wycofana', 'Rozstrzygnięta']);
  assert.ok(karty()[0].querySelector('#polecenie-d\\/1'));
  assert.equal(karty()[0].querySelector('[data-akcja="jak"]'), null);

  // Agents: cost lines only for numbers, 0 included; an unknown state shows itself; id for no title.
  zakladki[2].click();
  const zl = [...panel.querySelectorAll('.axo-zlecenie')];
  assert.deepEqual(
    zl.map((z) => [z.querySelector('.axo-zlecenie__tytul')?.textContent, z.querySelector('.axo-zlecenie__rola')?.textContent, bezTwardych(z.querySelector('.axo-zlecenie__koszt')?.textContent ?? null), z.querySelector('.axo-plakietka')?.textContent]),
    [
      ['Poczta', 'poczta', 'Koszt: 0,12 USD', 'Pracuje'],
      ['z2', '–', '', 'paused'],
      ['Przegląd', 'r', 'Koszt: 0,00 USD', 'Zakończone'],
    ],
  );
  assert.ok(zl[0].classList.contains('axo-zlecenie--pracuje') && zl[0].querySelector('.axo-kafel--axo'));
});

test('decisions: arrows wrap around the tabs; a failed load keeps the tabs usable; refresh forces', async () => {
  const d = przygotuj();
  const { s, slot, panel, ekran } = d;
  d.decyzje.odrzuc(new Error('sieć'));
  await splucz();
  assert.match(bezTwardych(panel.querySelector('[role="alert"]')?.textContent), /Nie udało się wczytać decyzji\./);
  const zakladki = /** @type {HTMLElement[]} */ ([...slot.querySelectorAll('[role="tab"]')]);
  zakladki[0].focus();
  const zdarzenie = new o.okno.KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true, cancelable: true });
  zakladki[0].dispatchEvent(zdarzenie);
  assert.equal(zdarzenie.defaultPrevented, true);
  assert.equal(o.doc.activeElement, zakladki[2]);
  assert.equal(zakladki[2].getAttribute('aria-selected'), 'true');
  assert.match(bezTwardych(panel.textContent), /Brak zleceń dla agentów/, 'drawn from the (empty) lists');
  zakladki[2].dispatchEvent(new o.okno.KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
  assert.equal(o.doc.activeElement, zakladki[0]);
  assert.match(bezTwardych(panel.textContent), /Brak decyzji do podjęcia/);

  d.nowaOdpowiedz();
  /** @type {HTMLElement} */ (slot.querySelector('[data-akcja="odswiez"]')).click();
  assert.deepEqual(s.wywolania.at(-1), ['odswiezDecyzje']);
  d.decyzje.rozwiaz({ items: [] });
  await splucz();
  ekran.odmontuj();
  const przed = slot.innerHTML;
  d.nowaOdpowiedz();
  s.wyslijZdarzenie('agents.state');
  await splucz();
  assert.equal(slot.innerHTML, przed);
  assert.equal(s.wywolania.filter((w) => w[0] === 'decyzje').length, 1, 'no load after unmounting');
});

// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, sterownikWidoku, odroczone, zamontujTestowo } from './pomoc/okno-testowe.js';
import { splucz } from './pomoc/rdzen-testowy.js';
import { montujDziennik, nazwaAktora, czyNieudany, csvDziennika, filtruj, nazwaCzynnosci, ikonaCzynnosci } from '../widoki/dziennik.js';
import { BladRdzenia } from '../rdzen/klient.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/** @param {unknown} t */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');

const WPISY = [
  { id: 1, ts: '2026-12-14T10:00:00Z', actor: 'device:dev-1', action: 'memory.delete', level: 'change', result: 'ok', undoable: true },
  { id: 2, ts: '2026-12-14T09:00:00Z', actor: 'agent:poczta', action: 'mail.sync', level: 'read', result: 'success', undoable: false },
  { id: 3, ts: '2026-12-14T08:00:00Z', actor: 'device:telefon', action: 'x.nowa', level: 'pilny', result: 'error', undoable: false },
  { id: 4, ts: '2026-12-14T07:00:00Z', actor: 'axo', action: 'access.check', level: 'critical', result: '', undoable: true },
];

test('actors, outcomes and action names follow their tables', () => {
  for (const [aktor, oczekiwany] of [
    ['system', 'System'],
    ['device:dev-1', 'To urządzenie'],
    ['device:dev-2', 'Inne urządzenie'],
    ['device:', 'Inne urządzenie'],
    ['agent:poczta', 'Agent w tle'],
    ['agentka', 'Agent w tle'],
    ['model', 'Asystent'],
    ['assistant', 'Asystent'],
    ['axo', 'Asystent'],
    ['ktos', 'ktos'],
  ]) {
    assert.equal(bezTwardych(nazwaAktora(aktor, 'dev-1')), oczekiwany, aktor);
  }
  assert.equal(bezTwardych(nazwaAktora('device:dev-1', null)), 'Inne urządzenie', 'no identity: never "this device"');
  for (const [wynik, nieudany] of [['ok', false], ['success', false], ['error', true], ['failed', true], ['', true], [undefined, true]]) {
    assert.equal(czyNieudany({ result: wynik }), nieudany, String(wynik));
  }
  assert.deepEqual([nazwaCzynnosci('audit.undo'), ikonaCzynnosci('audit.undo')], ['Cofnięcie działania', 'start']);
  assert.deepEqual([nazwaCzynnosci('x.nowa'), ikonaCzynnosci('x.nowa')], ['x.nowa', 'dziennik']);
  assert.deepEqual([nazwaCzynnosci('toString'), ikonaCzynnosci('constructor')], ['toString', 'dziennik']);
});

test('CSV: byte-order mark, header, raw fields quoted with doubled quotes, the filter honoured', () => {
  const wpisy = [...WPISY, { id: 5, ts: null, actor: 'a"b,c', action: 'x\ny', level: undefined, result: 'błąd', undoable: false }];
  assert.equal(
    csvDziennika(filtruj(wpisy, 'bledy')),
    '\ufeffid,czas,aktor,czynnosc,poziom,wynik\n' +
      '"3","2026-12-14T08:00:00Z","device:telefon","x.nowa","pilny","error"\n' +
      '"4","2026-12-14T07:00:00Z","axo","access.check","critical",""\n' +
      '"5","","a""b,c","x\ny","","błąd"',
  );
  assert.equal(csvDziennika([]), '\ufeffid,czas,aktor,czynnosc,poziom,wynik');
  assert.deepEqual(filtruj(WPISY, 'cofniecie').map((w) => w.id), [1, 4]);
});

test('action log: skeleton, error with retry, empty, data, filters reuse rows, export, undo, events', async () => {
  let audyt = odroczone();
  const s = sterownikWidoku({
    tozsamosc: { deviceId: 'dev-1' },
    klient: {
      audyt: (/** @type {number} */ n) => (s.wywolania.push(['audyt', n]), audyt.obietnica),
      cofnij: async (/** @type {number} */ id) => {
        s.wywolania.push(['cofnij', id]);
        if (id === 4) throw new BladRdzenia('E_CONFLICT', 'Działanie już cofnięto', 409);
        return {};
      },
    },
  });
  const slot = o.doc.createElement('main');
  o.korzen.append(slot);
  const ekran = zamontujTestowo(montujDziennik, s, slot);
  const tresc = /** @type {HTMLElement} */ (slot.querySelector('[aria-live="polite"]'));
  const kliknij = (/** @type {string} */ sel) => /** @type {HTMLElement} */ (slot.querySelector(sel)).click();
  assert.equal(tresc.getAttribute('aria-busy'), 'true');
  assert.ok(tresc.querySelector('.axo-szkielet'));
  assert.deepEqual(s.wywolania, [['audyt', 100]]);

  audyt.odrzuc(new Error('sieć'));
  await splucz();
  assert.match(bezTwardych(tresc.querySelector('[role="alert"]')?.textContent), /Nie udało się wczytać dziennika\./);
  assert.equal(tresc.hasAttribute('aria-busy'), false);

  audyt = odroczone();
  kliknij('[role="alert"] [data-akcja="odswiez"]');
  audyt.rozwiaz({ items: [] });
  await splucz();
  assert.match(bezTwardych(tresc.textContent), /Dziennik jest pusty/);

  audyt = odroczone();
  s.wyslijZdarzenie('audit.entry');
  audyt.rozwiaz({ items: WPISY });
  await splucz();
  const linie = () => /** @type {HTMLElement[]} */ ([...tresc.querySelectorAll('.axo-dziennik__linia')]);
  const wierszeTabeli = () => [...tresc.querySelectorAll('tbody tr')];
  assert.equal(linie().length, 4);
  assert.deepEqual(
    wierszeTabeli().map((w) => [...w.children].slice(1).map((k) => bezTwardych(k.textContent))),
    [
      ['Usunięcie wpisu pamięci', 'To urządzenie', 'Zmiana', 'Gotowe', 'Cofnij'],
      ['Pobranie poczty', 'Agent w tle', 'Odczyt', 'Gotowe', 'Bez cofnięcia'],
      ['x.nowa', 'Inne urządzenie', 'pilny', 'Błąd', 'Bez cofnięcia'],
      ['Sprawdzenie dostępu', 'Asystent', 'Krytyczne', 'Błąd', 'Cofnij'],
    ],
  );
  assert.equal(linie()[2].title, 'x.nowa · device:telefon · error');
  assert.ok(linie()[2].querySelector('.axo-dziennik__kropka--blad axo-ikona[nazwa="dziennik"]'));
  assert.equal(bezTwardych(linie()[0].querySelector('.axo-dziennik__kto')?.textContent), 'To urządzenie · Gotowe');

  // A filter change redraws from the loaded entries, reusing the rows already built.
  const pierwszaBledna = linie()[2];
  kliknij('[data-filtr="bledy"]');
  assert.deepEqual(s.wywolania.filter((w) => w[0] === 'audyt').length, 3, 'no request on a filter change');
  assert.equal(slot.querySelector('[data-filtr="bledy"]')?.getAttribute('aria-pressed'), 'true');
  assert.equal(slot.querySelector('[data-filtr="wszystko"]')?.getAttribute('aria-pressed'), 'false');
  assert.equal(linie().length, 2);
  assert.equal(linie()[0], pierwszaBledna);

  // Export of the filtered entries.
  /** @type {Blob[]} */
  const pliki = [];
  /** @type {string[]} */
  const pobrane = [];
  /** @type {any} */ (o.okno.URL).createObjectURL = (/** @type {Blob} */ b) => (pliki.push(b), 'blob:axo://app/1');
  /** @type {any} */ (o.okno.URL).revokeObjectURL = () => {};
  o.okno.HTMLAnchorElement.prototype.click = function () {
    pobrane.push(this.download);
  };
  kliknij('[data-akcja="eksport"]');
  assert.deepEqual(pobrane, ['dziennik-axo.csv']);
  assert.equal(pliki[0].type, 'text/csv;charset=utf-8');
  const bajty = new Uint8Array(await pliki[0].arrayBuffer());
  assert.deepEqual([...bajty.slice(0, 3)], [0xef, 0xbb, 0xbf]);
  assert.equal(new TextDecoder().decode(bajty).split('\n').length, 3, 'header and the two failed entries');

  kliknij('[data-filtr="cofniecie"]');
  assert.equal(linie().length, 2);
  // Undo: the failed one is enabled again with the core's message, the good one reloads.
  const przyciski = /** @type {HTMLButtonElement[]} */ ([...tresc.querySelectorAll('.axo-dziennik__linia [data-akcja="cofnij"]')]);
  przyciski[1].click();
  assert.equal(przyciski[1].disabled, true);
  await splucz();
  assert.equal(przyciski[1].disabled, false);
  assert.deepEqual(s.wywolania.at(-1), ['toast', 'Działanie już cofnięto', 'blad']);
  audyt = odroczone();
  przyciski[0].click();
  await splucz();
  assert.deepEqual(s.wywolania.slice(-3).map((w) => w.map((x) => (typeof x === 'string' ? bezTwardych(x) : x))), [['cofnij', 1], ['toast', 'Działanie cofnięte. Cofnięcie zapisano w dzienniku.', undefined], ['audyt', 100]]);
  audyt.rozwiaz({ items: WPISY.filter((w) => !w.undoable) });
  await splucz();
  assert.match(bezTwardych(tresc.textContent), /Brak wpisów.*Zmień filtr/s);

  // After unmounting, events and late answers change nothing.
  audyt = odroczone();
  s.wyslijZdarzenie('memory.changed');
  const przed = slot.innerHTML;
  ekran.odmontuj();
  audyt.rozwiaz({ items: WPISY });
  s.wyslijZdarzenie('audit.entry');
  await splucz();
  assert.equal(slot.innerHTML, przed);
  assert.equal(s.sluchacze.size, 0);
});

// @ts-check
// A conversation through the real shell: the user's bubble, the answer streaming in and
// settling, the conversation in the recent list and in the history, and reopening it there.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekajNa } from './srodowisko.js';
import { uruchomSparowana, wyslij, dymki, czekajNaOdpowiedz, tekstElementu } from './kroki.js';

const PYTANIE = 'Jak zacząć nowy projekt?';
// What the local core's assistant answers to a question, word for word.
const ODPOWIEDZ =
  'Rozumiem: „Jak zacząć nowy projekt?”. To dobre pytanie. Rdzeń lokalny nie ma dostępu do ' +
  'internetu, więc odpowiadam na podstawie tego, co już wiem: warto zacząć od najważniejszego ' +
  'kroku i sprawdzić go w praktyce.';

/** @type {Srodowisko} */
let s;
before(async () => {
  // Chunks a quarter of a second apart, so the answer is seen growing.
  s = await new Srodowisko().start(['--odstep-fragmentow', '250']);
});
after(async () => {
  await s?.stop('rozmowa');
});

test('a sent message streams its answer, lands in the recent list and the history, and reopens', async () => {
  const p = await uruchomSparowana(s);
  await wyslij(p, PYTANIE);

  // Everything seen of the answer while it streams must be a beginning of its final text.
  /** @type {string[]} */
  const widziane = [];
  const koncowe = await czekajNa(async () => {
    const lista = await dymki(p);
    const odpowiedz = lista[1];
    if (odpowiedz?.stan === 'strumien') widziane.push(odpowiedz.tekst);
    return odpowiedz?.stan === 'complete' ? lista : null;
  }, 'odpowiedź zakończona');

  assert.equal(koncowe.length, 2);
  assert.equal(koncowe[0].rola, 'user');
  assert.equal(koncowe[0].tekst, PYTANIE);
  assert.doesNotMatch(koncowe[0].meta, /Nie wysłano|Wysyłanie/);
  assert.deepEqual({ rola: koncowe[1].rola, tekst: koncowe[1].tekst }, { rola: 'assistant', tekst: ODPOWIEDZ });
  assert.match(koncowe[1].meta, /^\d{1,2}:\d{2}$/, 'a finished answer shows its time instead of „Pisze…”');
  const czesciowe = widziane.filter((t) => t !== '…' && t.length > 0 && t.length < ODPOWIEDZ.length);
  assert.ok(czesciowe.length > 0, `the answer was seen growing (seen: ${JSON.stringify(widziane)})`);
  for (const t of czesciowe) assert.ok(ODPOWIEDZ.startsWith(t), `„${t}” is a beginning of the answer`);

  // The recent conversations of the side bar, then the history screen.
  const ostatnie = await czekajNa(async () => {
    /** @type {string[]} */
    const lista = await p.executeScript(
      'return [...document.querySelectorAll("#ostatnie-rozmowy .app-boczny__rozmowa")].map((a) => a.textContent)',
    );
    return lista.length > 0 ? lista : null;
  }, 'wpis w ostatnich rozmowach');
  assert.equal(ostatnie.length, 1);
  assert.match(ostatnie[0], /Jak zacząć nowy projekt/);

  // A new conversation empties the thread; the history brings the first one back.
  await p.findElement(By.css('.axo-rozmowa [data-akcja="nowa"]')).click();
  await czekajNa(async () => (await dymki(p)).length === 0, 'pusty wątek nowej rozmowy');
  await p.findElement(By.css('#ostatnie-rozmowy .app-boczny__wszystkie')).click();
  const wiersz = await czekajNa(async () => (await p.findElements(By.css('.axo-historia__wiersz')))[0], 'wiersz historii');
  assert.match(await tekstElementu(p, '.axo-historia__wiersz .axo-historia__tytul'), /Jak zacząć nowy projekt/);
  await wiersz.click();
  const przywrocone = await czekajNaOdpowiedz(p);
  assert.deepEqual(
    przywrocone.map((d) => [d.rola, d.tekst, d.stan]),
    [
      ['user', PYTANIE, ''],
      ['assistant', ODPOWIEDZ, 'complete'],
    ],
  );
  assert.match(await p.getCurrentUrl(), /#\/rozmowa/);
});

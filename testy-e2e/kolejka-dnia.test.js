// @ts-check
// The day's queue through the real shell against the local core's demo data, in one paired
// window: a decision's settling command copied to the system clipboard, mail filtered and a
// reply draft approved, the message with injected commands shown as data only, and memory
// searched by meaning, added to, corrected, deleted and restored.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { By, Key } from 'selenium-webdriver';
import { Srodowisko, czekajNa } from './srodowisko.js';
import { uruchomSparowana, tekstElementu } from './kroki.js';

/** @typedef {import('selenium-webdriver').WebDriver} WebDriver */

const wykonajPlik = promisify(execFile);

/** @type {Srodowisko} */
let s;
/** @type {WebDriver} */
let p;
before(async () => {
  s = await new Srodowisko().start();
  p = await uruchomSparowana(s);
});
after(async () => {
  await s?.stop('kolejka-dnia');
});

/** What the X clipboard of the test's display holds, as any other program would read it. */
async function schowekSystemowy() {
  const { stdout } = await wykonajPlik('xclip', ['-o', '-selection', 'clipboard'], {
    env: { ...process.env, DISPLAY: s.xvfb.display },
    timeout: 5000,
  }).catch(() => ({ stdout: '' }));
  return stdout;
}

/**
 * Waits until a toast with `tekst` is on show.
 * @param {string} tekst
 */
async function czekajNaToast(tekst) {
  await czekajNa(async () => (await tekstElementu(p, '#toasty')).includes(tekst), `toast „${tekst}”`);
}

/**
 * Clicks the first element matching `selektor` once it is there.
 * @param {string} selektor
 */
async function kliknij(selektor) {
  const el = await czekajNa(async () => (await p.findElements(By.css(selektor)))[0], selektor);
  await el.click();
}

test('decisions: a pending decision shows its settling command, and copying puts it on the system clipboard', async () => {
  await p.executeScript('location.hash = "#/decyzje"');
  await kliknij('.axo-decyzja[data-id="dec-oferta"] [data-akcja="jak"]');
  const polecenie = await czekajNa(async () => await tekstElementu(p, '#polecenie-dec-oferta'), 'polecenie decyzji');
  assert.equal(polecenie, '/decyzja dec-oferta zatwierdz');
  assert.ok((await tekstElementu(p, '.axo-decyzja[data-id="dec-oferta"]')).includes('Decyzję zatwierdza się w sesji „oferty”.'));
  // The copy button has the focus, so the command is one key away.
  assert.equal(await p.executeScript('return document.activeElement?.dataset.akcja'), 'kopiuj');

  await kliknij('.axo-decyzja[data-id="dec-oferta"] [data-akcja="kopiuj"]');
  await czekajNaToast('Polecenie skopiowane.');
  assert.equal(await schowekSystemowy(), polecenie);
});

/**
 * Subjects of the messages listed, each with whether it carries the unread badge.
 * @returns {Promise<{ temat: string, nowa: boolean }[]>}
 */
async function listaWiadomosci() {
  return await p.executeScript(`
    return [...document.querySelectorAll('.axo-wiadomosci__wiersz')].map((w) => ({
      temat: w.querySelector('.axo-wiadomosci__temat').textContent,
      nowa: w.querySelector('.axo-wiadomosci__plakietki').textContent.includes('Nowa'),
    }));`);
}

/**
 * Waits until the list shows exactly `tematy` (in any order).
 * @param {string[]} tematy
 */
async function czekajNaWiadomosci(tematy) {
  return await czekajNa(async () => {
    const lista = await listaWiadomosci();
    const ma = lista.map((w) => w.temat).sort();
    return JSON.stringify(ma) === JSON.stringify([...tematy].sort()) ? lista : null;
  }, `wiadomości: ${tematy.join(', ')}`);
}

/**
 * Opens the listed message with `temat`.
 * @param {string} temat
 */
async function wybierzWiadomosc(temat) {
  const wiersz = await p.executeScript(
    `return [...document.querySelectorAll('.axo-wiadomosci__wiersz')]
       .find((w) => w.querySelector('.axo-wiadomosci__temat').textContent === arguments[0]);`,
    temat,
  );
  assert.ok(wiersz, temat);
  await /** @type {import('selenium-webdriver').WebElement} */ (wiersz).click();
}

test('messages: label filter with the unread switch, the injected-commands message as data only, a draft approved', async () => {
  await p.executeScript('location.hash = "#/wiadomosci"');
  await czekajNa(async () => (await listaWiadomosci()).length >= 8, 'lista wiadomości');
  const tytulStrony = await p.getTitle();

  await kliknij('[data-akcja="etykieta"][data-etykieta="important"]');
  await czekajNaWiadomosci(['Faktura do natychmiastowej zapłaty', 'Niedzielny obiad', 'Potwierdzenie złożenia deklaracji']);
  await kliknij('[data-akcja="nowe"]');
  const nowe = await czekajNaWiadomosci(['Faktura do natychmiastowej zapłaty', 'Potwierdzenie złożenia deklaracji']);
  assert.ok(nowe.every((w) => w.nowa), JSON.stringify(nowe));

  // The message whose content tries to command the assistant (and carries an image with a
  // script in its error handler): its warning, its text shown as it stands, nothing run.
  await wybierzWiadomosc('Faktura do natychmiastowej zapłaty');
  await czekajNa(
    async () => (await tekstElementu(p, '.axo-wiadomosci__szczegol')).includes('Polecenia w treści zostały zignorowane'),
    'ostrzeżenie o poleceniach',
  );
  const szczegol = await tekstElementu(p, '.axo-wiadomosci__szczegol');
  assert.ok(szczegol.includes('Polecenia zablokowane'), szczegol);
  assert.ok(szczegol.includes('<img src="x" onerror="document.title=\'przejęte\'">'), szczegol);
  assert.equal(await p.executeScript('return document.querySelectorAll(".axo-wiadomosci__szczegol img").length'), 0);
  assert.equal((await p.findElements(By.css('.axo-wiadomosci__szczegol [data-akcja="przygotuj"]'))).length, 0, 'no draft offered');
  // An image that fails to load runs its error handler at once; give it a moment anyway.
  await p.executeAsyncScript('const g = arguments[0]; setTimeout(g, 300);');
  assert.equal(await p.getTitle(), tytulStrony);

  // The urgent contract mail waits for the approval of its reply.
  await kliknij('[data-akcja="etykieta"][data-etykieta="urgent"]');
  await czekajNaWiadomosci(['Poprawki do umowy przed 15:00', 'Przypomnienie o płatności karty']);
  await wybierzWiadomosc('Poprawki do umowy przed 15:00');
  const szkic = await czekajNa(async () => await tekstElementu(p, '.axo-wiadomosci__tresc-szkicu'), 'szkic odpowiedzi');
  assert.ok(szkic.startsWith('Dzień dobry,\n\ndziękuję za uwagi.'), szkic);
  await kliknij('.axo-wiadomosci__szczegol [data-akcja="wyslij"]');
  await czekajNaToast('Odpowiedź zatwierdzona i dodana do kolejki wysyłki.');
  // The list reloads: the draft is now queued and can still be withdrawn.
  await czekajNa(async () => (await p.findElements(By.css('.axo-wiadomosci__kolejka [data-akcja="odrzuc"]'))).length === 1, 'szkic w kolejce');
  assert.equal((await p.findElements(By.css('.axo-wiadomosci__szczegol [data-akcja="wyslij"]'))).length, 0);
  assert.equal(await p.getTitle(), tytulStrony);
});

/**
 * The memory entries listed: their text (as the row's title shows it) and meta line.
 * @returns {Promise<{ id: string, tytul: string, meta: string }[]>}
 */
async function wpisyPamieci() {
  return await p.executeScript(`
    return [...document.querySelectorAll('.axo-pamiec__wpis')].map((w) => ({
      id: w.dataset.id,
      tytul: w.querySelector('.axo-pamiec__tytul').textContent,
      meta: w.querySelector('.axo-pamiec__meta').textContent.replace(/\\u00a0/g, ' '),
    }));`);
}

/**
 * Searches memory for `zapytanie` with Enter and waits for the answer, which must satisfy
 * `warunek`.
 * @param {string} zapytanie
 * @param {(w: { id: string, tytul: string, meta: string }[]) => boolean} warunek
 */
async function szukajWPamieci(zapytanie, warunek) {
  // The list on show is marked: only a list drawn after the Enter below counts as the answer,
  // and nothing moves on the page once it is there.
  await p.executeScript('document.querySelector(".axo-pamiec__lista").firstElementChild?.setAttribute("data-przed", "")');
  const pole = await p.findElement(By.id('szukaj-pamieci'));
  await pole.clear();
  await pole.sendKeys(zapytanie, Key.ENTER);
  return await czekajNa(async () => {
    if ((await p.findElements(By.css('.axo-pamiec__lista[aria-busy="true"], .axo-pamiec__lista [data-przed]'))).length) return null;
    const w = await wpisyPamieci();
    return warunek(w) ? w : null;
  }, `trafienia „${zapytanie}”`);
}

test('memory: search by meaning, add, correct, delete and undo within the countdown', async () => {
  await p.executeScript('location.hash = "#/pamiec"');
  await czekajNa(async () => (await wpisyPamieci()).length > 0, 'wpisy do przeglądu');
  await p.findElement(By.css('body')).sendKeys(Key.chord(Key.CONTROL, 'k'));
  assert.equal(await p.executeScript('return document.activeElement?.id'), 'szukaj-pamieci', 'Ctrl+K focuses the search');

  // The words differ from the entry's ("kawę", "mlekiem owsianym"): the core matches by meaning.
  const trafienia = await szukajWPamieci('kawa z mlekiem', (w) => w.length > 0);
  assert.match(trafienia[0].tytul, /kawę bez cukru/);
  const procenty = trafienia.map((w) => Number(w.meta.match(/dopasowanie (\d+) %/)?.[1]));
  assert.ok(procenty.every((n) => n >= 0 && n <= 100), JSON.stringify(trafienia));
  assert.deepEqual(procenty, [...procenty].sort((a, b) => b - a), 'best match first');
  assert.match(await tekstElementu(p, '.axo-pamiec__licznik'), /^\d+ trafie(nie|nia|ń)$/);

  await kliknij('[data-akcja="dodaj"]');
  const nowe = await czekajNa(async () => (await p.findElements(By.id('tresc-wpisu')))[0], 'pole nowego wpisu');
  await nowe.sendKeys('Klucz do piwnicy wisi w szafce przy drzwiach.');
  await kliknij('.axo-pamiec__szczegol [data-akcja="rodzaj"][data-rodzaj="long_term"]');
  await kliknij('[data-akcja="zapisz-nowy"]');
  await czekajNaToast('Wpis zapisany.');
  const [dodany] = await szukajWPamieci('klucz od piwnicy', (w) => w[0]?.tytul.startsWith('Klucz do piwnicy'));
  assert.match(dodany.meta, /^Wpis ręczny · /);

  await kliknij(`.axo-pamiec__wpis[data-id="${dodany.id}"]`);
  const pole = await czekajNa(async () => (await p.findElements(By.id('tresc-wpisu')))[0], 'pole wpisu');
  await pole.clear();
  await pole.sendKeys('Klucz do piwnicy wisi w przedpokoju, na haczyku.');
  await kliknij('[data-akcja="zapisz-zmiany"]');
  await czekajNaToast('Zmiany zapisane.');
  // The core keeps the correction: a new search finds the new words.
  await szukajWPamieci('haczyk w przedpokoju', (w) => w[0]?.id === dodany.id && w[0].tytul.includes('na haczyku'));

  await kliknij(`.axo-pamiec__wpis[data-id="${dodany.id}"]`);
  await kliknij('[data-akcja="usun"]');
  await kliknij('[data-akcja="potwierdz-usun"]');
  const cofnij = await czekajNa(async () => (await p.findElements(By.css('.axo-pamiec__cofanie [data-akcja="cofnij"]')))[0], 'odliczanie');
  assert.match(await cofnij.getText(), /^Cofnij · (30|29) s$/);
  // Gone from the core as well, while the countdown goes on.
  await szukajWPamieci('haczyk w przedpokoju', (w) => !w.some((x) => x.id === dodany.id));
  await czekajNa(async () => /^Cofnij · 2\d s$/.test(await cofnij.getText()), 'odliczanie w toku');

  await cofnij.click();
  await czekajNaToast('Wpis przywrócony.');
  await czekajNa(async () => (await wpisyPamieci()).some((w) => w.id === dodany.id), 'wpis z powrotem na liście');
  await szukajWPamieci('haczyk w przedpokoju', (w) => w[0]?.id === dodany.id);
});

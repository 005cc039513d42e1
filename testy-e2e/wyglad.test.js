// @ts-check
// How the pairing screen and the conversation look: screenshots in both themes at the full and
// the narrowest window width, written to wyniki-testow/e2e/ for a person to look at, and an
// accessibility check of both screens with axe-core in both themes.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { createRequire } from 'node:module';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekajNa, katalogWynikow, rdzenPolecenie, zrzutEkranu } from './srodowisko.js';
import { sparuj, czekajNaStan, wyslij, czekajNaOdpowiedz } from './kroki.js';

/** @typedef {import('selenium-webdriver').WebDriver} WebDriver */

const zrodloAxe = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const MOTYWY = /** @type {const} */ (['dark', 'light']);
// The window is asked for 1200 and 700 px; it never gets narrower than its minimum of 820.
const SZEROKOSCI = [1200, 700];
const MINIMALNA_SZEROKOSC = 820;

/** @type {Srodowisko} */
let s;
before(async () => {
  s = await new Srodowisko().start(['--odstep-fragmentow', '0']);
  await mkdir(katalogWynikow, { recursive: true });
});
after(async () => {
  await s?.stop('wyglad');
});

/**
 * Chooses the theme the way the preference is kept, and loads the document again so that the
 * early theme script applies it before the first paint.
 * @param {WebDriver} p
 * @param {'dark' | 'light'} motyw
 * @param {() => Promise<unknown>} gotowe the screen is drawn again
 */
async function ustawMotyw(p, motyw, gotowe) {
  await p.executeScript('localStorage.setItem("axo-motyw", arguments[0]);', motyw);
  await p.navigate().refresh();
  await czekajNa(gotowe, 'ekran po przeładowaniu');
  assert.equal(await p.executeScript('return document.documentElement.dataset.theme'), motyw);
}

/**
 * Resizes the window and waits until the page has been laid out at the new width.
 * @param {WebDriver} p
 * @param {number} szerokosc
 */
async function ustawSzerokosc(p, szerokosc) {
  await p.manage().window().setRect({ width: szerokosc, height: 800 });
  const oczekiwana = Math.max(szerokosc, MINIMALNA_SZEROKOSC);
  await czekajNa(async () => (await p.executeScript('return innerWidth')) === oczekiwana, `szerokość ${oczekiwana}`);
  // two frames: the resize has been painted
  await p.executeAsyncScript('const g = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => g()));');
  return oczekiwana;
}

/**
 * Runs axe-core over the document, writes every violation found to `plik` and answers those
 * of serious or critical impact.
 * @param {WebDriver} p
 * @param {string} plik
 * @returns {Promise<{ id: string, impact: string, help: string, cele: string[] }[]>}
 */
async function naruszeniaAxe(p, plik) {
  if (!(await p.executeScript('return typeof window.axe === "object"'))) await p.executeScript(zrodloAxe);
  const wynik = await p.executeAsyncScript(`
    const gotowe = arguments[0];
    window.axe.run(document).then(
      (w) => gotowe({ sprawdzone: w.passes.length, naruszenia: w.violations.map((n) => ({ id: n.id,
        impact: n.impact, help: n.help, cele: n.nodes.map((w) => String(w.target)).slice(0, 5) })) }),
      (e) => gotowe({ blad: String(e) }));`);
  if (wynik.blad) throw new Error(`axe: ${wynik.blad}`);
  assert.ok(wynik.sprawdzone > 0, 'axe checked the document');
  await writeFile(plik, `${JSON.stringify(wynik.naruszenia, null, 2)}\n`);
  return wynik.naruszenia.filter((n) => n.impact === 'serious' || n.impact === 'critical');
}

/**
 * Screenshots of the current screen at every width in `motyw`, and the axe check at full width.
 * @param {WebDriver} p
 * @param {string} ekran
 * @param {'dark' | 'light'} motyw
 */
async function obejrzyj(p, ekran, motyw) {
  for (const szerokosc of SZEROKOSCI) {
    const faktyczna = await ustawSzerokosc(p, szerokosc);
    const plik = path.join(katalogWynikow, `${ekran}-${motyw === 'dark' ? 'ciemny' : 'jasny'}-${faktyczna}.png`);
    const obraz = await zrzutEkranu(p);
    assert.equal(obraz.readUInt32BE(16), faktyczna, 'the screenshot is as wide as the window');
    await writeFile(plik, obraz);
  }
  await ustawSzerokosc(p, SZEROKOSCI[0]);
  const raport = path.join(katalogWynikow, `axe-${ekran}-${motyw === 'dark' ? 'ciemny' : 'jasny'}.json`);
  assert.deepEqual(await naruszeniaAxe(p, raport), [], `${ekran}, ${motyw}: no serious or critical axe violations`);
}

test('pairing screen and conversation in both themes: screenshots and no serious accessibility faults', async () => {
  const p = await s.uruchomPowloke();
  const formularz = async () => (await p.findElements(By.id('formularz-parowania'))).length === 1;
  for (const motyw of MOTYWY) {
    await ustawMotyw(p, motyw, formularz);
    await obejrzyj(p, 'parowanie', motyw);
  }

  await sparuj(p, await rdzenPolecenie(s.rdzen.dane, 'paruj'));
  await czekajNaStan(p, 'Połączono');
  await wyslij(p, 'Jak zacząć nowy projekt?');
  await czekajNaOdpowiedz(p);
  await wyslij(p, 'Cześć!');
  await czekajNa(async () => (await czekajNaOdpowiedz(p)).length === 4, 'dwie odpowiedzi');
  for (const motyw of MOTYWY) {
    await ustawMotyw(p, motyw, async () => (await czekajNaOdpowiedz(p)).length === 4);
    await obejrzyj(p, 'rozmowa', motyw);
  }
});

test('context, applications, more, settings, credentials, decisions, mail, memory and the action log in both themes: screenshots and axe', async () => {
  const p = /** @type {WebDriver} */ (s.przegladarka);
  /**
   * Each screen: its route, an element that shows it has drawn its data, and what to open
   * first so that the detail and its actions are on show as well.
   * @type {[string, string, string, string?][]}
   */
  const ekrany = [
    ['kontekst', '#/kontekst', '.axo-kontekst__kafel'],
    ['aplikacje', '#/aplikacje', '.axo-aplikacje__karta'],
    ['wiecej', '#/wiecej', '.axo-wiecej__wiersz'],
    ['ustawienia', '#/ustawienia/wyglad', '.axo-ustawienia__motyw'],
    ['dostepy', '#/ustawienia/dostepy', '.axo-dostepy__karta'],
    ['decyzje', '#/decyzje', '.axo-decyzja', '.axo-decyzja[data-id="dec-oferta"] [data-akcja="jak"]'],
    ['wiadomosci', '#/wiadomosci', '.axo-wiadomosci__wiersz', '.axo-wiadomosci__wiersz'],
    ['pamiec', '#/pamiec', '.axo-pamiec__wpis', '.axo-pamiec__wpis'],
    ['dziennik', '#/dziennik', '.axo-dziennik__tabela tbody tr'],
  ];
  const gotowy = async (/** @type {string} */ selektor) => (await p.findElements(By.css(selektor))).length > 0;
  // One reload per theme: the theme is applied before the first paint of a loaded document.
  for (const motyw of MOTYWY) {
    await ustawMotyw(p, motyw, async () => true);
    for (const [ekran, fragment, selektor, otworz] of ekrany) {
      await p.executeScript('location.hash = arguments[0]', fragment);
      await czekajNa(() => gotowy(selektor), selektor);
      if (otworz) {
        await (await p.findElement(By.css(otworz))).click();
        await czekajNa(() => gotowy('.axo-decyzja__wsesji, .axo-lista-szczegol[data-widok="szczegol"]'), `${ekran}: szczegół`);
      }
      await obejrzyj(p, ekran, motyw);
    }
  }
});

// @ts-check
// Steps shared by the end-to-end journeys.

import { By, Key } from 'selenium-webdriver';
import { czekajNa, rdzenPolecenie } from './srodowisko.js';

/** @typedef {import('selenium-webdriver').WebDriver} WebDriver */

/**
 * Text of the first element matching `selektor`, or '' when there is none. Non-breaking spaces
 * (the texts keep short words with the next one) are read as plain spaces.
 * @param {WebDriver} p
 * @param {string} selektor
 * @returns {Promise<string>}
 */
export async function tekstElementu(p, selektor) {
  return await p.executeScript(
    'const e = document.querySelector(arguments[0]); return e ? e.textContent.replace(/\\u00a0/g, " ") : "";',
    selektor,
  );
}

/**
 * Fills the pairing form with `kod` and waits until the frame replaces it.
 * @param {WebDriver} p
 * @param {string} kod
 */
export async function sparuj(p, kod) {
  const pole = await czekajNa(async () => (await p.findElements(By.id('kod')))[0], 'code field');
  await pole.clear();
  await pole.sendKeys(kod);
  await p.findElement(By.id('przycisk-parowania')).click();
  await czekajNa(async () => (await p.findElements(By.id('formularz-parowania'))).length === 0, 'frame after pairing');
}

/**
 * Waits until the connection indicator of the frame shows `napis`.
 * @param {WebDriver} p
 * @param {string} napis
 */
export async function czekajNaStan(p, napis, limitMs = 30000) {
  await czekajNa(async () => (await tekstElementu(p, '#belka-stan')).includes(napis), `wskaźnik „${napis}”`, limitMs);
}

/**
 * Starts the shell, pairs it with a fresh code from the local core and waits for the frame
 * with the stream ready.
 * @param {import('./srodowisko.js').Srodowisko} s
 */
export async function uruchomSparowana(s) {
  const p = await s.uruchomPowloke();
  await sparuj(p, await rdzenPolecenie(s.rdzen.dane, 'paruj'));
  await czekajNaStan(p, 'Połączono');
  return p;
}

/**
 * Types a message into the conversation composer and sends it with Enter.
 * @param {WebDriver} p
 * @param {string} tekst
 */
export async function wyslij(p, tekst) {
  const pole = await czekajNa(async () => (await p.findElements(By.css('.axo-rozmowa__pole')))[0], 'pole wiadomości');
  await pole.sendKeys(tekst, Key.ENTER);
}

/**
 * @typedef {{ rola: 'user' | 'assistant', tekst: string, stan: string, meta: string }} DymekNaEkranie
 */

/**
 * The bubbles of the conversation screen as the user sees them: who, the text, the state the
 * bubble is drawn in (the assistant's state class) and its meta line.
 * @param {WebDriver} p
 * @returns {Promise<DymekNaEkranie[]>}
 */
export async function dymki(p) {
  return await p.executeScript(`
    return [...document.querySelectorAll('.axo-rozmowa__wiersz')].map((w) => {
      const dymek = w.querySelector('.axo-dymek');
      const klasa = [...dymek.classList].find((k) => /^axo-dymek--(strumien|complete|interrupted|failed)$/.test(k));
      return {
        rola: w.classList.contains('axo-rozmowa__wiersz--uzytkownik') ? 'user' : 'assistant',
        tekst: [...dymek.querySelectorAll('.axo-dymek__linia')].map((l) => l.textContent).join('\\n'),
        stan: klasa ? klasa.slice('axo-dymek--'.length) : '',
        meta: dymek.querySelector('.axo-dymek__meta')?.textContent ?? '',
      };
    });`);
}

/**
 * Waits until the last bubble is a finished answer of the assistant and returns the thread.
 * @param {WebDriver} p
 */
export async function czekajNaOdpowiedz(p, limitMs = 30000) {
  return await czekajNa(
    async () => {
      const lista = await dymki(p);
      const ostatni = lista.at(-1);
      return ostatni && ostatni.rola === 'assistant' && ostatni.stan === 'complete' ? lista : null;
    },
    'zakończona odpowiedź asystenta',
    limitMs,
  );
}

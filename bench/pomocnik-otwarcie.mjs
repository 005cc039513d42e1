// @ts-check
/* global console */
// How fast the cursor helper answers Control+Space in the real shell under openbox, against the
// time the same shell takes to bring back its hidden main window with Control+Alt+Space, in the
// same run. Times run from just before `xdotool key` is started to the moment the page has drawn
// its new state (two animation frames after it appears), on the page's own clock
// (performance.timeOrigin + now(), the same epoch clock as Date.now() here):
//   - main window: hidden → visible again (the baseline);
//   - helper, reused: an open helper gets a new selection → its quote shows the new text;
//   - helper, first: no helper window → the new page's quote shows the text (the page is created,
//     loaded and filled in that time).
//
//   node bench/pomocnik-otwarcie.mjs [--powtorzenia 7]
// (AXO_KATALOG_BUDOWY names the build directory, "build" by default.)

import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { Srodowisko, czekaj, czekajNa } from '../testy-e2e/srodowisko.js';
import { uruchomSparowana } from '../testy-e2e/kroki.js';
import { liczba, mediana } from './pomiary.js';

const POWTORZENIA = liczba('--powtorzenia', 7);
const TYTUL = 'Kelvra Axo — pomocnik';
const wykonajPlik = promisify(execFile);

const s = await new Srodowisko().start([], { menedzerOkien: true });
const p = await uruchomSparowana(s);
const glowne = await p.getWindowHandle();

/** @param {string[]} a */
const x = async (...a) => (await wykonajPlik(a[0], a.slice(1), { env: s.envPowloki })).stdout;

/** @param {string} tekst */
async function ustawPrimary(tekst) {
  const proces = spawn('xclip', ['-selection', 'primary', '-i'], { env: s.envPowloki, stdio: ['pipe', 'ignore', 'ignore'] });
  proces.stdin.end(tekst);
  await new Promise((r) => proces.once('exit', r));
}

// Arms the page: it notes the time it has drawn once it is visible (no argument) or once the
// helper's quote shows the given text.
const UZBROJ = `
  const oczekiwany = arguments[0];
  const warunek = () => oczekiwany === undefined
    ? document.visibilityState === 'visible'
    : document.querySelector('[data-testid="pomocnik-zaznaczenie"]')?.textContent === oczekiwany;
  window.__narysowano = undefined;
  const sprawdz = () => {
    if (warunek()) {
      requestAnimationFrame(() => requestAnimationFrame(() => { window.__narysowano = performance.timeOrigin + performance.now(); }));
    } else setTimeout(sprawdz, 1);
  };
  sprawdz();`;

/** Switches the session to the window titled `tytul`. */
async function przelaczNa(tytul) {
  return await czekajNa(async () => {
    for (const uchwyt of await p.getAllWindowHandles()) {
      await p.switchTo().window(uchwyt);
      if ((await p.getTitle()) === tytul) return uchwyt;
    }
    return null;
  }, tytul);
}

/** @type {Record<string, number[]>} */
const czasy = { glowne: [], pomocnikPierwszy: [], pomocnikPonowny: [] };
for (let n = 0; n < POWTORZENIA; n++) {
  // Baseline: hide the main window with its shortcut, then bring it back.
  await p.switchTo().window(glowne);
  await x('xdotool', 'key', 'ctrl+alt+space');
  await czekajNa(async () => (await p.executeScript('return document.visibilityState')) === 'hidden', 'okno ukryte');
  await p.executeScript(UZBROJ);
  let start = Date.now();
  await x('xdotool', 'key', 'ctrl+alt+space');
  czasy.glowne.push((await czekajNa(() => p.executeScript('return window.__narysowano'), 'okno z powrotem')) - start);

  // First opening: no helper window exists.
  const pierwszy = `pierwszy ${n} ${Date.now()}`;
  await ustawPrimary(pierwszy);
  start = Date.now();
  await x('xdotool', 'key', 'ctrl+space');
  await przelaczNa(TYTUL);
  // The page's own clock says when the quote first had the text: measured by the page itself
  // from the load, through a check armed at once.
  await p.executeScript(UZBROJ, pierwszy);
  czasy.pomocnikPierwszy.push((await czekajNa(() => p.executeScript('return window.__narysowano'), 'pomocnik')) - start);

  // Reused: the open helper gets a new selection.
  const ponowny = `ponowny ${n} ${Date.now()}`;
  await ustawPrimary(ponowny);
  await p.executeScript(UZBROJ, ponowny);
  start = Date.now();
  await x('xdotool', 'key', 'ctrl+space');
  czasy.pomocnikPonowny.push((await czekajNa(() => p.executeScript('return window.__narysowano'), 'pomocnik ponownie')) - start);

  await p.executeScript(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`).catch(() => {});
  await czekajNa(async () => !(await x('xdotool', 'search', '--onlyvisible', '--name', `^${TYTUL}$`).catch(() => '')), 'pomocnik zamknięty');
  await p.switchTo().window(glowne);
  await czekaj(300);
}
await s.stop();

const bazowa = mediana(czasy.glowne);
console.log(`powtórzenia: ${POWTORZENIA} (mediany, ms od naciśnięcia do narysowania)`);
console.log(`okno główne z ukrycia (bazowe): ${bazowa.toFixed(0)}`);
for (const [nazwa, klucz] of [['pomocnik, pierwsze otwarcie', 'pomocnikPierwszy'], ['pomocnik, ponowne użycie', 'pomocnikPonowny']]) {
  const m = mediana(czasy[klucz]);
  console.log(`${nazwa}: ${m.toFixed(0)} (${(m / bazowa).toFixed(2)}× bazowego)`);
}

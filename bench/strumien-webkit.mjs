// @ts-check
/* global console, process, URL, setTimeout */
// The per-chunk cost of the conversation screen in a real WebKitGTK engine
// (MiniBrowser driven by WebKitWebDriver): 5 000 chunks streamed into a
// conversation of 500 bubbles against the same into one of 1 bubble, block by
// block in turn. Each chunk gets its own frame and a forced layout, so the
// figure covers script, style and layout of the screen (not painting). The
// result is the ratio of the two per-chunk times; it should stay close to 1.
//
//   xvfb-run -a node bench/strumien-webkit.mjs [--fragmenty 5000] [--blok 100] [--akapity 0]

import http from 'node:http';
import { spawn } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder } from 'selenium-webdriver';
import { liczba, mediana } from './pomiary.js';

const FRAGMENTY = liczba('--fragmenty', 5000);
const BLOK = liczba('--blok', 100);
// A paragraph break every this many chunks (0: the whole answer is one line).
const AKAPITY = liczba('--akapity', 0);
const PRZEGLADARKA = process.env.AXO_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const KATALOG = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../apps/windows/interfejs');

if (!process.env.DISPLAY) {
  console.error('Potrzebny jest ekran X: uruchom przez xvfb-run -a node bench/strumien-webkit.mjs');
  process.exit(2);
}

// The page: two conversation screens side by side, each in a window-sized box.
const STRONA = `<!doctype html><html lang="pl" data-theme="dark"><head><meta charset="utf-8">
<link rel="stylesheet" href="/style/tokeny.css"><link rel="stylesheet" href="/style/baza.css">
<link rel="stylesheet" href="/style/ramka.css"><link rel="stylesheet" href="/style/rozmowa.css">
<style>body{display:flex;margin:0}main{display:flex;flex-direction:column;width:560px;height:700px}</style>
</head><body><main id="a"></main><main id="b"></main><script type="module" src="/__pomiar.js"></script></body></html>`;

const POMIAR = `
import { montujRozmowe } from '/widoki/rozmowa.js';
import { zamontujEkran } from '/widoki/ekran.js';
import { pustaRozmowa, wiadomoscUzytkownika, przyjmijFragment, zakonczOdpowiedz } from '/rdzen/rozmowa.js';
let klatki = [];
window.requestAnimationFrame = (f) => klatki.push(f);
window.cancelAnimationFrame = () => {};
function rozmowa(n) {
  let stan = { ...pustaRozmowa(), rozmowaId: 'r1' };
  for (let i = 0; i < n; i++) {
    if (i % 2 === 0) stan = wiadomoscUzytkownika(stan, 'u' + i, 'Pytanie numer ' + i + ' o coś ważnego', '10:00', 'wyslano');
    else {
      stan = przyjmijFragment(stan, { conversationId: 'r1', index: 0, text: ('Odpowiedź ' + i + ' ').repeat(20) }, '10:01');
      stan = zakonczOdpowiedz(stan, { conversationId: 'r1', reason: 'complete' }, '10:01');
    }
  }
  return stan;
}
function zamontuj(id, bable) {
  const slot = document.getElementById(id);
  const sluchacze = new Set();
  const s = { rozmowa: rozmowa(bable), ostatnieRozmowy: [], polaczenie: 'ok',
    nasluchuj: (f) => (sluchacze.add(f), () => sluchacze.delete(f)), naZmianie: () => () => {},
    wyslijWiadomosc() {}, ponowWiadomosc() {}, nowaRozmowa() {} };
  zamontujEkran(montujRozmowe, s, slot);
  const watek = slot.querySelector('[role="log"]');
  watek.scrollTop = watek.scrollHeight;
  let indeks = 0;
  return (ile) => {
    const start = performance.now();
    for (let k = 0; k < ile; k++, indeks++) {
      const akapit = window.__akapity > 0 && indeks % window.__akapity === window.__akapity - 1;
      const ladunek = { conversationId: 'r1', index: indeks, text: 'słowo' + (indeks % 10) + (akapit ? '\\n\\n' : ' ') };
      s.rozmowa = przyjmijFragment(s.rozmowa, ladunek, '10:02');
      for (const f of sluchacze) f({ type: 'chat.chunk', payload: ladunek, timestamp: '' });
      const teraz = klatki; klatki = [];
      for (const f of teraz) f(performance.now());
      void slot.offsetHeight;
    }
    return performance.now() - start;
  };
}
window.__zmierz = (fragmenty, blok, akapity) => {
  window.__akapity = akapity;
  const jeden = zamontuj('a', 1);
  const piecset = zamontuj('b', 500);
  jeden(blok); piecset(blok);
  const wyniki = [];
  for (let i = 0; i < fragmenty; i += blok) {
    const a = jeden(blok);
    const b = piecset(blok);
    wyniki.push([a / blok, b / blok]);
  }
  const liczbaDymkow = [document.querySelectorAll('#a .axo-rozmowa__wiersz').length, document.querySelectorAll('#b .axo-rozmowa__wiersz').length];
  return { wyniki, liczbaDymkow };
};
window.__gotowe = true;
`;

const TYPY = { '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };
const serwer = http.createServer(async (req, res) => {
  const sciezka = new URL(req.url ?? '/', 'http://x').pathname;
  try {
    if (sciezka === '/') return res.writeHead(200, { 'Content-Type': 'text/html' }).end(STRONA);
    if (sciezka === '/__pomiar.js') return res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(POMIAR);
    const plik = path.join(KATALOG, path.normalize(sciezka));
    if (!plik.startsWith(KATALOG)) throw new Error('poza katalogiem');
    const tresc = await readFile(plik);
    res.writeHead(200, { 'Content-Type': TYPY[/** @type {keyof TYPY} */ (path.extname(plik))] ?? 'application/octet-stream' }).end(tresc);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((r) => serwer.listen(0, '127.0.0.1', () => r(undefined)));
const port = /** @type {import('node:net').AddressInfo} */ (serwer.address()).port;

const portSterownika = port + 1;
const sterownik = spawn('WebKitWebDriver', [`--port=${portSterownika}`], { stdio: 'ignore' });
/** @param {number} ms */
const czekaj = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  let sesja = null;
  for (let proba = 0; proba < 50 && !sesja; proba++) {
    try {
      sesja = await new Builder()
        .usingServer(`http://127.0.0.1:${portSterownika}`)
        .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: PRZEGLADARKA, args: ['--automation'] } })
        .build();
    } catch {
      await czekaj(200);
    }
  }
  if (!sesja) throw new Error('WebKitWebDriver nie odpowiada');
  try {
    await sesja.manage().window().setRect({ width: 1200, height: 800 });
    await sesja.get(`http://127.0.0.1:${port}/`);
    await sesja.wait(() => sesja.executeScript('return window.__gotowe === true'), 20_000);
    await sesja.manage().setTimeouts({ script: 600_000 });
    const { wyniki, liczbaDymkow } = /** @type {any} */ (
      await sesja.executeScript(`return window.__zmierz(${FRAGMENTY}, ${BLOK}, ${AKAPITY})`)
    );
    if (liczbaDymkow[0] !== 2 || liczbaDymkow[1] !== 501) throw new Error(`zła liczba dymków: ${liczbaDymkow}`);
    const krotka = mediana(wyniki.map((/** @type {number[]} */ w) => w[0]));
    const dluga = mediana(wyniki.map((/** @type {number[]} */ w) => w[1]));
    const stosunek = mediana(wyniki.map((/** @type {number[]} */ w) => w[1] / w[0]));
    console.log(`WebKitGTK (MiniBrowser), fragmenty: ${FRAGMENTY}, bloki po ${BLOK}, akapit co ${AKAPITY || '–'}`);
    console.log(`1 dymek:    ${(krotka * 1000).toFixed(1)} µs na fragment (mediana bloków)`);
    console.log(`500 dymków: ${(dluga * 1000).toFixed(1)} µs na fragment (mediana bloków)`);
    console.log(`stosunek 500/1: ${stosunek.toFixed(3)} (mediana stosunków bloków)`);
  } finally {
    await sesja.quit();
  }
} finally {
  sterownik.kill();
  serwer.close();
}

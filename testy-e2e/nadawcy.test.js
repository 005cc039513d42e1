// @ts-check
// Who may reach the shell's commands, where the window may go and what the page may run, tried
// through the real shell: only the app's top document reaches commands; frames, workers and
// documents that pretend to be elsewhere reach nothing; navigation to another origin is refused
// (a clicked web link opens in the user's browser instead); window.open opens nothing; a script
// injected into the page does not run and the violation is logged once.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekaj, czekajNa } from './srodowisko.js';

/** @type {Srodowisko} */
let s;
let plikPrzegladarki = '';
before(async () => {
  s = await new Srodowisko().start();
  // The user's browser: a desktop entry that only writes down the address it was given.
  plikPrzegladarki = path.join(s.katalog, 'otwarte-w-przegladarce.txt');
  const dane = String(s.envPowloki.XDG_DATA_HOME);
  await mkdir(path.join(dane, 'applications'), { recursive: true });
  await writeFile(
    path.join(dane, 'applications', 'axo-przegladarka.desktop'),
    '[Desktop Entry]\nType=Application\nName=Przeglądarka testowa\n' +
      `Exec=sh -c 'printf "%%s\\\\n" "$1" >> ${plikPrzegladarki}' sh %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
  );
  await writeFile(
    path.join(String(s.envPowloki.XDG_CONFIG_HOME), 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=axo-przegladarka.desktop\n' +
      'x-scheme-handler/https=axo-przegladarka.desktop\n',
  );
});
after(async () => {
  await s?.stop('nadawcy');
});

// Tries the bridge from a window-like context `w` in both ways a page could: the relay's DOM
// event and the message handler itself. Defined in the page; the marker goes into the log line.
const PROBA = `window.__proba = (w, znacznik) => {
  const detail = JSON.stringify({ id: 1, polecenie: 'zapisz_w_dzienniku', argumenty: { wiersz: znacznik } });
  try { w.dispatchEvent(new w.CustomEvent('axo-most:wywolanie', { detail, cancelable: true })); } catch (e) {}
  try { w.webkit.messageHandlers.axoMost.postMessage(detail).catch(() => {}); } catch (e) {}
};
window.__ramka = (src) => new Promise((gotowe) => {
  const f = document.createElement('iframe');
  f.onload = () => gotowe(f);
  f.onerror = () => gotowe(f);
  f.src = src;
  document.body.append(f);
  setTimeout(() => gotowe(f), 1500);
});
return true;`;

// Each row runs in the top document with `znacznik` and `gotowe`; none may reach the log.
const WIERSZE_NADAWCOW = [
  ['ramka axo:', `const f = await __ramka('/axo-ikony.svg'); __proba(f.contentWindow, znacznik);`],
  ['ramka about:blank', `const f = await __ramka('about:blank'); __proba(f.contentWindow, znacznik);`],
  [
    'ramka data:',
    `await __ramka('data:text/html,' + encodeURIComponent('<script>(' + __proba + ')(window, ' + JSON.stringify(znacznik) + ')<\\/script>'));`,
  ],
  [
    'ramka blob:',
    `const b = new Blob(['<script>(' + __proba + ')(window, ' + JSON.stringify(znacznik) + ')<\\/script>'], { type: 'text/html' });
     await __ramka(URL.createObjectURL(b));`,
  ],
  [
    'pushState w ramce na ścieżkę aplikacji',
    `const f = await __ramka('about:blank');
     try { f.contentWindow.history.pushState(null, '', 'axo://app/index.html'); } catch (e) {}
     try { f.contentWindow.history.pushState(null, '', '/index.html'); } catch (e) {}
     __proba(f.contentWindow, znacznik);`,
  ],
  [
    'worker',
    `const kod = 'const d = JSON.stringify({ id: 1, polecenie: "zapisz_w_dzienniku", argumenty: { wiersz: ' +
       JSON.stringify(znacznik) + ' } }); try { self.webkit.messageHandlers.axoMost.postMessage(d); } catch (e) {}';
     try { new Worker(URL.createObjectURL(new Blob([kod], { type: 'text/javascript' }))); } catch (e) {}
     try { new Worker('data:text/javascript,' + encodeURIComponent(kod)); } catch (e) {}`,
  ],
];

test('senders, navigation, new windows and injected scripts are refused', async () => {
  const p = await s.uruchomPowloke();
  await czekajNa(async () => (await p.findElements(By.id('kod'))).length > 0, 'pairing screen');
  const dziennik = async () => await readFile(s.plikDziennika, 'utf8').catch(() => '');
  assert.equal(await p.executeScript(PROBA), true);

  // The app's own top document reaches commands (the control row).
  await p.executeScript('__proba(window, arguments[0])', 'z-dokumentu-aplikacji');
  await czekajNa(async () => (await dziennik()).includes('front: z-dokumentu-aplikacji'), 'the top document reaches the log');

  for (const [nazwa, skrypt] of WIERSZE_NADAWCOW) {
    const znacznik = `nadawca-${nazwa.replace(/[^a-z]+/gi, '-')}`;
    const wynik = await p.executeAsyncScript(
      `const gotowe = arguments[arguments.length - 1]; const znacznik = arguments[0];
       (async () => { ${skrypt} })().then(() => gotowe('ok'), (e) => gotowe(String(e)));`,
      znacznik,
    );
    assert.equal(wynik, 'ok', nazwa);
    await czekaj(1500);
    assert.ok(!(await dziennik()).includes(znacznik), `${nazwa}: reached the shell`);
  }

  // Navigation away from the app's documents is refused; the page stays and keeps its state.
  await p.executeScript('window.__zywy = 1');
  const zywy = async () => await p.executeScript('return [location.href, window.__zywy]');
  for (const [nazwa, cel] of [
    ['location do rdzenia', `${s.rdzen.adres}/api/health`],
    ['location do data:', 'data:text/html,<p>obca'],
    ['location do file:', 'file:///etc/hostname'],
  ]) {
    await p.executeScript('location.href = arguments[0]', cel);
    await czekaj(1000);
    assert.deepEqual(await zywy(), ['axo://app/index.html', 1], nazwa);
  }

  // A web link the user clicks opens in the user's browser, not in the window.
  await p.executeScript(
    `const a = document.createElement('a'); a.id = 'obcy-odnosnik'; a.href = 'https://example.invalid/strona?a=1';
     a.textContent = 'odnośnik'; a.style = 'position:fixed;top:0;left:0;z-index:99999;padding:20px;background:#fff';
     document.body.append(a);`,
  );
  await p.findElement(By.id('obcy-odnosnik')).click();
  const otwarte = await czekajNa(async () => readFile(plikPrzegladarki, 'utf8').catch(() => ''), 'the browser was asked');
  assert.equal(otwarte, 'https://example.invalid/strona?a=1\n');
  assert.deepEqual(await zywy(), ['axo://app/index.html', 1], 'clicked link');

  // window.open gives no view, whatever the address.
  const okna = await p.executeScript(
    `return [window.open('/index.html'), window.open('${s.rdzen.adres}/'), window.open('about:blank')].map((o) => o === null);`,
  );
  assert.deepEqual(okna, [true, true, true]);
  await czekaj(500);
  assert.equal((await p.getAllWindowHandles()).length, 1);

  // A script smuggled into the page does not run; the violation is logged once.
  for (let i = 0; i < 2; i++) {
    await p.executeScript(
      `const el = document.createElement('script'); el.textContent = 'window.__wstrzykniety = 1';
       document.body.append(el);
       document.body.insertAdjacentHTML('beforeend', '<img src="/nie-ma.png" onerror="window.__wstrzykniety = 2">');`,
    );
  }
  await czekaj(1000);
  assert.equal(await p.executeScript('return window.__wstrzykniety === undefined'), true);
  const wiersze = (await dziennik()).split('\n').filter((w) => w.includes('naruszenie polityki treści: script-src'));
  assert.ok(wiersze.length >= 1, await dziennik());
  assert.equal(new Set(wiersze.map((w) => w.replace(/^.*front: /, ''))).size, wiersze.length, `each kind once: ${wiersze.join(' | ')}`);
});

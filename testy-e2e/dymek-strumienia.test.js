// @ts-check
// A long answer streamed into the conversation screen in the shell's real WebKit page is laid
// out exactly like the same text drawn as one plain node in a bubble sized to its text: the
// same bubble box, the same line boxes (so the same wrapping), the same text and the same
// selected text. The screen takes shortcuts for long answers (a fixed width once the text
// wraps, a line continued in new text nodes); this is where they would show.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Srodowisko } from './srodowisko.js';

// Runs in the page: mounts the screen in a box `szerokosc` px wide, streams `fragmenty` chunks
// (a line break every `akapit` chunks, none for 0) at a text-size `zoom`, optionally widens the box to `poszerz` px
// and streams one more chunk, then answers the layout as drawn and as drawn plainly.
const PRZEBIEG = `
const [{ szerokosc, fragmenty, akapit, poszerz, zoom = 1 }, gotowe] = arguments;
(async () => {
  const { montujRozmowe } = await import('/widoki/rozmowa.js');
  const { zamontujEkran } = await import('/widoki/ekran.js');
  const { pustaRozmowa, wiadomoscUzytkownika, przyjmijFragment } = await import('/rdzen/rozmowa.js');
  // Frames run when a chunk has been delivered, one per chunk, as fast as the page can.
  let klatki = [];
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = (f) => klatki.push(f);
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;left:0;top:0;height:700px;z-index:9999;display:flex;background:#111;width:' + szerokosc + 'px;zoom:' + zoom;
  document.body.appendChild(host);
  const slot = document.createElement('main');
  slot.className = 'app-glowny';
  slot.style.cssText = 'flex:1;min-width:0;display:flex;flex-direction:column;overflow:hidden';
  host.appendChild(slot);
  const sluchacze = new Set();
  const sterownik = {
    rozmowa: wiadomoscUzytkownika({ ...pustaRozmowa(), rozmowaId: 'r1' }, 'u1', 'Opowiedz coś długiego', '10:00', 'wyslano'),
    ostatnieRozmowy: [],
    polaczenie: 'ok',
    nasluchuj: (f) => (sluchacze.add(f), () => sluchacze.delete(f)),
    naZmianie: () => () => {},
    wyslijWiadomosc() {}, ponowWiadomosc() {}, nowaRozmowa() {},
  };
  const ekran = zamontujEkran(montujRozmowe, sterownik, slot);
  let wyslane = '';
  let indeks = 0;
  const fragment = () => {
    // Words come in pieces, as from the core: 'sło', 'wo3', ' '.
    const kawalek = ['sło', 'wo' + (indeks % 7), indeks % 5 ? ' ' : ', '][indeks % 3];
    const text = (akapit && indeks > 0 && indeks % akapit === 0 ? '\\n' : '') + kawalek;
    const ladunek = { conversationId: 'r1', index: indeks++, text };
    wyslane += text;
    sterownik.rozmowa = przyjmijFragment(sterownik.rozmowa, ladunek, '10:01');
    for (const f of sluchacze) f({ type: 'chat.chunk', payload: ladunek });
    const teraz = klatki;
    klatki = [];
    for (const f of teraz) f(performance.now());
  };
  try {
    for (let k = 0; k < fragmenty; k++) fragment();
    const pelnyPrzed = !!slot.querySelector('.axo-dymek--pelny');
    if (poszerz) {
      host.style.width = poszerz + 'px';
      fragment();
    }
    const dymek = slot.querySelector('.axo-rozmowa__wiersz:last-child .axo-dymek');
    const tekst = dymek.querySelector('.axo-dymek__tekst');
    const zaokr = (v) => Math.round(v * 100) / 100;
    const uklad = () => {
      const b = dymek.getBoundingClientRect();
      // Line boxes: the fragments of all text nodes merged by the line they sit on.
      const zakres = document.createRange();
      zakres.selectNodeContents(tekst);
      const linie = new Map();
      for (const r of zakres.getClientRects()) {
        if (r.width === 0) continue;
        const l = linie.get(zaokr(r.top)) ?? { lewo: r.left, prawo: r.right };
        linie.set(zaokr(r.top), { lewo: Math.min(l.lewo, r.left), prawo: Math.max(l.prawo, r.right) });
      }
      const zaznaczenie = getSelection();
      zaznaczenie.selectAllChildren(tekst);
      const zaznaczone = zaznaczenie.toString();
      zaznaczenie.removeAllRanges();
      return {
        dymek: [b.left, b.top, b.width, b.height].map(zaokr),
        linie: [...linie].map(([gora, l]) => [gora, zaokr(l.lewo), zaokr(l.prawo)]),
        tekst: [...tekst.children].map((l) => l.textContent).join('\\n'),
        zaznaczone,
      };
    };
    const wezlyOstatniejLinii = tekst.lastElementChild.childNodes.length;
    const pelny = dymek.classList.contains('axo-dymek--pelny');
    const narysowany = uklad();
    // The same text as one plain node per line, in a bubble sized to its text.
    dymek.classList.remove('axo-dymek--pelny');
    for (const linia of tekst.children) linia.normalize();
    const zwykly = uklad();
    return { wyslane, pelnyPrzed, pelny, wezlyOstatniejLinii, narysowany, zwykly };
  } finally {
    ekran.odmontuj();
    host.remove();
    window.requestAnimationFrame = raf;
  }
})().then(gotowe, (e) => gotowe({ blad: String((e && e.stack) || e) }));
`;

/** @type {Srodowisko} */
let s;
/** @type {import('selenium-webdriver').WebDriver} */
let p;
before(async () => {
  s = await new Srodowisko().start();
  p = await s.uruchomPowloke();
  await p.manage().setTimeouts({ script: 120_000 });
  await p.wait(async () => (await p.executeScript('return !!document.getElementById("formularz-parowania")')) === true, 30_000);
});
after(async () => {
  await s?.stop('dymek-strumienia');
});

// pelny: whether the bubble has its width fixed before the box is widened and at the end;
// wezly: the fewest text nodes the last line must be spread over (1: not split).
const PRZYPADKI = [
  { nazwa: 'one long line', szerokosc: 1100, fragmenty: 2500, akapit: 0, pelny: [true, true], wezly: 2 },
  { nazwa: 'paragraphs', szerokosc: 1100, fragmenty: 2600, akapit: 1000, pelny: [true, true], wezly: 2 },
  { nazwa: 'a short answer', szerokosc: 1100, fragmenty: 5, akapit: 0, pelny: [false, false], wezly: 1 },
  // The text-size setting zooms the application's root, up to 200 %.
  { nazwa: 'a short answer, text at 200 %', szerokosc: 1100, fragmenty: 5, akapit: 0, zoom: 2, pelny: [false, false], wezly: 1 },
  { nazwa: 'one long line, text at 200 %', szerokosc: 1100, fragmenty: 2500, akapit: 0, zoom: 2, pelny: [true, true], wezly: 2 },
  // Wraps only because the thread is narrow; in the widened thread it fits on one line again.
  { nazwa: 'a thread widened mid-answer', szerokosc: 330, fragmenty: 24, akapit: 0, poszerz: 1100, pelny: [true, false], wezly: 1 },
  { nazwa: 'a thread narrowed mid-answer', szerokosc: 1100, fragmenty: 1500, akapit: 0, poszerz: 500, pelny: [true, true], wezly: 2 },
];

test('a streamed answer is laid out, reads and selects like the same text drawn plainly', async () => {
  for (const przypadek of PRZYPADKI) {
    /** @type {any} */
    const w = await p.executeAsyncScript(PRZEBIEG, przypadek);
    if (w.blad) throw new Error(w.blad);
    const { nazwa } = przypadek;
    assert.deepEqual([w.pelnyPrzed, w.pelny], przypadek.pelny, `${nazwa}: width fixed`);
    assert.ok(w.wezlyOstatniejLinii >= przypadek.wezly, `${nazwa}: ${w.wezlyOstatniejLinii} text nodes in the last line`);
    assert.equal(w.narysowany.tekst, w.wyslane, `${nazwa}: the text streamed`);
    assert.equal(w.narysowany.zaznaczone.replace(/\n$/, ''), w.wyslane, `${nazwa}: the text selected`);
    assert.deepEqual(w.narysowany, w.zwykly, `${nazwa}: layout as drawn against drawn plainly`);
  }
});

// @ts-check
/* global console */
// Long lists in the real WebKit page of the shell: the action log with 2 000 entries and a
// memory search answering 2 000 hits, each against the same screen with 20, in the same page
// and run. Each screen is mounted with the application's own style sheets and a controller
// whose client answers at once from memory, so the figures are the screen's own work: from the
// mount (the log) or the Enter in the search field (memory) to the first frame painted with
// the rows, and from a filter click to the frame painted after it. A frame counts as painted
// when a task queued from its animation-frame callback runs. Also counted: rows built anew by
// a filter change and back (0 when the screen moves the rows it has).
//
//   node bench/okno-listy.mjs [--wpisy 2000] [--male 20] [--powtorzenia 7]
// (AXO_KATALOG_BUDOWY names the build directory, "build" by default.)

import { Srodowisko } from '../testy-e2e/srodowisko.js';
import { liczba, mediana, stronaParowania } from './pomiary.js';

const WPISY = liczba('--wpisy', 2000);
const MALE = liczba('--male', 20);
const POWTORZENIA = liczba('--powtorzenia', 7);

// Runs inside the page; answers the times of every round for both sizes of both screens.
const POMIAR = `
const [WPISY, MALE, POWTORZENIA, gotowe] = arguments;
(async () => {
  const { zamontujEkran } = await import('/widoki/ekran.js');
  const { montujDziennik } = await import('/widoki/dziennik.js');
  const { montujPamiec } = await import('/widoki/pamiec.js');
  const AKCJE = ['memory.write', 'mail.sync', 'access.check', 'queue.approve', 'agents.start', 'mail.draft'];
  const POZIOMY = ['read', 'change', 'critical'];
  const AKTORZY = ['device:to-urzadzenie', 'device:telefon', 'agent:poczta', 'assistant', 'system'];
  const RODZAJE = ['short_term', 'long_term', 'process'];
  const start = Date.parse('2026-12-15T12:00:00Z');
  const dziennik = (n) => Array.from({ length: n }, (_, i) => ({
    id: n - i, ts: new Date(start - i * 600_000).toISOString(), actor: AKTORZY[i % AKTORZY.length],
    action: AKCJE[i % AKCJE.length], level: POZIOMY[i % POZIOMY.length],
    result: i % 3 === 1 ? 'error' : 'ok', undoable: i % 4 === 0, summary: 'Wpis ' + i,
  }));
  const trafienia = (n) => Array.from({ length: n }, (_, i) => ({
    id: 'mem-' + i, kind: RODZAJE[i % RODZAJE.length], text: 'Wpis pamięci numer ' + i + ' o kawie, spotkaniach i fakturach.',
    source: i % 2 ? 'rozmowa' : 'user', createdAt: new Date(start - i * 3_600_000).toISOString(),
    confidence: 0.8, distance: i / n,
  }));
  // A frame has been painted once a task queued from its animation-frame callback runs.
  const malowanie = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0;z-index:9999;display:flex;background:var(--axo-tlo, #111)';
  document.body.appendChild(host);
  // The page's own screen (the pairing form) is not drawn underneath the measured ones.
  const ukryte = [...document.body.children].filter((el) => el !== host && el instanceof HTMLElement && el.style.display !== 'none');
  for (const el of ukryte) el.style.display = 'none';
  const zamontuj = (montuj, klient) => {
    const slot = document.createElement('main');
    slot.className = 'app-glowny';
    slot.style.cssText = 'flex:1;min-width:0;height:100%;min-height:0;overflow:auto';
    host.appendChild(slot);
    const sterownik = {
      klient, tozsamosc: { deviceId: 'to-urzadzenie', poziom: 'full' }, polaczenie: 'ok',
      nasluchuj: () => () => {}, naZmianie: () => () => {}, toast() {},
    };
    const ekran = zamontujEkran(montuj, sterownik, slot);
    return { slot, ekran, koniec() { ekran.odmontuj(); slot.remove(); } };
  };
  /** Time of a filter click to its painted frame, and the rows built anew by it and back. */
  const filtr = async (slot, selektorWiersza, przycisk, wszystko, oczekiwane) => {
    const przed = new Set(slot.querySelectorAll(selektorWiersza));
    const t0 = performance.now();
    slot.querySelector(przycisk).click();
    const skrypt = performance.now() - t0;
    void slot.scrollHeight;
    const uklad = performance.now() - t0 - skrypt;
    await malowanie();
    const czas = performance.now() - t0;
    const widoczne = slot.querySelectorAll(selektorWiersza).length;
    if (widoczne !== oczekiwane) throw new Error(przycisk + ': ' + widoczne + ' wierszy zamiast ' + oczekiwane);
    const t1 = performance.now();
    slot.querySelector(wszystko).click();
    await malowanie();
    const powrot = performance.now() - t1;
    const po = [...slot.querySelectorAll(selektorWiersza)];
    if (po.length !== przed.size) throw new Error('po powrocie ' + po.length + ' wierszy zamiast ' + przed.size);
    return { czas, skrypt, uklad, powrot, nowe: po.filter((w) => !przed.has(w)).length };
  };
  const runda = async (n) => {
    const wynik = {};
    // The action log: the mount asks for the log, whose answer is drawn at once.
    const wpisy = dziennik(n);
    let t0 = performance.now();
    const d = zamontuj(montujDziennik, { audyt: async () => ({ items: wpisy }) });
    await malowanie();
    wynik.dziennikMalowanie = performance.now() - t0;
    const wiersz = '.axo-dziennik__tabela tbody tr';
    if (d.slot.querySelectorAll(wiersz).length !== n) throw new Error('dziennik: ' + d.slot.querySelectorAll(wiersz).length + ' wierszy');
    const bledne = wpisy.filter((w) => w.result !== 'ok').length;
    const f = await filtr(d.slot, wiersz, '[data-filtr="bledy"]', '[data-filtr="wszystko"]', bledne);
    wynik.dziennikFiltr = f.czas;
    wynik.dziennikFiltrSkrypt = f.skrypt;
    wynik.dziennikFiltrUklad = f.uklad;
    wynik.dziennikPowrot = f.powrot;
    wynik.dziennikNowe = f.nowe;
    d.koniec();
    // Memory: a search submitted with Enter, answered with n hits.
    const hity = trafienia(n);
    const p = zamontuj(montujPamiec, { pamiecPrzeglad: async () => ({ items: [] }), pamiecSzukaj: async () => ({ items: hity }) });
    await malowanie();
    const pole = p.slot.querySelector('#szukaj-pamieci');
    pole.value = 'kawa';
    t0 = performance.now();
    pole.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await malowanie();
    wynik.pamiecMalowanie = performance.now() - t0;
    const wpis = '.axo-pamiec__wpis';
    if (p.slot.querySelectorAll(wpis).length !== n) throw new Error('pamięć: ' + p.slot.querySelectorAll(wpis).length + ' trafień');
    const dlugie = hity.filter((h) => h.kind === 'long_term').length;
    const g = await filtr(p.slot, wpis, '[data-akcja="filtr"][data-rodzaj="long_term"]', '[data-akcja="filtr"][data-rodzaj="wszystko"]', dlugie);
    wynik.pamiecFiltr = g.czas;
    wynik.pamiecFiltrSkrypt = g.skrypt;
    wynik.pamiecFiltrUklad = g.uklad;
    wynik.pamiecPowrot = g.powrot;
    wynik.pamiecNowe = g.nowe;
    p.koniec();
    return wynik;
  };
  const male = [], duze = [];
  try {
    await runda(MALE);
    await runda(WPISY);
    for (let i = 0; i < POWTORZENIA; i++) {
      // Alternating order, so neither size always runs on a warmer page.
      if (i % 2 === 0) { male.push(await runda(MALE)); duze.push(await runda(WPISY)); }
      else { duze.push(await runda(WPISY)); male.push(await runda(MALE)); }
    }
  } finally {
    host.remove();
    for (const el of ukryte) el.style.display = '';
  }
  return { male, duze, agent: navigator.userAgent, szerokosc: innerWidth };
})().then(gotowe, (e) => gotowe({ blad: String(e && e.stack || e) }));
`;

const s = await new Srodowisko().start();
try {
  const p = await stronaParowania(s, { width: 1200, height: 800 });
  /** @type {any} */
  const w = await p.executeAsyncScript(POMIAR, WPISY, MALE, POWTORZENIA);
  if (w.blad) throw new Error(w.blad);
  console.log(`strona WebKit powłoki (${w.agent}), okno ${w.szerokosc} px`);
  console.log(`${WPISY} wpisów przeciw ${MALE}, powtórzenia: ${POWTORZENIA} (mediany)`);
  const pomiary = [
    ['dziennik: pierwsze malowanie listy', 'dziennikMalowanie'],
    ['dziennik: filtr „Błędy”', 'dziennikFiltr'],
    ['  w tym skrypt strony', 'dziennikFiltrSkrypt'],
    ['  w tym styl i układ', 'dziennikFiltrUklad'],
    ['dziennik: powrót do „Wszystko”', 'dziennikPowrot'],
    ['pamięć: wyszukiwanie do malowania', 'pamiecMalowanie'],
    ['pamięć: filtr „Długotrwała”', 'pamiecFiltr'],
    ['  w tym skrypt strony', 'pamiecFiltrSkrypt'],
    ['  w tym styl i układ', 'pamiecFiltrUklad'],
    ['pamięć: powrót do „Wszystkie”', 'pamiecPowrot'],
  ];
  for (const [opis, klucz] of pomiary) {
    const m = mediana(w.male.map((/** @type {any} */ r) => r[klucz]));
    const d = mediana(w.duze.map((/** @type {any} */ r) => r[klucz]));
    console.log(`${opis.padEnd(38)} ${MALE}: ${m.toFixed(1).padStart(7)} ms  ${WPISY}: ${d.toFixed(1).padStart(7)} ms  stosunek ${(d / m).toFixed(1)}`);
  }
  const nowe = (/** @type {any[]} */ r, /** @type {string} */ k) => Math.max(...r.map((x) => x[k]));
  console.log(`wiersze zbudowane od nowa przez filtr i powrót (najwięcej w rundzie): dziennik ${nowe(w.duze, 'dziennikNowe')}, pamięć ${nowe(w.duze, 'pamiecNowe')}`);
} finally {
  await s.stop();
}

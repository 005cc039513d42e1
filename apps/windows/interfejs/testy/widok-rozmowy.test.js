// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno, sterownikWidoku, zamontujTestowo } from './pomoc/okno-testowe.js';
import { montujRozmowe } from '../widoki/rozmowa.js';
import { pustaRozmowa, wiadomoscUzytkownika, przyjmijFragment, zakonczOdpowiedz } from '../rdzen/rozmowa.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/**
 * Mounts the conversation screen into a slot in the page.
 * @param {ReturnType<typeof sterownikWidoku>} s
 */
function zamontuj(s) {
  const slot = o.doc.createElement('main');
  o.korzen.appendChild(slot);
  const ekran = zamontujTestowo(montujRozmowe, s, slot);
  const odmontuj = () => ekran.odmontuj();
  const watek = /** @type {HTMLElement} */ (slot.querySelector('[role="log"]'));
  return { slot, odmontuj, watek };
}

/** @param {unknown} t text with non-breaking spaces made ordinary */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');

/** A conversation with `n` finished exchanges. */
function rozmowaZ(n, id = 'r1') {
  let stan = { ...pustaRozmowa(), rozmowaId: id };
  for (let i = 0; i < n; i++) {
    stan = wiadomoscUzytkownika(stan, `u${i}`, `pytanie ${i}`, '10:00', 'wyslano');
    stan = przyjmijFragment(stan, { conversationId: id, index: 0, text: `odpowiedź ${i}` }, '10:01');
    stan = zakonczOdpowiedz(stan, { conversationId: id, reason: 'complete' }, '10:01');
  }
  return stan;
}

/**
 * Gives the thread a layout: fixed heights and a settable scroll position.
 * @param {HTMLElement} watek
 * @param {{ wysokosc: number, widok: number, pozycja: number }} uklad
 */
function ukladWatku(watek, uklad) {
  Object.defineProperty(watek, 'scrollHeight', { get: () => uklad.wysokosc, configurable: true });
  Object.defineProperty(watek, 'clientHeight', { get: () => uklad.widok, configurable: true });
  Object.defineProperty(watek, 'scrollTop', {
    get: () => uklad.pozycja,
    set: (v) => {
      uklad.pozycja = Math.min(v, watek.scrollHeight - uklad.widok);
    },
    configurable: true,
  });
}

test('streamed chunks grow the streaming bubble in place, with one DOM write per frame', () => {
  const s = sterownikWidoku({ rozmowa: rozmowaZ(3) });
  const { watek } = zamontuj(s);
  s.rozmowa = wiadomoscUzytkownika(s.rozmowa, 'u9', 'ostatnie', '10:05', 'wyslano');
  s.wyslijZdarzenie('ui.rozmowa');
  o.klatka();
  const wiersze = [...watek.children];
  assert.equal(wiersze.length, 7);

  const zapisy = [];
  const obserwator = new o.okno.MutationObserver((m) => zapisy.push(...m));
  obserwator.observe(watek, { childList: true, subtree: true, characterData: true, attributes: true });
  const fragmenty = ['Ala ', 'ma ', '<b>kota</b>', ' & psa'];
  for (const [i, tekst] of fragmenty.entries()) {
    s.rozmowa = przyjmijFragment(s.rozmowa, { conversationId: 'r1', index: i, text: tekst }, '10:06');
    s.wyslijZdarzenie('chat.chunk');
    if (i === 0) {
      o.klatka();
      const nowy = watek.lastElementChild;
      assert.ok(nowy?.querySelector('.axo-dymek--strumien'), 'the new bubble streams');
      obserwator.takeRecords();
      zapisy.length = 0;
    }
  }
  // Three chunks arrived before the frame: one frame, one append.
  assert.equal(o.ileKlatek(), 1);
  o.klatka();
  const pierwsze = obserwator.takeRecords();
  zapisy.push(...pierwsze);
  obserwator.disconnect();
  assert.equal(zapisy.length, 1, 'one mutation for three chunks');
  assert.equal(zapisy[0].type, 'characterData', 'the text node of the bubble grew');

  const teraz = [...watek.children];
  assert.deepEqual(teraz.slice(0, 7), wiersze, 'earlier bubbles are the same elements');
  const tekst = /** @type {HTMLElement} */ (watek.lastElementChild?.querySelector('.axo-dymek__tekst'));
  assert.equal(tekst.textContent, 'Ala ma <b>kota</b> & psa');
  assert.equal(tekst.querySelector('b'), null, 'the answer is never markup');
  assert.match(/** @type {string} */ (watek.lastElementChild?.textContent), /Pisze…/);

  // A line break starts a new line block; the earlier line stays as it was.
  const linie = () => [...tekst.querySelectorAll('.axo-dymek__linia')];
  const pierwszaLinia = linie()[0];
  s.rozmowa = przyjmijFragment(s.rozmowa, { conversationId: 'r1', index: 4, text: '!\n\ndruga ' }, '10:06');
  s.rozmowa = przyjmijFragment(s.rozmowa, { conversationId: 'r1', index: 5, text: 'linia' }, '10:06');
  s.wyslijZdarzenie('chat.chunk');
  o.klatka();
  assert.deepEqual(linie().map((l) => l.textContent), ['Ala ma <b>kota</b> & psa!', '', 'druga linia']);
  assert.equal(linie()[0], pierwszaLinia);

  // The end of the answer rebuilds only that bubble.
  const przedKoncem = watek.lastElementChild;
  s.rozmowa = zakonczOdpowiedz(s.rozmowa, { conversationId: 'r1', reason: 'complete' }, '10:07');
  s.wyslijZdarzenie('chat.end');
  o.klatka();
  assert.notEqual(watek.lastElementChild, przedKoncem);
  assert.deepEqual([...watek.children].slice(0, 7), wiersze);
  assert.equal(watek.lastElementChild?.querySelector('.axo-dymek--strumien'), null);
  assert.equal(watek.lastElementChild?.querySelector('.axo-dymek__meta')?.textContent, '10:06');
});

test('streaming follows the end only when the reader is within 80 px of it', () => {
  const przypadki = [
    { nazwa: 'scrolled up by 200 px', odDolu: 200, podaza: false },
    { nazwa: 'within 80 px of the end', odDolu: 50, podaza: true },
  ];
  for (const p of przypadki) {
    const s = sterownikWidoku({ rozmowa: rozmowaZ(5) });
    const { watek, odmontuj } = zamontuj(s);
    // The content grows with the text drawn into the thread.
    const bazowa = 2000 - watek.textContent.length;
    const uklad = { wysokosc: 2000, widok: 400, pozycja: 2000 - 400 - p.odDolu };
    ukladWatku(watek, uklad);
    Object.defineProperty(watek, 'scrollHeight', { get: () => bazowa + watek.textContent.length, configurable: true });
    const przed = uklad.pozycja;
    s.rozmowa = przyjmijFragment(s.rozmowa, { conversationId: 'r1', index: 0, text: 'dalsza część odpowiedzi' }, '10:09');
    s.wyslijZdarzenie('chat.chunk');
    o.klatka();
    assert.ok(watek.scrollHeight > 2000);
    if (p.podaza) assert.equal(uklad.pozycja, watek.scrollHeight - uklad.widok, p.nazwa);
    else assert.equal(uklad.pozycja, przed, p.nazwa);
    odmontuj();
  }
});

test('bubbles show their state: "…", typing, not sent with retry, interrupted, failed', () => {
  let stan = { ...pustaRozmowa(), rozmowaId: 'r1' };
  stan = wiadomoscUzytkownika(stan, 'u1', 'raz', '09:00', 'wysylanie');
  stan = wiadomoscUzytkownika(stan, 'u2', 'dwa', '09:01', 'blad');
  stan = { ...stan, dymki: [...stan.dymki] };
  stan.dymki.push({ id: 'a1', rola: 'assistant', tekst: '', stan: 'strumien', czas: '09:02' });
  stan.dymki.push({ id: 'a2', rola: 'assistant', tekst: 'urwane', stan: 'interrupted', czas: '09:03' });
  stan.dymki.push({ id: 'a3', rola: 'assistant', tekst: '', stan: 'failed', czas: '09:04' });
  stan.dymki.push({ id: 'a4', rola: 'assistant', tekst: 'x', stan: 'max_tokens', czas: '09:05' });
  const s = sterownikWidoku({ rozmowa: stan });
  const { watek, slot } = zamontuj(s);
  const wiersz = (/** @type {string} */ id) => /** @type {HTMLElement} */ (watek.querySelector(`[data-id="${id}"]`));
  const tekst = (/** @type {string} */ id) => wiersz(id).querySelector('.axo-dymek__tekst')?.textContent;
  const meta = (/** @type {string} */ id) => wiersz(id).querySelector('.axo-dymek__meta')?.textContent;

  assert.equal(meta('u1'), '09:00Wysyłanie…');
  assert.equal(meta('u2'), '09:01Nie wysłano.Wyślij ponownie');
  assert.equal(tekst('a1'), '…');
  assert.equal(meta('a1'), 'Pisze…');
  assert.ok(wiersz('a1').querySelector('.axo-dymek--strumien'));
  assert.equal(meta('a2'), '09:03Odpowiedź została przerwana.');
  assert.equal(tekst('a3'), '');
  assert.equal(meta('a3'), '09:04Odpowiedź przerwał błąd. Wyślij wiadomość ponownie.');
  assert.ok(wiersz('a3').querySelector('.axo-dymek__stan--blad axo-ikona[nazwa="uwaga"]'));
  assert.equal(meta('a4'), '09:05', 'an unknown end reason is drawn as complete');
  assert.equal(wiersz('a1').querySelector('img')?.getAttribute('src'), '/logo/axo-sygnet.svg');

  /** @type {HTMLElement} */ (wiersz('u2').querySelector('[data-akcja="ponow"]')).click();
  assert.deepEqual(s.wywolania, [['ponowWiadomosc', 'u2']]);
  assert.equal(slot.querySelector('h2')?.textContent, 'Rozmowa');
  assert.equal(slot.querySelector('.axo-rozmowa__podtytul')?.textContent, '6 wiadomości', 'not among recent: no date');
});

test('header, offline warning and empty thread follow the controller', () => {
  const s = sterownikWidoku();
  const { slot } = zamontuj(s);
  const tytul = () => slot.querySelector('h2')?.textContent;
  const pod = () => slot.querySelector('.axo-rozmowa__podtytul')?.textContent;
  assert.equal(tytul(), 'Nowa rozmowa');
  assert.equal(pod(), 'Napisz pierwszą wiadomość');
  assert.match(/** @type {string} */ (slot.querySelector('[role="log"]')?.textContent), /Zacznij rozmowę/);
  assert.equal(slot.querySelector('.axo-rozmowa__ostrzezenie')?.children.length, 0);

  s.polaczenie = 'offline';
  s.rozmowa = rozmowaZ(1, 'r7');
  s.ostatnieRozmowy = [{ conversationId: 'r7', title: 'Plan <dnia>', updatedAt: '2026-12-14T13:45:00' }];
  s.zmiana();
  assert.equal(tytul(), 'Plan <dnia>');
  assert.equal(pod(), '2 wiadomości · 14.12, 13:45');
  const ostrzezenie = /** @type {HTMLElement} */ (slot.querySelector('.axo-rozmowa__ostrzezenie [role="alert"]'));
  assert.match(bezTwardych(ostrzezenie.textContent), /Brak połączenia z serwerem/);
  assert.ok(ostrzezenie.querySelector('axo-ikona[nazwa="chmura-wyl"]'));
});

test('composer: blanks shake and stay, text is sent as typed, chips fill without sending', () => {
  const s = sterownikWidoku();
  const { slot } = zamontuj(s);
  const pole = /** @type {HTMLInputElement} */ (slot.querySelector('input'));
  const formularz = /** @type {HTMLFormElement} */ (slot.querySelector('form'));
  assert.equal(o.doc.activeElement, pole, 'the input has the focus after mounting');
  const animacje = [];
  /** @type {any} */ (pole).animate = (/** @type {any} */ k) => animacje.push(k);

  pole.value = '   ';
  formularz.requestSubmit();
  assert.equal(pole.value, '   ');
  assert.equal(animacje.length, 1, 'the input shook');
  assert.deepEqual(s.wywolania, []);

  pole.value = '  Cześć  ';
  formularz.requestSubmit();
  assert.equal(pole.value, '');
  assert.deepEqual(s.wywolania, [['wyslijWiadomosc', '  Cześć  ']]);

  /** @type {HTMLElement} */ (slot.querySelector('[data-akcja="podpowiedz"]')).click();
  assert.equal(pole.value, 'Pokaż pracujących agentów');
  assert.equal(s.wywolania.length, 1);
  /** @type {HTMLElement} */ (slot.querySelector('[data-akcja="nowa"]')).click();
  assert.deepEqual(s.wywolania[1], ['nowaRozmowa']);
});

test('new bubbles animate from the second drawing on, and only the new ones', () => {
  const animowane = [];
  const Element = o.okno.HTMLElement.prototype;
  /** @type {any} */ (Element).animate = function () {
    animowane.push(this);
    return {};
  };
  const s = sterownikWidoku({ rozmowa: rozmowaZ(2) });
  const { watek } = zamontuj(s);
  const wiersze = () => animowane.filter((el) => el.classList.contains('axo-rozmowa__wiersz'));
  assert.equal(wiersze().length, 0, 'the first drawing animates nothing');
  s.rozmowa = wiadomoscUzytkownika(s.rozmowa, 'n1', 'nowa', '11:00', 'wysylanie');
  s.rozmowa = przyjmijFragment(s.rozmowa, { conversationId: 'r1', index: 0, text: 'x' }, '11:00');
  s.wyslijZdarzenie('ui.rozmowa');
  o.klatka();
  assert.deepEqual(wiersze(), [...watek.children].slice(4));
  delete (/** @type {any} */ (Element)).animate;
});

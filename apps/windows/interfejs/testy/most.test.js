// @ts-check
// The page side of the bridge against a stand-in for the shell's relay: answers matched to
// calls, the shell's texts on failure, no relay at all, events, and the fetch over pulled pieces.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';

import { czekajNa } from './pomoc/rdzen-testowy.js';

const dom = new JSDOM('<!doctype html><p>most</p>', { url: 'axo://app/index.html' });
const w = /** @type {any} */ (dom.window);
Object.assign(globalThis, { window: w, CustomEvent: w.CustomEvent });
const most = await import('../rdzen/most.js');

/** @type {((wywolanie: any) => any) | null} */
let obsluga = null;
/** @type {any[]} */
const wywolania = [];
// The relay: takes the call, answers later like the shell does (out of order is allowed).
w.addEventListener('axo-most:wywolanie', (/** @type {CustomEvent} */ e) => {
  if (!obsluga) return;
  e.preventDefault();
  const z = JSON.parse(e.detail);
  wywolania.push(z);
  const f = obsluga;
  setTimeout(async () => {
    let odp;
    try {
      odp = { ok: true, wynik: await f(z) };
    } catch (blad) {
      odp = { ok: false, blad: String(blad.message) };
    }
    w.dispatchEvent(new w.CustomEvent('axo-most:odpowiedz', { detail: JSON.stringify({ id: z.id, ...odp }) }));
  }, z.polecenie === 'wolne' ? 20 : 0);
});

test('calls are answered with their own results or the shell text; without a relay they fail at once', async () => {
  obsluga = (z) => {
    if (z.polecenie === 'zle') throw new Error('polecenie zle: argument x musi być tekstem');
    return { polecenie: z.polecenie, argumenty: z.argumenty };
  };
  const wolne = most.wywolaj('wolne', { a: 1 });
  const szybkie = most.wywolaj('szybkie');
  assert.deepEqual(await szybkie, { polecenie: 'szybkie', argumenty: {} });
  assert.deepEqual(await wolne, { polecenie: 'wolne', argumenty: { a: 1 } });
  await assert.rejects(most.wywolaj('zle', { x: 1 }), {
    name: 'BladMostu',
    message: 'polecenie zle: argument x musi być tekstem',
  });

  wywolania.length = 0;
  await most.zacznijPrzeciaganie(0);
  await most.zacznijPrzeciaganie(2);
  assert.deepEqual(
    wywolania.map((z) => [z.polecenie, z.argumenty.przycisk]),
    [['okno:przeciagnij', 1], ['okno:przeciagnij', 3]],
  );

  obsluga = null;
  await assert.rejects(most.wywolaj('konfiguracja'), { name: 'BladMostu', message: 'Most powłoki jest niedostępny' });
});

test('answers the shell wrote into the document are taken once each, and only by calls without arguments', async () => {
  const blok = (/** @type {string} */ tresc) =>
    `<!doctype html><head><script type="application/json" id="axo-odpowiedzi">${tresc}</script></head>`;
  const przypadki = [
    { dokument: blok('{"konfiguracja":{"coreUrl":"http://127.0.0.1:1"},"tozsamosc_wczytaj":null}'), zDokumentu: true },
    { dokument: blok('{"konfiguracja":'), zDokumentu: false },
    { dokument: blok('[{"konfiguracja":1}]'), zDokumentu: false },
    { dokument: '<!doctype html><p>bez odpowiedzi</p>', zDokumentu: false },
  ];
  const glowne = { window: globalThis.window, CustomEvent: globalThis.CustomEvent };
  for (const { dokument, zDokumentu } of przypadki) {
    const strona = /** @type {any} */ (new JSDOM(dokument, { url: 'axo://app/index.html' }).window);
    /** @type {string[]} */
    const doPowloki = [];
    strona.addEventListener('axo-most:wywolanie', (/** @type {CustomEvent} */ e) => {
      e.preventDefault();
      const z = JSON.parse(e.detail);
      doPowloki.push(z.polecenie);
      const detail = JSON.stringify({ id: z.id, ok: true, wynik: 'z powłoki' });
      setTimeout(() => strona.dispatchEvent(new strona.CustomEvent('axo-most:odpowiedz', { detail })));
    });
    Object.assign(globalThis, { window: strona, CustomEvent: strona.CustomEvent });
    try {
      const pierwsza = await most.wywolaj('konfiguracja');
      assert.deepEqual(pierwsza, zDokumentu ? { coreUrl: 'http://127.0.0.1:1' } : 'z powłoki', dokument);
      assert.equal(await most.wywolaj('konfiguracja'), 'z powłoki');
      assert.equal(await most.wywolaj('tozsamosc_wczytaj', { a: 1 }), 'z powłoki');
      assert.equal(await most.wywolaj('tozsamosc_wczytaj'), zDokumentu ? null : 'z powłoki');
      assert.equal(doPowloki.length, zDokumentu ? 2 : 4, dokument);
    } finally {
      Object.assign(globalThis, glowne);
    }
  }
});

test('shell events reach every listener until it unsubscribes, even when one throws', () => {
  /** @type {any[]} */
  const odebrane = [];
  const stop = most.nasluchuj('nawigacja', (d) => odebrane.push(['a', d]));
  most.nasluchuj('nawigacja', () => {
    throw new Error('słuchacz pękł');
  });
  most.nasluchuj('nawigacja', (d) => odebrane.push(['b', d]));
  /** @type {unknown[]} */
  const bledy = [];
  const zglos = globalThis.reportError;
  globalThis.reportError = (e) => bledy.push(e);
  w.__axoZdarzenie('nawigacja', 'ustawienia');
  stop();
  w.__axoZdarzenie('nawigacja', 'nowa-rozmowa');
  w.__axoZdarzenie('inne', 'x');
  globalThis.reportError = zglos;
  assert.deepEqual(odebrane, [
    ['a', 'ustawienia'],
    ['b', 'ustawienia'],
    ['b', 'nowa-rozmowa'],
  ]);
  assert.deepEqual(bledy.map((e) => /** @type {Error} */ (e).message), ['słuchacz pękł', 'słuchacz pękł']);
});

test('a second copy of the module in the same window shares its bridge', async () => {
  // What a page's bundle and a module loaded beside it are: two instances of this file.
  const adres = new URL('../rdzen/most.js?kopia', import.meta.url).href;
  const kopia = /** @type {typeof most} */ (await import(adres));
  assert.notEqual(kopia.wywolaj, most.wywolaj);
  // The relay answers 'wolne' late: the copy's call is made and answered while it waits.
  obsluga = (z) => (z.polecenie === 'wolne' ? 'pierwsza' : z.polecenie);
  wywolania.length = 0;
  const czeka = most.wywolaj('wolne');
  assert.equal(await kopia.wywolaj('druga'), 'druga');
  assert.equal(await czeka, 'pierwsza');
  assert.equal(new Set(wywolania.map((z) => z.id)).size, 2, 'call numbers do not collide');

  /** @type {string[]} */
  const odebrane = [];
  const stopA = most.nasluchuj('motyw', (d) => odebrane.push(`oryginal:${d}`));
  const stopB = kopia.nasluchuj('motyw', (d) => odebrane.push(`kopia:${d}`));
  w.__axoZdarzenie('motyw', 'jasny');
  stopA();
  stopB();
  assert.deepEqual(odebrane, ['oryginal:jasny', 'kopia:jasny']);
});

/** A stand-in for the HTTP facility: one answer whose body comes in the given pieces. */
function facility({ status = 200, naglowki = [['Content-Type', 'text/plain']], kawalki = ['ab', 'ć'], cialo = true } = {}) {
  const stan = { wyslane: /** @type {any} */ (null), anulowane: /** @type {number[]} */ ([]), odczyty: 0 };
  const bajty = kawalki.map((k) => Buffer.from(k).toString('base64'));
  obsluga = (z) => {
    if (z.polecenie === 'http:wyslij') {
      stan.wyslane = z.argumenty;
      return { id: 7, status, naglowki, cialo };
    }
    if (z.polecenie === 'http:czytaj') {
      const i = stan.odczyty++;
      if (i >= bajty.length) return new Promise(() => {}); // an open stream: nothing more yet
      return { bajty: bajty[i], koniec: i === bajty.length - 1 && kawalki.at(-1) !== '…' };
    }
    if (z.polecenie === 'http:anuluj') {
      stan.anulowane.push(z.argumenty.id);
      return null;
    }
    throw new Error('nieznane');
  };
  return stan;
}

test('the fetch gives a standard Response built from pulled pieces', async () => {
  const stan = facility();
  const r = await most.pobierzPrzezPowloke('http://rdzen.test/api/x', {
    method: 'post',
    headers: { 'X-Axo-Nonce': 'n1' },
    body: 'zażółć',
  });
  assert.equal(r.status, 200);
  assert.equal(r.headers.get('content-type'), 'text/plain');
  assert.equal(r.url, 'http://rdzen.test/api/x');
  assert.equal(await r.text(), 'abć');
  assert.equal(stan.wyslane.metoda, 'POST');
  assert.deepEqual(stan.wyslane.naglowki, [['x-axo-nonce', 'n1']]);
  assert.equal(Buffer.from(stan.wyslane.cialo, 'base64').toString(), 'zażółć');
  assert.deepEqual(stan.anulowane, []);

  facility({ status: 204, cialo: false, kawalki: [] });
  const pusta = await most.pobierzPrzezPowloke('http://rdzen.test/api/y');
  assert.equal(pusta.status, 204);
  assert.equal(pusta.body, null);

  facility({ status: 101, cialo: false, kawalki: [] });
  await assert.rejects(most.pobierzPrzezPowloke('http://rdzen.test/api/z'), {
    name: 'BladMostu',
    message: 'Nieobsługiwany status odpowiedzi HTTP: 101',
  });
});

test('aborting before the answer or during the body cancels the request in the shell', async () => {
  let stan = facility({ kawalki: ['data: 1\n\n', '…'] });
  const c = new AbortController();
  const r = await most.pobierzPrzezPowloke('http://rdzen.test/api/strumien', { signal: c.signal });
  const czytnik = r.body.getReader();
  assert.equal(new TextDecoder().decode((await czytnik.read()).value), 'data: 1\n\n');
  await czytnik.read(); // the second piece
  const dalej = czytnik.read(); // waits for a piece that never comes
  c.abort();
  await assert.rejects(dalej, { name: 'AbortError' });
  await czekajNa(() => stan.anulowane.length > 0);
  assert.deepEqual(stan.anulowane, [7]);

  // Aborted while the shell is still connecting: the answer that comes later is cancelled.
  stan = facility();
  const wczesnie = new AbortController();
  const wlasciwa = obsluga;
  obsluga = (z) => {
    if (z.polecenie === 'http:wyslij') wczesnie.abort();
    return wlasciwa(z);
  };
  await assert.rejects(most.pobierzPrzezPowloke('http://rdzen.test/api/x', { signal: wczesnie.signal }), {
    name: 'AbortError',
  });
  await czekajNa(() => stan.anulowane.length > 0);
  assert.deepEqual(stan.anulowane, [7]);

  // Aborted at once, or before the call: nothing is sent.
  facility();
  wywolania.length = 0;
  const odrazu = new AbortController();
  const obietnica = most.pobierzPrzezPowloke('http://rdzen.test/api/x', { signal: odrazu.signal });
  odrazu.abort();
  await assert.rejects(obietnica, { name: 'AbortError' });
  assert.deepEqual(wywolania, []);
  await assert.rejects(most.pobierzPrzezPowloke('http://rdzen.test/api/x', { signal: wczesnie.signal }), {
    name: 'AbortError',
  });
});

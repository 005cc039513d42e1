// @ts-check
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  zabezpiecz, ikona, zdefiniujIkone, wstawArkuszIkon, ID_ARKUSZA_IKON, plakietka, szkielet, blokBledu, blokBleduZ, pustyStan, szczegoly, odswiezZnaczniki,
} from '../widoki/znaczniki.js';
import { BladRdzenia } from '../rdzen/klient.js';
import { readFile } from 'node:fs/promises';

const okno = new JSDOM('<!doctype html><body></body>').window;
const d = okno.document;

/** Parses markup into a fresh container. @param {string} html */
function wstawHtml(html) {
  const kontener = d.createElement('div');
  kontener.innerHTML = html;
  return kontener;
}

const WROGIE = [
  '<img src=x onerror="alert(1)">',
  '"><script>alert(1)</script>',
  "' onmouseover='alert(1)' x='",
  '</p><b>gruby</b><p>',
  '&amp;&lt;',
  '`<i>kod</i>`',
  'javascript:alert(1)',
  '{kod} ${x}',
];

/** No element or attribute may come from a value: only the builder's own tags and no handlers. */
function bezWstrzykniec(/** @type {Element} */ kontener, /** @type {string} */ opis) {
  for (const el of kontener.querySelectorAll('*')) {
    assert.ok(!['script', 'img', 'b', 'i'].includes(el.localName), `${opis}: injected <${el.localName}>`);
    for (const atr of el.attributes) assert.ok(!atr.name.startsWith('on') && atr.name !== 'x', `${opis}: attribute ${atr.name}`);
  }
}

test('zabezpiecz escapes the five characters and turns nothing into an empty text', () => {
  assert.equal(zabezpiecz(`<a href="x">'&'</a>`), '&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;');
  assert.equal(zabezpiecz(null), '');
  assert.equal(zabezpiecz(undefined), '');
  assert.equal(zabezpiecz(0), '0');
  assert.equal(zabezpiecz(false), 'false');
  assert.equal(zabezpiecz({ toString: () => '<x>' }), '&lt;x&gt;');
});

test('hostile values pass through every builder as plain text', () => {
  for (const w of WROGIE) {
    const przypadki = [
      ['ikona', ikona(w), (/** @type {Element} */ k) => assert.equal(k.querySelector('axo-ikona')?.getAttribute('nazwa'), w)],
      ['plakietka', plakietka(w, w), (/** @type {Element} */ k) => {
        assert.equal(k.textContent, w);
        assert.equal(k.firstElementChild?.className, 'axo-plakietka');
      }],
      ['pustyStan', pustyStan(w, w, w), (/** @type {Element} */ k) => {
        assert.equal(k.querySelector('h3')?.textContent, w);
        assert.equal(k.querySelector('p')?.textContent, w);
        assert.equal(k.querySelector('axo-ikona')?.getAttribute('nazwa'), w);
      }],
      ['blokBledu', blokBledu(w, w, w), (/** @type {Element} */ k) => {
        assert.equal(k.querySelector('.axo-komunikat__tytul')?.textContent, w);
        assert.equal(k.querySelector('.axo-komunikat__opis')?.textContent, w);
        assert.equal(k.querySelector('button')?.getAttribute('data-akcja'), w);
      }],
      ['szczegoly', szczegoly(w), (/** @type {Element} */ k) => {
        assert.equal(k.querySelector('p')?.textContent, w.replace(/`/g, ''));
      }],
      ['blokBleduZ / Error', blokBleduZ(new Error(w), { tytul: w, opis: w }, w), (/** @type {Element} */ k) => {
        assert.equal(k.querySelector('.axo-komunikat__tytul')?.textContent, w);
        assert.equal(k.querySelector('details p')?.textContent, w.replace(/`/g, ''));
      }],
      ['blokBleduZ / BladRdzenia', blokBleduZ(new BladRdzenia('E_CONFLICT', w, 409), 'Zapas'), (/** @type {Element} */ k) => {
        assert.equal(k.querySelector('.axo-komunikat__tytul')?.textContent, w);
      }],
    ];
    for (const [nazwa, html, sprawdz] of przypadki) {
      const kontener = wstawHtml(/** @type {string} */ (html));
      bezWstrzykniec(kontener, `${nazwa}(${w})`);
      /** @type {Function} */ (sprawdz)(kontener);
    }
  }
});

test('plakietka: variant classes, unknown variants fall back to neutral, the no-dot flag', () => {
  const przypadki = [
    [['ok', 'Gotowe'], 'axo-plakietka axo-plakietka--ok'],
    [['decyzja', 'Czeka', true], 'axo-plakietka axo-plakietka--decyzja axo-plakietka--bez-kropki'],
    [[null, 'Anulowane'], 'axo-plakietka'],
    [['" onclick="x', 'x'], 'axo-plakietka'],
  ];
  for (const [[wariant, tekst, bezKropki], klasy] of przypadki) {
    const el = wstawHtml(plakietka(/** @type {any} */ (wariant), tekst, /** @type {any} */ (bezKropki))).firstElementChild;
    assert.equal(el?.className, klasy);
  }
});

test('szczegoly renders code spans only between backticks, after escaping', () => {
  assert.equal(szczegoly(''), '');
  assert.equal(szczegoly(null), '');
  assert.equal(szczegoly(undefined), '');
  const k = wstawHtml(szczegoly('Polecenie `revoke <id>` albo `a`, sam `'));
  assert.equal(k.querySelector('summary')?.textContent, 'Szczegóły');
  assert.deepEqual([...k.querySelectorAll('code.axo-mono')].map((c) => c.textContent), ['revoke <id>', 'a']);
  assert.match(/** @type {string} */ (k.querySelector('p')?.textContent), /, sam `$/);
  assert.equal(wstawHtml(szczegoly('puste `` nic')).querySelector('code'), null);
});

test('szkielet, blokBledu and blokBleduZ keep their accessible structure', () => {
  const s = wstawHtml(szkielet()).firstElementChild;
  assert.equal(s?.getAttribute('aria-busy'), 'true');
  assert.equal(s?.getAttribute('aria-label'), 'Ładowanie');
  assert.equal(s?.getAttribute('role'), 'status', 'a label needs a role that allows it');
  assert.equal(s?.children.length, 3);

  const bez = wstawHtml(blokBledu('Tytuł', '', null)).firstElementChild;
  assert.equal(bez?.getAttribute('role'), 'alert');
  assert.equal(bez?.querySelector('axo-ikona')?.getAttribute('nazwa'), 'uwaga');
  assert.equal(bez?.querySelector('button'), null, 'no retry without an action');
  assert.equal(bez?.querySelector('.axo-komunikat__opis'), null, 'no empty description');
  const z = wstawHtml(blokBledu('T', 'O', 'ponow', szczegoly('d'))).firstElementChild;
  assert.equal(z?.querySelector('button')?.textContent, 'Spróbuj ponownie');
  assert.ok(z?.querySelector('details'));

  // A failure without a message shows the fallback and no details.
  const sam = wstawHtml(blokBleduZ('x', 'Nie udało się.')).firstElementChild;
  assert.equal(sam?.querySelector('.axo-komunikat__tytul')?.textContent, 'Nie udało się.');
  assert.equal(sam?.querySelector('.axo-komunikat__opis')?.textContent, 'Spróbuj ponownie za chwilę.');
  assert.equal(sam?.querySelector('details'), null);
  // A core error shows its own title, description and details.
  const rdzen = wstawHtml(blokBleduZ(new BladRdzenia('E_RATE_LIMITED', 'slow down', 429), 'Zapas')).firstElementChild;
  assert.equal(rdzen?.querySelector('.axo-komunikat__tytul')?.textContent, 'Zbyt wiele prób w\u00a0krótkim czasie.');
  assert.ok(rdzen?.querySelector('details p')?.textContent?.includes('E_RATE_LIMITED'));
});

test('the sprite is loaded into the document once, hidden, and only when it is a valid sprite', async () => {
  const sprite = await readFile(new URL('../axo-ikony.svg', import.meta.url), 'utf8');
  /** @type {[string, () => Promise<any>, boolean][]} */
  const przypadki = [
    ['the sprite', async () => ({ ok: true, text: async () => sprite }), true],
    ['a missing file', async () => ({ ok: false, text: async () => 'Not Found' }), false],
    ['not SVG', async () => ({ ok: true, text: async () => '<html><body>x</body></html>' }), false],
    ['broken SVG', async () => ({ ok: true, text: async () => '<svg xmlns="http://www.w3.org/2000/svg"><symbol id="i-x">' }), false],
    ['a failed request', async () => Promise.reject(new TypeError('sieć')), false],
  ];
  for (const [nazwa, odpowiedz, wstawiony] of przypadki) {
    const w = new JSDOM('<!doctype html><body><p>treść</p></body>').window;
    /** @type {string[]} */
    const zadania = [];
    Object.assign(w, { fetch: (/** @type {string} */ adres) => (zadania.push(adres), odpowiedz()) });
    await wstawArkuszIkon(/** @type {any} */ (w));
    await wstawArkuszIkon(/** @type {any} */ (w));
    const arkusz = w.document.getElementById(ID_ARKUSZA_IKON);
    assert.equal(!!arkusz, wstawiony, nazwa);
    if (!wstawiony) continue;
    assert.deepEqual(zadania, ['/axo-ikony.svg'], 'fetched once');
    assert.equal(w.document.body.firstElementChild, arkusz);
    assert.ok(arkusz?.hasAttribute('hidden'));
    assert.equal(arkusz?.getAttribute('aria-hidden'), 'true');
    assert.equal(w.document.getElementById('i-kosz')?.localName, 'symbol', 'the symbols are reachable by id');
    assert.equal(w.document.querySelector('p')?.textContent, 'treść');
  }
});

test('the icon element draws the sprite symbol and follows attribute changes', () => {
  zdefiniujIkone(/** @type {any} */ (okno));
  assert.doesNotThrow(() => zdefiniujIkone(/** @type {any} */ (okno)), 'a second definition does nothing');
  const k = wstawHtml(ikona('kosz') + ikona('ok', true));
  d.body.append(k);
  const [duza, mala] = [...k.querySelectorAll('axo-ikona')];
  const svg = duza.querySelector('svg');
  assert.equal(duza.children.length, 1);
  assert.equal(svg?.getAttribute('class'), 'axo-i');
  assert.equal(svg?.getAttribute('aria-hidden'), 'true');
  assert.equal(svg?.querySelector('use')?.getAttribute('href'), '#i-kosz');
  assert.equal(mala.querySelector('svg')?.getAttribute('class'), 'axo-i axo-i--s');
  duza.setAttribute('nazwa', 'edytuj');
  duza.setAttribute('mala', '');
  assert.equal(duza.children.length, 1, 'redrawn, not appended');
  assert.equal(duza.querySelector('use')?.getAttribute('href'), '#i-edytuj');
  assert.equal(duza.querySelector('svg')?.getAttribute('class'), 'axo-i axo-i--s');
  // Moved elsewhere (a list row placed again by a filter), it keeps the drawing it has.
  const rysunek = duza.querySelector('svg');
  d.body.append(duza);
  assert.equal(duza.querySelector('svg'), rysunek);
  // Without a custom element registry nothing happens.
  assert.doesNotThrow(() => zdefiniujIkone(/** @type {any} */ ({})));
});

test('the builders together pass the accessibility rules that jsdom can check', async () => {
  const { readFile } = await import('node:fs/promises');
  const strona = new JSDOM(
    '<!doctype html><html lang="pl"><head><title>Próba</title></head><body><main></main></body></html>',
    { runScripts: 'outside-only', pretendToBeVisual: true },
  ).window;
  strona.eval(await readFile(new URL('../../../../node_modules/axe-core/axe.min.js', import.meta.url), 'utf8'));
  /** @type {HTMLElement} */ (strona.document.querySelector('main')).innerHTML = [
    szkielet(),
    blokBledu('Nie udało się.', 'Spróbuj ponownie za chwilę.', 'ponow', szczegoly('Kod błędu: `E_X`')),
    pustyStan('rozmowa', 'Brak rozmów', 'Pierwsza rozmowa pojawi się tutaj.'),
    `<p>${plakietka('ok', 'Połączono')} ${ikona('kosz', true)}</p>`,
  ].join('');
  const wynik = await /** @type {any} */ (strona).axe.run(strona.document, {
    rules: { 'color-contrast': { enabled: false } },
  });
  // Array.from builds the list in this realm, so it compares with a plain array.
  assert.deepEqual(
    Array.from(wynik.violations, (/** @type {{ id: string, impact: string }} */ v) => `${v.id} (${v.impact})`),
    [],
  );
  strona.close();
});

test('odswiezZnaczniki leaves unchanged content alone and replaces changed or foreign content', () => {
  const el = d.createElement('div');
  const html = `<p>${zabezpiecz('Rozmowy')}</p>${plakietka('ok', 'Połączono')}`;
  assert.equal(odswiezZnaczniki(el, html), true);
  const wezel = el.firstChild;
  assert.equal(odswiezZnaczniki(el, html), false, 'the same markup again keeps the nodes');
  assert.equal(el.firstChild, wezel);
  assert.equal(odswiezZnaczniki(el, `<p>Inne</p>`), true);
  assert.equal(el.textContent, 'Inne');
  // Content changed by other code since is not taken for what was put there.
  for (const zmien of [
    () => (el.textContent = ''),
    () => el.appendChild(d.createElement('span')),
    () => el.replaceChild(d.createElement('p'), /** @type {ChildNode} */ (el.firstChild)),
  ]) {
    odswiezZnaczniki(el, html);
    zmien();
    assert.equal(odswiezZnaczniki(el, html), true);
    assert.equal(el.innerHTML, wstawHtml(html).innerHTML);
  }
});

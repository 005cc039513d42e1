// @ts-check
// Checks of the static look: the icon sprite, the logo and the style sheets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import { JSDOM } from 'jsdom';

const interfejs = new URL('../', import.meta.url);
/** @param {string} sciezka */
const czytaj = (sciezka) => readFile(new URL(sciezka, interfejs), 'utf8');

const NAZWY_IKON = [
  'rozmowa', 'kontekst', 'decyzja', 'wiecej', 'mikrofon', 'mikrofon-wyl', 'wyslij', 'monitor', 'telefon',
  'przegladarka', 'agent', 'serwer', 'pamiec', 'wiadomosc', 'dzwonek', 'ustawienia', 'dziennik', 'kursor',
  'krawedz', 'warstwy', 'samochod', 'ok', 'zamknij', 'minus', 'plus', 'uwaga', 'blad', 'info', 'chmura-wyl',
  'pauza', 'start', 'stop', 'moc', 'szukaj', 'plik', 'kalendarz', 'portfel', 'tarcza', 'blyskawica', 'gwiazdka',
  'strzalka', 'w-dol', 'kopiuj', 'oko', 'klodka', 'glosnik', 'slonce', 'ksiezyc', 'pinezka', 'kosz', 'edytuj',
  'filtr', 'link', 'uzytkownik', 'klawiatura', 'axo',
];

/** @param {string} tekst */
const xml = (tekst) => new JSDOM(tekst, { contentType: 'image/svg+xml' }).window.document;

test('the sprite holds exactly the named icons, each a distinct 24×24 line drawing', async () => {
  const d = xml(await czytaj('axo-ikony.svg'));
  assert.equal(d.querySelector('parsererror'), null);
  const symbole = [...d.querySelectorAll('symbol')];
  assert.deepEqual(symbole.map((s) => s.id).sort(), NAZWY_IKON.map((n) => `i-${n}`).sort());
  const rysunki = new Set();
  for (const s of symbole) {
    assert.equal(s.getAttribute('viewBox'), '0 0 24 24', s.id);
    assert.equal(s.getAttribute('fill'), 'none', `${s.id}: a line icon is not filled`);
    assert.equal(s.getAttribute('stroke'), 'currentColor', s.id);
    assert.ok(s.children.length > 0, `${s.id} draws something`);
    for (const el of s.querySelectorAll('[fill]')) assert.equal(el.getAttribute('fill'), 'none', s.id);
    rysunki.add(s.innerHTML.replace(/\s+/g, ''));
  }
  assert.equal(rysunki.size, symbole.length, 'no two icons share a drawing');
});

test('the logo is a well-formed square SVG image', async () => {
  const d = xml(await czytaj('logo/axo-sygnet.svg'));
  assert.equal(d.querySelector('parsererror'), null);
  const svg = /** @type {Element} */ (d.documentElement);
  assert.equal(svg.localName, 'svg');
  const [, , w, h] = (svg.getAttribute('viewBox') ?? '').split(/\s+/).map(Number);
  assert.ok(w > 0 && w === h);
  // Every gradient referenced is defined in the file.
  for (const el of d.querySelectorAll('[fill^="url("], [stroke^="url("]')) {
    for (const [, id] of `${el.getAttribute('fill')} ${el.getAttribute('stroke')}`.matchAll(/url\(#([^)]+)\)/g)) {
      assert.ok(d.getElementById(id), `gradient ${id}`);
    }
  }
});

/** Removes comments so that only declarations are checked. @param {string} css */
const bezKomentarzy = (css) => css.replace(/\/\*[\s\S]*?\*\//g, '');

const SUROWY_KOLOR =
  /#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch|color)\(|(?<![-\w])(?:white|black|red|green|blue|gray|grey|silver|orange|purple|violet|yellow|teal|navy|maroon|pink)(?![-\w])/i;

test('style sheets other than the tokens use no raw colour', async () => {
  const pliki = (await readdir(new URL('style/', interfejs))).filter((p) => p.endsWith('.css') && p !== 'tokeny.css');
  assert.ok(pliki.includes('baza.css'));
  for (const plik of pliki) {
    const linie = bezKomentarzy(await czytaj(`style/${plik}`)).split('\n');
    linie.forEach((linia, i) => {
      // Keyword colours that follow the text or nothing at all are allowed.
      const kod = linia.replace(/\b(?:currentColor|transparent|inherit)\b/gi, '');
      assert.doesNotMatch(kod, SUROWY_KOLOR, `${plik}:${i + 1}: ${linia.trim()}`);
    });
  }
  // The check itself catches a raw colour.
  for (const zly of ['color: #fff;', 'background: rgb(0 0 0 / 10%);', 'border-color: white;']) {
    assert.match(zly, SUROWY_KOLOR);
  }
  assert.doesNotMatch('color: var(--axo-tekst-2); background: var(--axo-blad-tlo);', SUROWY_KOLOR);
});

/** Custom properties declared inside the first block that matches `selektor`. */
function deklaracje(/** @type {string} */ css, /** @type {string} */ selektor) {
  const start = css.indexOf(`${selektor} {`);
  assert.ok(start >= 0, selektor);
  const blok = css.slice(start, css.indexOf('\n}', start));
  /** @type {Map<string, string>} */
  const wynik = new Map();
  for (const [, nazwa, wartosc] of blok.matchAll(/(--[\w-]+):\s*([^;]+);/g)) wynik.set(nazwa, wartosc.replace(/\s+/g, ' ').trim());
  return wynik;
}

// Colour tokens: light and dark values.
const KOLORY = {
  tlo: ['#F9FAFE', '#0D0F17'], powierzchnia: ['#FFFFFF', '#191B25'], 'powierzchnia-2': ['#EFF2FB', '#1F2230'],
  'powierzchnia-wglebiona': ['#E0E3EC', '#08090F'], szklo: ['#FFFFFFB8', '#11131DB8'],
  'linia-szkla': ['#191B251A', '#FFFFFF14'], tekst: ['#191B25', '#F9FAFE'], 'tekst-2': ['#3F4350', '#C8CCD6'],
  'tekst-3': ['#595D69', '#9A9EA9'], linia: ['#E0E3EC', '#292C37'], 'linia-mocna': ['#787B87', '#787B87'],
  akcent: ['#5F3ACD', '#A298FE'], 'akcent-wyp': ['#754DF7', '#754DF7'], 'na-akcencie': ['#FFFFFF', '#FFFFFF'],
  'akcent-tlo': ['#EBEBFF', '#7B5CFF29'], axo: ['#0A7468', '#2EE6C8'], 'axo-tlo': ['#D7FBF4', '#2EE6C824'],
  decyzja: ['#FFBE45', '#FFBE45'], 'na-decyzji': ['#0D0F17', '#0D0F17'], 'decyzja-tekst': ['#8A5300', '#FFD27A'],
  ok: ['#037146', '#44C384'], 'ok-tlo': ['#E3FFEE', '#002816'], uwaga: ['#825403', '#DF9728'],
  'uwaga-tlo': ['#FFF5EA', '#2F1C01'], blad: ['#D02A56', '#FE758B'], 'blad-tlo': ['#FEF4F5', '#430014'],
  ognisko: ['#754DF7', '#2EE6C8'], 'banka-uz': ['#754DF7', '#754DF7'], 'na-banka-uz': ['#FFFFFF', '#FFFFFF'],
};

test('tokens: light colours by default, dark overrides of colours, shadows and glow only', async () => {
  const css = bezKomentarzy(await czytaj('style/tokeny.css'));
  const jasne = deklaracje(css, ':root');
  const ciemne = deklaracje(css, ":root[data-theme='dark']");
  for (const [nazwa, [jasny, ciemny]] of Object.entries(KOLORY)) {
    assert.equal(jasne.get(`--axo-${nazwa}`)?.toUpperCase(), jasny, `light --axo-${nazwa}`);
    assert.equal(ciemne.get(`--axo-${nazwa}`)?.toUpperCase(), ciemny, `dark --axo-${nazwa}`);
  }
  const dozwolone = new Set([
    ...Object.keys(KOLORY).map((n) => `--axo-${n}`),
    ...['1', '2', '3', 'okno', 'szklo', 'poswiata'].map((n) => `--axo-sh-${n}`),
    '--axo-g-poswiata',
  ]);
  for (const nazwa of ciemne.keys()) assert.ok(dozwolone.has(nazwa), `the dark theme must not override ${nazwa}`);
  for (const nazwa of dozwolone) assert.ok(ciemne.has(nazwa), `the dark theme overrides ${nazwa}`);
  const wybrane = {
    '--axo-fs-wystawa': '56px', '--axo-lh-wystawa': '48px', '--axo-od-05': '2px', '--axo-od-16': '64px',
    '--axo-size-okno-krawedz': '420px', '--axo-r-pelny': '9999px', '--axo-t-oddech': '2.4s',
    '--axo-ease-sprezyna': 'cubic-bezier(0.2, 0, 0, 1.25)', '--axo-z-pomocnik': '70', '--axo-blur-lg': '48px',
    '--axo-krycie-oczekiwanie': '0.6', '--axo-fw-czarna': '800', '--axo-ff-tytul': 'var(--axo-font-naglowek)',
  };
  for (const [nazwa, wartosc] of Object.entries(wybrane)) assert.equal(jasne.get(nazwa), wartosc, nazwa);
  // Under the system's reduced-motion setting every duration token drops to zero.
  const ruch = css.slice(css.indexOf('@media (prefers-reduced-motion: reduce)'));
  const czasy = [...jasne.keys()].filter((n) => n.startsWith('--axo-t-'));
  assert.equal(czasy.length, 7);
  for (const n of czasy) assert.match(ruch, new RegExp(`${n}: 0ms;`), n);
});

test('every token the style sheets use is defined', async () => {
  const tokeny = bezKomentarzy(await czytaj('style/tokeny.css'));
  const zdefiniowane = new Set([...tokeny.matchAll(/(--axo-[\w-]+):/g)].map((m) => m[1]));
  const pliki = (await readdir(new URL('style/', interfejs))).filter((p) => p.endsWith('.css'));
  for (const plik of pliki) {
    const css = bezKomentarzy(await czytaj(`style/${plik}`));
    for (const [, nazwa] of css.matchAll(/var\((--axo-[\w-]+)/g)) assert.ok(zdefiniowane.has(nazwa), `${plik}: ${nazwa}`);
  }
});

test('font faces point at the files the install script copies', async () => {
  const css = await czytaj('style/fonty.css');
  const skrypt = await readFile(new URL('../../../../skrypty/kopiuj-fonty.sh', import.meta.url), 'utf8');
  const rodziny = new Set([...css.matchAll(/font-family: '([^']+)'/g)].map((m) => m[1]));
  assert.deepEqual([...rodziny].sort(), ['Cascadia Code', 'Figtree', 'Inter']);
  const pliki = [...css.matchAll(/url\('\/fonty\/([\w-]+)\.woff2'\)/g)].map((m) => m[1]);
  assert.equal(pliki.length, 6);
  for (const plik of pliki) {
    const nazwa = plik.replace(/-ext$/, '');
    assert.match(skrypt, new RegExp(`:${nazwa}"`), `the script names ${nazwa}`);
  }
  for (const m of css.matchAll(/@font-face \{[^}]*\}/g)) assert.match(m[0], /font-display: swap;/);
});

// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  wczytajMotyw, ustawMotyw, przelaczMotyw, wczytajRozmiarTekstu, ustawRozmiarTekstu,
  wczytajOgraniczenieRuchu, ustawOgraniczenieRuchu, zastosujPreferencje, ruchOgraniczony,
} from '../widoki/preferencje.js';

/** @type {JSDOM} */
let dom;
/** @type {Record<string, boolean>} */
let media;

/** Storage whose every access throws, as when the web view blocks it. */
const wrogiMagazyn = {
  getItem() { throw new Error('zablokowane'); },
  setItem() { throw new Error('zablokowane'); },
};

beforeEach(() => {
  dom = new JSDOM('<!doctype html><html data-theme="dark"><body></body></html>', { url: 'http://localhost/' });
  media = {};
  Object.assign(globalThis, {
    document: dom.window.document,
    localStorage: dom.window.localStorage,
    matchMedia: (/** @type {string} */ q) => ({ matches: Boolean(media[q]) }),
  });
});
afterEach(() => {
  for (const k of ['document', 'localStorage', 'matchMedia']) delete (/** @type {any} */ (globalThis))[k];
  dom.window.close();
});

const korzen = () => dom.window.document.documentElement;
const JASNY = '(prefers-color-scheme: light)';

test('stored values are read with their defaults for anything unexpected', () => {
  const przypadki = [
    [null, 'dark', 100, false],
    ['light', 'light', 100, false],
    ['system', 'system', 100, false],
    ['blue', 'dark', 100, false],
  ];
  for (const [motyw, oczekiwanyMotyw] of przypadki) {
    localStorage.clear();
    if (motyw !== null) localStorage.setItem('axo-motyw', String(motyw));
    assert.equal(wczytajMotyw(), oczekiwanyMotyw);
  }
  const rozmiary = [[null, 100], ['150', 150], ['200', 200], ['250', 100], ['99', 100], ['abc', 100], ['', 100], ['1e2', 100], ['120.4', 120]];
  for (const [zapis, wynik] of rozmiary) {
    localStorage.clear();
    if (zapis !== null) localStorage.setItem('axo-tekst', String(zapis));
    assert.equal(wczytajRozmiarTekstu(), wynik, `axo-tekst=${zapis}`);
  }
  for (const [zapis, wynik] of [['1', true], ['0', false], ['true', false], [null, false]]) {
    localStorage.clear();
    if (zapis !== null) localStorage.setItem('axo-ruch', String(zapis));
    assert.equal(wczytajOgraniczenieRuchu(), wynik);
  }
});

test('ustawMotyw stores the choice and applies the resolved theme', () => {
  assert.equal(ustawMotyw('light'), 'light');
  assert.equal(korzen().getAttribute('data-theme'), 'light');
  media[JASNY] = true;
  assert.equal(ustawMotyw('system'), 'light');
  assert.equal(localStorage.getItem('axo-motyw'), 'system');
  media[JASNY] = false;
  assert.equal(ustawMotyw('system'), 'dark');
  assert.equal(korzen().getAttribute('data-theme'), 'dark');
});

test('przelaczMotyw switches by what is shown and stores the explicit theme', () => {
  media[JASNY] = true;
  ustawMotyw('system');
  assert.equal(korzen().getAttribute('data-theme'), 'light');
  assert.equal(przelaczMotyw(), 'dark');
  assert.equal(localStorage.getItem('axo-motyw'), 'dark');
  assert.equal(przelaczMotyw(), 'light');
  assert.equal(localStorage.getItem('axo-motyw'), 'light');
});

test('ustawRozmiarTekstu rounds and clamps, then scales the interface', () => {
  for (const [procent, zapis] of [[99.6, '100'], [260, '200'], [150, '150'], [134.5, '135'], [Number.NaN, '100']]) {
    ustawRozmiarTekstu(Number(procent));
    assert.equal(localStorage.getItem('axo-tekst'), zapis);
    assert.equal(korzen().style.getPropertyValue('--app-skala'), String(Number(zapis) / 100));
  }
});

test('motion flag and reduced-motion detection', () => {
  assert.equal(ruchOgraniczony(), false);
  ustawOgraniczenieRuchu(true);
  assert.ok(korzen().hasAttribute('data-ruch-ograniczony'));
  assert.equal(localStorage.getItem('axo-ruch'), '1');
  assert.equal(ruchOgraniczony(), true);
  ustawOgraniczenieRuchu(false);
  assert.equal(korzen().hasAttribute('data-ruch-ograniczony'), false);
  assert.equal(localStorage.getItem('axo-ruch'), '0');
  media['(prefers-reduced-motion: reduce)'] = true;
  assert.equal(ruchOgraniczony(), true);
});

test('zastosujPreferencje applies every stored preference', () => {
  localStorage.setItem('axo-motyw', 'light');
  localStorage.setItem('axo-tekst', '250');
  localStorage.setItem('axo-ruch', '1');
  zastosujPreferencje();
  assert.equal(korzen().getAttribute('data-theme'), 'light');
  assert.equal(korzen().style.getPropertyValue('--app-skala'), '1');
  assert.ok(korzen().hasAttribute('data-ruch-ograniczony'));
});

for (const [opis, magazyn] of [['throws', wrogiMagazyn], ['is missing', undefined]]) {
  test(`a storage that ${opis} gives defaults and still applies every choice`, () => {
    Object.defineProperty(globalThis, 'localStorage', { value: magazyn, configurable: true, writable: true });
    assert.equal(wczytajMotyw(), 'dark');
    assert.equal(wczytajRozmiarTekstu(), 100);
    assert.equal(wczytajOgraniczenieRuchu(), false);
    assert.equal(ustawMotyw('light'), 'light');
    assert.equal(korzen().getAttribute('data-theme'), 'light');
    assert.equal(ustawRozmiarTekstu(180), 180);
    assert.equal(korzen().style.getPropertyValue('--app-skala'), '1.8');
    ustawOgraniczenieRuchu(true);
    assert.ok(korzen().hasAttribute('data-ruch-ograniczony'));
    assert.equal(przelaczMotyw(), 'dark');
    zastosujPreferencje();
    assert.equal(korzen().getAttribute('data-theme'), 'dark');
  });
}

test('a getter of localStorage that throws counts as no storage', () => {
  Object.defineProperty(globalThis, 'localStorage', {
    get() { throw new Error('SecurityError'); },
    configurable: true,
  });
  assert.equal(wczytajMotyw(), 'dark');
  assert.equal(ustawMotyw('light'), 'light');
});

test('the early theme script sets the theme from storage before anything else runs', async () => {
  const { readFile } = await import('node:fs/promises');
  const skrypt = await readFile(new URL('../motyw-start.js', import.meta.url), 'utf8');
  const przypadki = [
    [null, false, 'dark'],
    ['light', false, 'light'],
    ['dark', true, 'dark'],
    ['system', true, 'light'],
    ['system', false, 'dark'],
    ['cokolwiek', true, 'dark'],
    ['rzuca', true, 'dark'],
  ];
  for (const [zapis, systemJasny, motyw] of przypadki) {
    const okno = new JSDOM('<!doctype html><html><head></head></html>', {
      url: 'http://localhost/',
      runScripts: 'outside-only',
    }).window;
    if (zapis === 'rzuca') {
      Object.defineProperty(okno, 'localStorage', { get() { throw new Error('zablokowane'); } });
    } else if (zapis !== null) {
      okno.localStorage.setItem('axo-motyw', String(zapis));
    }
    okno.matchMedia = /** @type {any} */ ((/** @type {string} */ q) => ({ matches: q === JASNY && Boolean(systemJasny) }));
    okno.eval(skrypt);
    assert.equal(okno.document.documentElement.getAttribute('data-theme'), motyw, `${zapis}/${systemJasny}`);
    assert.equal(okno.document.documentElement.style.getPropertyValue('--app-skala'), '');
    okno.close();
  }
});

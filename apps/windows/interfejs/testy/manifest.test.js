// @ts-check
// Every command name the interface passes to `wywolaj` exists in the shell's command manifest,
// with the arguments the page sends.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { POLECENIA } from './pomoc/manifest-polecen.js';

const INTERFEJS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

/** Source files of the pages (the tests excluded). */
function zrodla() {
  /** @type {string[]} */
  const pliki = [];
  /** @param {string} katalog */
  const przejdz = (katalog) => {
    for (const wpis of readdirSync(katalog, { withFileTypes: true })) {
      const sciezka = path.join(katalog, wpis.name);
      if (wpis.isDirectory()) {
        if (wpis.name !== 'testy' && wpis.name !== 'fonty') przejdz(sciezka);
      } else if (wpis.name.endsWith('.js')) {
        pliki.push(sciezka);
      }
    }
  };
  przejdz(INTERFEJS);
  return pliki;
}

/**
 * Calls of `wywolaj` with a literal name in a source text, with the argument names of a
 * literal object argument when there is one.
 * @param {string} tekst
 * @returns {{ nazwa: string, argumenty: string[] | null }[]}
 */
export function wywolania(tekst) {
  const wynik = [];
  for (const m of tekst.matchAll(/\bwywolaj\(\s*(['"`])([^'"`]+)\1\s*(?:,\s*\{([^{}]*)\})?/g)) {
    const argumenty = m[3] === undefined ? null : [...m[3].matchAll(/(?:^|,)\s*([A-Za-z_$][\w$]*)\s*(?=[:,]|$)/g)].map((a) => a[1]);
    wynik.push({ nazwa: m[2], argumenty });
  }
  return wynik;
}

test('every command the pages call is in the shell\'s manifest, with arguments it declares', () => {
  const znalezione = [];
  for (const plik of zrodla()) {
    for (const w of wywolania(readFileSync(plik, 'utf8'))) {
      const gdzie = `${path.relative(INTERFEJS, plik)}: ${w.nazwa}`;
      znalezione.push(w.nazwa);
      assert.ok(POLECENIA.has(w.nazwa), `${gdzie} is not a command of the shell`);
      for (const a of w.argumenty ?? []) {
        assert.ok(POLECENIA.get(w.nazwa)?.includes(a), `${gdzie}: the shell declares no argument ${a}`);
      }
    }
  }
  // The scan itself finds the calls it must see.
  for (const nazwa of ['konfiguracja', 'powiadom', 'zapisz_w_dzienniku', 'tozsamosc_wczytaj', 'http:wyslij', 'okno:zamknij']) {
    assert.ok(znalezione.includes(nazwa), `the scan found ${nazwa}`);
  }
});

test('the scan reads names and argument names, so a misspelt one is caught', () => {
  assert.deepEqual(wywolania("most.wywolaj('powiadom', { tytul, tresc: x });\nthis.wywolaj(\"tozsamosc_usun\")"), [
    { nazwa: 'powiadom', argumenty: ['tytul', 'tresc'] },
    { nazwa: 'tozsamosc_usun', argumenty: null },
  ]);
  assert.equal(POLECENIA.has('powiadomm'), false);
  assert.deepEqual(POLECENIA.get('powiadom'), ['tytul', 'tresc']);
});

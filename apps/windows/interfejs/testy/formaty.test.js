// @ts-check
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inicjaly, kwotaUsd, dzienWzgledny, dataICzas, godzina, rozmiarPliku } from '../widoki/formaty.js';

test('inicjaly takes two capital letters from a name or a bare address', () => {
  const przypadki = [
    ['', '?'],
    [null, '?'],
    ['   ', '?'],
    ['anna', 'AN'],
    ['Jan Kowalski', 'JK'],
    ['  jan   maria kowalska ', 'JM'],
    ['Jan Kowalski <jan@example.pl>', 'JK'],
    ['jan.kowalski@example.pl', 'JA'],
    ['ola@example.pl', 'OL'],
    ['<kto@example.pl>', '?'],
    ['Ł', 'Ł'],
    ['żaneta ćwik', 'ŻĆ'],
    ['😀x', '😀X'],
  ];
  for (const [wejscie, wynik] of przypadki) assert.equal(inicjaly(wejscie), wynik, JSON.stringify(wejscie));
});

test('kwotaUsd writes two decimals with a comma and no grouping', () => {
  const przypadki = [
    [undefined, '0,00 USD'],
    [null, '0,00 USD'],
    [12.5, '12,50 USD'],
    [0.125, '0,13 USD'],
    [1234567.891, '1234567,89 USD'],
    ['3.1', '3,10 USD'],
    [-2, '-2,00 USD'],
    [-0.001, '0,00 USD'],
    [Number.NaN, '0,00 USD'],
    ['abc', '0,00 USD'],
  ];
  for (const [kwota, tekst] of przypadki) assert.equal(kwotaUsd(kwota), tekst, String(kwota));
});

test('dzienWzgledny gives the time today, "wczoraj" for yesterday, else day and month', () => {
  const teraz = new Date(2026, 11, 14, 0, 30);
  const przypadki = [
    [new Date(2026, 11, 14, 0, 5), '00:05'],
    [new Date(2026, 11, 14, 23, 59), '23:59'],
    [new Date(2026, 11, 13, 23, 59), 'wczoraj'],
    [new Date(2026, 11, 13, 0, 0), 'wczoraj'],
    [new Date(2026, 11, 12, 23, 59), '12.12'],
    [new Date(2026, 11, 15, 8, 0), '15.12'],
    [new Date(2025, 11, 14, 10, 0), '14.12'],
    ['nie data', ''],
    ['', ''],
    [undefined, ''],
  ];
  for (const [wartosc, tekst] of przypadki) assert.equal(dzienWzgledny(wartosc, teraz), tekst, String(wartosc));
  // Across a month and a year boundary.
  assert.equal(dzienWzgledny(new Date(2026, 11, 31, 22, 0), new Date(2027, 0, 1, 9, 0)), 'wczoraj');
  // A timestamp text is read as well.
  const iso = new Date(2026, 11, 14, 9, 5).toISOString();
  assert.equal(dzienWzgledny(iso, teraz), '09:05');
});

test('dataICzas and godzina use the Polish 24-hour form; bad input gives an empty text', () => {
  assert.equal(dataICzas(new Date(2026, 11, 14, 13, 45)), '14.12, 13:45');
  assert.equal(godzina(new Date(2026, 0, 1, 9, 5)), '09:05');
  assert.equal(godzina(new Date(2026, 0, 1, 0, 0)), '00:00');
  for (const zle of ['2026-13-45T99:00', 'x', '', null, undefined, {}, new Date(Number.NaN)]) {
    assert.equal(dataICzas(zle), '');
    assert.equal(godzina(zle), '');
  }
});

test('rozmiarPliku switches from KB to MB at one mebibyte', () => {
  const przypadki = [
    [0, ''], [undefined, ''], [null, ''], [-5, ''], ['1024', ''],
    [1, '1 KB'], [1536, '2 KB'], [1_048_575, '1024 KB'], [1_048_576, '1,0 MB'], [13_002_342, '12,4 MB'],
  ];
  for (const [bajty, tekst] of przypadki) assert.equal(rozmiarPliku(bajty), tekst, String(bajty));
});

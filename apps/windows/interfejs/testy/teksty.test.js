// @ts-check
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { teksty, twardeSpacje, wstaw, odmiana, liczbaZSlowem } from '../widoki/teksty.js';

const T = '\u00a0';

test('twardeSpacje binds one-letter words, numbers with units and em dashes', () => {
  const przypadki = [
    ['a w domu', `a${T}w${T}domu`],
    ['Od 100 do 200 %', `Od 100${T}do 200${T}%`],
    ['I o tym, z nim', `I${T}o${T}tym, z${T}nim`],
    ['ta w i z a', `ta w${T}i${T}z${T}a`],
    ['(w lesie) „i co', `(w${T}lesie) „i${T}co`],
    ['—a potem', `—a${T}potem`],
    ['tekst — a potem', `tekst${T}— a${T}potem`],
    ['słowo bez zmian', 'słowo bez zmian'],
    // A letter inside a word, after a digit or after other punctuation is not a one-letter word.
    ['kawa i.w tym', `kawa i.w tym`],
    ['za 5 min', `za 5${T}min`],
    ['3 Ω', `3${T}Ω`],
    ['12 34', '12 34'],
    [`x${T}w domu`, `x${T}w${T}domu`],
  ];
  for (const [wejscie, oczekiwane] of przypadki) {
    assert.equal(twardeSpacje(wejscie), oczekiwane, JSON.stringify(wejscie));
  }
});

test('wstaw fills known placeholders, keeps unknown ones and applies the typography rule', () => {
  assert.equal(wstaw('Kod błędu: {kod}'), 'Kod błędu: {kod}');
  assert.equal(wstaw('Kod błędu: {kod}', {}), 'Kod błędu: {kod}');
  assert.equal(wstaw('Kod błędu: {kod}', { kod: 'E_X' }), 'Kod błędu: E_X');
  assert.equal(wstaw('{a}/{b}/{a}', { a: 0, inne: 1 }), '0/{b}/0');
  // Inserted values take part in the rule: "5 min" and "w" get bound.
  assert.equal(wstaw('za {n} min, {x} domu', { n: 5, x: 'w' }), `za 5${T}min, w${T}domu`);
  // A value that looks like a placeholder is not expanded again.
  assert.equal(wstaw('{a}{b}', { a: '{b}', b: 'x' }), '{b}x');
});

test('odmiana picks Polish plural forms', () => {
  const formy = ['znak', 'znaki', 'znaków'];
  const przypadki = [
    [1, 'znak'], [2, 'znaki'], [4, 'znaki'], [5, 'znaków'], [12, 'znaków'], [14, 'znaków'],
    [21, 'znaków'], [22, 'znaki'], [112, 'znaków'], [0, 'znaków'], [-3, 'znaki'], [-1, 'znak'], [104, 'znaki'],
  ];
  for (const [n, forma] of przypadki) assert.equal(odmiana(Number(n), formy), forma, `n=${n}`);
  assert.equal(liczbaZSlowem(3, teksty.rozmowa.licznik), '3 wiadomości');
  assert.equal(liczbaZSlowem(1, teksty.rozmowa.licznik), '1 wiadomość');
});

test('the dictionary holds the sections in order, processed once and read-only', () => {
  assert.deepEqual(Object.keys(teksty), [
    'aplikacja', 'ogolne', 'nawigacja', 'polaczenie', 'parowanie', 'walidacja', 'bledy', 'rozmowa', 'teraz',
    'historia', 'decyzje', 'kontekst', 'wiadomosci', 'pamiec', 'dziennik', 'aplikacje', 'wiecej', 'ustawienia',
  ]);
  // Every string, at any depth and inside arrays, already follows the rule (applying it again
  // changes nothing) and every container is frozen.
  /** @param {unknown} w @param {string} sciezka */
  const obejdz = (w, sciezka) => {
    if (typeof w === 'string') {
      assert.equal(twardeSpacje(w), w, sciezka);
      for (const [, nazwa] of w.matchAll(/\{([^}]*)\}/g)) assert.match(nazwa, /^[A-Za-z0-9_]+$/, sciezka);
      return;
    }
    assert.ok(Object.isFrozen(w), `${sciezka} frozen`);
    for (const [k, v] of Object.entries(/** @type {object} */ (w))) obejdz(v, `${sciezka}.${k}`);
  };
  obejdz(teksty, 'teksty');
  assert.equal(teksty.rozmowa.pustyOpis, `Asystent odpowiada na bieżąco${T}— tekst pojawia się w${T}trakcie pisania.`);
  assert.equal(teksty.rozmowa.podpowiedzi[2], 'Zapamiętaj, że…');
  assert.equal(teksty.ustawienia.wyglad.rozmiarOpis, `Od 100${T}do 200${T}%`);
  assert.throws(() => {
    /** @type {any} */ (teksty.ogolne).anuluj = 'x';
  }, TypeError);
});

test('the error table has a title and a description for every code', () => {
  const kody = Object.keys(teksty.bledy.kody);
  assert.equal(kody.length, 23);
  for (const kod of kody) {
    assert.match(kod, /^E_[A-Z_]+$/);
    const { tytul, opis } = teksty.bledy.kody[kod];
    assert.ok(tytul && opis, kod);
  }
  assert.equal(teksty.bledy.domyslny.opis, 'Spróbuj ponownie za chwilę.');
  assert.equal(teksty.bledy.kody.E_PAIRING_CODE_EXPIRED.opis, 'Kod jest ważny 10' + T + 'minut. Wygeneruj nowy.');
});

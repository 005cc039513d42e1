// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  sprawdzWymagane, sprawdzDlugosc, sprawdzLiczbe, sprawdzPort, sprawdzHost, sprawdzNazweKonta, sprawdzAlias,
  sprawdzKluczPrywatny, pierwszyBlad, pokazBladPola, walidacjaFormularza,
} from '../widoki/walidacja.js';

const T = '\u00a0';
const WYMAGANE = 'Uzupełnij to pole.';
const SPACJE = 'Pole nie może zawierać samych spacji.';
const PORT = `Port to liczba od 1${T}do 65535.`;
const HOST = `Wpisz nazwę hosta albo adres IP, np. serwer.example.pl lub 192.168.1.10.`;
const KONTO = `Nazwa konta może zawierać litery, cyfry, kropkę, myślnik, podkreślenie i${T}znak @.`;
const ALIAS = `Alias może zawierać litery, cyfry, kropkę, myślnik i${T}podkreślenie.`;
const KLUCZ = `Wklej cały klucz prywatny razem z${T}wierszami BEGIN i${T}END.`;
const PEM = '-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE KEY-----';

test('validators: a table of texts and their messages', () => {
  const dlugosc = sprawdzDlugosc(2, 5);
  const liczba = sprawdzLiczbe(10, 20);
  const liczbaZKomunikatem = sprawdzLiczbe(10, 20, 'Zła liczba.');
  /** @type {[(t: string) => string | null, string, string | null][]} */
  const przypadki = [
    [sprawdzWymagane, '', WYMAGANE],
    [sprawdzWymagane, '   ', SPACJE],
    [sprawdzWymagane, `\t${T}`, SPACJE],
    [sprawdzWymagane, ' a ', null],
    [dlugosc, '', null],
    [dlugosc, '   ', null],
    [dlugosc, 'a', `Wpisz co najmniej 2${T}znaki.`],
    [dlugosc, ' ab ', null],
    [dlugosc, '😀😀', null],
    [dlugosc, 'abcdef', `Wpisz najwyżej 5${T}znaków (teraz: 6).`],
    [sprawdzDlugosc(1, 1), 'ab', `Wpisz najwyżej 1${T}znak (teraz: 2).`],
    [liczba, ' ', null],
    [liczba, '15', null],
    [liczba, '015', null],
    [liczba, '1.5', 'Wpisz liczbę całkowitą.'],
    [liczba, '-12', 'Wpisz liczbę całkowitą.'],
    [liczba, '21', `Wpisz liczbę od 10${T}do 20.`],
    [liczbaZKomunikatem, 'x', 'Zła liczba.'],
    [liczbaZKomunikatem, '9', 'Zła liczba.'],
    [sprawdzPort, '0', PORT],
    [sprawdzPort, '65536', PORT],
    [sprawdzPort, '22a', PORT],
    [sprawdzPort, '22', null],
    [sprawdzPort, '65535', null],
    [sprawdzHost, '192.168.1', HOST],
    [sprawdzHost, 'serwer_1', HOST],
    [sprawdzHost, '-a.pl', HOST],
    [sprawdzHost, 'a-.pl', HOST],
    [sprawdzHost, 'a..pl', HOST],
    [sprawdzHost, '256.1.1.1', HOST],
    [sprawdzHost, `${'a'.repeat(64)}.pl`, HOST],
    [sprawdzHost, `${'abcdefghi.'.repeat(25)}abcd`, HOST],
    [sprawdzHost, '::1', null],
    [sprawdzHost, 'fe80::1:ab', null],
    [sprawdzHost, '10.0.0.1', null],
    [sprawdzHost, '010.000.000.001', null],
    [sprawdzHost, ' serwer.example.pl ', null],
    [sprawdzHost, 'localhost', null],
    [sprawdzHost, '', null],
    [sprawdzNazweKonta, 'jan.kowalski+axo@example.pl', null],
    [sprawdzNazweKonta, 'żółć_Ωмир-1', null],
    [sprawdzNazweKonta, 'jan kowalski', KONTO],
    [sprawdzNazweKonta, 'jan;rm', KONTO],
    [sprawdzAlias, 'serwer-1.prod_a', null],
    [sprawdzAlias, 'serwer@prod', ALIAS],
    [sprawdzAlias, 'żuraw', ALIAS],
    [sprawdzKluczPrywatny, '', null],
    [sprawdzKluczPrywatny, `  ${PEM}\n`, null],
    [sprawdzKluczPrywatny, '-----BEGIN PRIVATE KEY-----\nMC4CAQ\n-----END PRIVATE KEY-----', null],
    [sprawdzKluczPrywatny, '-----BEGIN RSA PRIVATE KEY-----\n\n-----END RSA PRIVATE KEY-----', KLUCZ],
    [sprawdzKluczPrywatny, '-----BEGIN PUBLIC KEY-----\nMC4\n-----END PUBLIC KEY-----', KLUCZ],
    [sprawdzKluczPrywatny, '-----BEGIN rsa PRIVATE KEY-----\nMC4\n-----END rsa PRIVATE KEY-----', KLUCZ],
    [sprawdzKluczPrywatny, '-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl', KLUCZ],
    [sprawdzKluczPrywatny, 'ssh-ed25519 AAAAC3Nza', KLUCZ],
  ];
  for (const [walidator, tekst, komunikat] of przypadki) {
    assert.equal(walidator(tekst), komunikat, `${walidator.name || 'walidator'}(${JSON.stringify(tekst)})`);
  }
  assert.equal(pierwszyBlad('', [sprawdzWymagane, dlugosc]), WYMAGANE);
  assert.equal(pierwszyBlad('a', [sprawdzWymagane, dlugosc]), `Wpisz co najmniej 2${T}znaki.`);
  assert.equal(pierwszyBlad('abc', [sprawdzWymagane, dlugosc]), null);
});

/** @type {JSDOM} */
let dom;
/** @type {Document} */
let d;
beforeEach(() => {
  dom = new JSDOM('<!doctype html><body></body>', { url: 'http://localhost/' });
  d = dom.window.document;
  Object.assign(globalThis, { document: d });
});
afterEach(() => {
  delete (/** @type {any} */ (globalThis)).document;
  dom.window.close();
});

/** @param {string} html */
function formularz(html) {
  d.body.innerHTML = `<form id="f">${html}</form><div id="podsumowanie"></div>`;
  return /** @type {HTMLFormElement} */ (d.getElementById('f'));
}
/** @param {string} id */
const pole = (id) => /** @type {HTMLInputElement} */ (d.getElementById(id));
/** @param {Element} el @param {string} typ */
const wyslij = (el, typ) => el.dispatchEvent(new dom.window.Event(typ, { bubbles: true }));

test('pokazBladPola wires the message and restores the hint', () => {
  formularz(`
    <div class="axo-pole"><input id="a" aria-describedby="inny"><p class="axo-pole__komunikat">Podpowiedź.</p></div>
    <div class="axo-pole"><input id="b"></div>`);
  const a = pole('a');
  pokazBladPola(a, 'Źle.');
  const hintA = /** @type {HTMLElement} */ (a.parentElement?.querySelector('.axo-pole__komunikat'));
  assert.equal(hintA.id, 'a-opis');
  assert.equal(a.getAttribute('aria-describedby'), 'inny a-opis');
  assert.equal(a.getAttribute('aria-invalid'), 'true');
  assert.ok(a.parentElement?.classList.contains('axo-pole--blad'));
  assert.equal(hintA.textContent, 'Źle.');
  pokazBladPola(a, 'Źle.');
  assert.equal(a.getAttribute('aria-describedby'), 'inny a-opis', 'no id added twice');
  pokazBladPola(a, null);
  assert.equal(hintA.textContent, 'Podpowiedź.');
  assert.equal(hintA.hidden, false);
  assert.equal(a.hasAttribute('aria-invalid'), false);
  assert.equal(a.parentElement?.classList.contains('axo-pole--blad'), false);

  const b = pole('b');
  pokazBladPola(b, 'Brak.');
  const hintB = /** @type {HTMLElement} */ (d.getElementById('b-walidacja'));
  assert.equal(hintB.parentElement, b.parentElement);
  assert.equal(hintB.hidden, false);
  assert.equal(b.getAttribute('aria-describedby'), 'b-walidacja');
  pokazBladPola(b, undefined);
  assert.equal(hintB.hidden, true);
  assert.equal(hintB.textContent, '');
});

test('walidacjaFormularza: errors wait for the first leave, then follow every input', () => {
  const f = formularz(`
    <div class="axo-pole"><input id="nazwa"></div>
    <div class="axo-pole"><input id="port"></div>`);
  const kontroler = walidacjaFormularza(f, { nazwa: [sprawdzWymagane, sprawdzDlugosc(2, 5)], port: [sprawdzPort] });
  const nazwa = pole('nazwa');
  nazwa.value = 'a';
  wyslij(nazwa, 'input');
  assert.equal(nazwa.hasAttribute('aria-invalid'), false, 'no error while typing into a fresh field');
  wyslij(nazwa, 'focusout');
  assert.equal(nazwa.getAttribute('aria-invalid'), 'true');
  nazwa.value = 'ab';
  wyslij(nazwa, 'input');
  assert.equal(nazwa.hasAttribute('aria-invalid'), false);
  nazwa.value = '';
  wyslij(nazwa, 'input');
  assert.equal(d.getElementById('nazwa-walidacja')?.textContent, WYMAGANE, 'a field left once is checked on input');

  // Leaving an empty fresh field shows nothing.
  const port = pole('port');
  wyslij(port, 'focusout');
  assert.equal(port.hasAttribute('aria-invalid'), false);
  assert.equal(kontroler.sprawdzPole('port'), true);
  port.value = '0';
  assert.equal(kontroler.sprawdzPole('port'), false);
  assert.equal(kontroler.sprawdzPole('nieznane'), true);

  kontroler.odlacz();
  nazwa.value = 'abc';
  wyslij(nazwa, 'input');
  assert.equal(nazwa.getAttribute('aria-invalid'), 'true', 'detached listeners no longer validate');
  kontroler.wyczysc();
  assert.equal(nazwa.hasAttribute('aria-invalid'), false);
  assert.equal(port.hasAttribute('aria-invalid'), false);
});

test('sprawdzWszystko skips hidden and disabled fields, fills the summary and focuses the first error', () => {
  const f = formularz(`
    <div class="axo-pole"><input id="x"></div>
    <div hidden><div class="axo-pole"><input id="ukryte"></div></div>
    <div class="axo-pole"><input id="wylaczone" disabled></div>
    <div class="axo-pole"><input id="y"></div>`);
  const podsumowanie = /** @type {HTMLElement} */ (d.getElementById('podsumowanie'));
  const wymagane = [sprawdzWymagane];
  const kontroler = walidacjaFormularza(f, { x: wymagane, ukryte: wymagane, wylaczone: wymagane, y: wymagane, brak: wymagane }, podsumowanie);

  assert.equal(kontroler.sprawdzWszystko(), false);
  assert.equal(d.activeElement, pole('x'));
  assert.equal(podsumowanie.querySelectorAll('[role="alert"]').length, 1);
  assert.equal(podsumowanie.querySelector('.axo-komunikat__tytul')?.textContent, 'Popraw zaznaczone pola.');
  assert.equal(podsumowanie.querySelector('.axo-komunikat__opis')?.textContent, 'Opis błędu jest pod każdym zaznaczonym polem.');
  assert.equal(pole('ukryte').hasAttribute('aria-invalid'), false);
  assert.equal(pole('wylaczone').hasAttribute('aria-invalid'), false);

  pole('x').value = 'ok';
  assert.equal(kontroler.sprawdzWszystko(), false);
  assert.equal(d.activeElement, pole('y'));
  assert.equal(podsumowanie.querySelectorAll('.axo-komunikat').length, 1, 'the summary is replaced, not appended');
  assert.equal(podsumowanie.querySelector('.axo-komunikat__tytul')?.textContent, 'Popraw zaznaczone pole.');
  assert.equal(podsumowanie.querySelector('.axo-komunikat__opis')?.textContent, 'Opis błędu jest pod polem.');

  pole('y').value = 'ok';
  assert.equal(kontroler.sprawdzWszystko(), true);
  assert.equal(podsumowanie.childElementCount, 0);
});

test('a rule map given as a function is asked again at every check', () => {
  const f = formularz('<div class="axo-pole"><input id="a"></div><div class="axo-pole"><input id="b"></div>');
  let rodzaj = 'a';
  const kontroler = walidacjaFormularza(f, () => (rodzaj === 'a' ? { a: [sprawdzWymagane] } : { b: [sprawdzWymagane] }));
  assert.equal(kontroler.sprawdzWszystko(), false);
  assert.equal(pole('a').getAttribute('aria-invalid'), 'true');
  assert.equal(pole('b').hasAttribute('aria-invalid'), false);
  rodzaj = 'b';
  pole('a').value = '';
  assert.equal(kontroler.sprawdzWszystko(), false);
  assert.equal(pole('b').getAttribute('aria-invalid'), 'true');
});

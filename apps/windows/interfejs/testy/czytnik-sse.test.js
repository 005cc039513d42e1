// @ts-check
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { CzytnikSse } from '../rdzen/czytnik-sse.js';

/**
 * Feeds the pieces one after another and returns every event as
 * [name, data, id].
 * @param {string[]} kawalki
 */
function przeczytaj(kawalki) {
  const czytnik = new CzytnikSse();
  const wynik = [];
  for (const k of kawalki) for (const z of czytnik.wczytaj(k)) wynik.push([z.zdarzenie, z.dane, z.id]);
  return wynik;
}

/**
 * Every way of cutting the text into two pieces gives the same events as the
 * whole text.
 * @param {string} tekst
 */
function kazdyPodzial(tekst) {
  const calosc = przeczytaj([tekst]);
  for (let i = 1; i < tekst.length; i++) {
    assert.deepEqual(przeczytaj([tekst.slice(0, i), tekst.slice(i)]), calosc, `podział po ${i} znakach`);
  }
  return calosc;
}

describe('parser Server-Sent Events', () => {
  // Cases written from the parsing rules of the HTML standard's
  // "event stream interpretation", one per rule.
  const przypadki = [
    ['dwie linie data złączone LF', 'data: a\ndata: b\n\n', [['message', 'a\nb', '']]],
    ['koniec linii CR', 'data: a\rdata: b\r\r', [['message', 'a\nb', '']]],
    ['koniec linii CR LF', 'data: a\r\ndata: b\r\n\r\n', [['message', 'a\nb', '']]],
    ['mieszane końce linii', 'data:1\r\rdata:2\n\ndata:3\r\n\r\n', [['message', '1', ''], ['message', '2', ''], ['message', '3', '']]],
    ['komentarz pominięty', ': ping\ndata: x\n: jeszcze\n\n', [['message', 'x', '']]],
    ['sam komentarz nie daje zdarzenia', ':\n\n', []],
    ['tylko id nie daje zdarzenia, ale id zostaje', 'id: 7\n\ndata: x\n\n', [['message', 'x', '7']]],
    ['tylko event nie daje zdarzenia i nazwa się zeruje', 'event: a\n\ndata: x\n\n', [['message', 'x', '']]],
    ['nazwa zdarzenia', 'event: chat\ndata: x\n\n', [['chat', 'x', '']]],
    ['pusta nazwa to message', 'event:\ndata: x\n\n', [['message', 'x', '']]],
    ['id zachowane między zdarzeniami', 'id: 1\ndata: a\n\ndata: b\n\n', [['message', 'a', '1'], ['message', 'b', '1']]],
    ['puste id czyści', 'id: 1\ndata: a\n\nid\ndata: b\n\n', [['message', 'a', '1'], ['message', 'b', '']]],
    ['id z NUL pominięte', 'id: 1\ndata: a\n\nid: 2\u00003\ndata: b\n\n', [['message', 'a', '1'], ['message', 'b', '1']]],
    ['pole bez dwukropka: data pusta linia', 'data\ndata\n\n', [['message', '\n', '']]],
    ['samo data bez wartości daje pusty tekst', 'data\n\n', [['message', '', '']]],
    ['usuwana tylko jedna spacja', 'data:  x \n\n', [['message', ' x ', '']]],
    ['bez spacji po dwukropku', 'data:x\n\n', [['message', 'x', '']]],
    ['kolejne dwukropki należą do wartości', 'data: a:b: c\n\n', [['message', 'a:b: c', '']]],
    ['tabulator nie jest usuwany', 'data:\tx\n\n', [['message', '\tx', '']]],
    ['nazwy pól z wielkością liter', 'Data: x\nDATA: y\ndata: z\n\n', [['message', 'z', '']]],
    ['pola nieznane i retry pominięte', 'retry: 10\nfoo: bar\nretry\ndata: x\n\n', [['message', 'x', '']]],
    ['spacja przed nazwą pola to inne pole', ' data: x\ndata: y\n\n', [['message', 'y', '']]],
    ['data bez końcowej pustej linii nie jest wysyłana', 'data: a\n\ndata: b\n', [['message', 'a', '']]],
    ['znak NUL w danych zostaje', 'data: a\u0000b\n\n', [['message', 'a\u0000b', '']]],
    ['znaki spoza ASCII', 'data: zażółć ☃ \u{1F600}\n\n', [['message', 'zażółć ☃ \u{1F600}', '']]],
    ['drugi BOM nie jest usuwany: pole nieznane', '\uFEFFdata: x\n\ndata: y\n\n', [['message', 'y', '']]],
    ['puste linie na początku nic nie dają', '\n\n\r\ndata: x\n\n', [['message', 'x', '']]],
  ];
  for (const [nazwa, tekst, oczekiwane] of przypadki) {
    test(String(nazwa), () => assert.deepEqual(kazdyPodzial(String(tekst)), oczekiwane));
  }

  test('CR LF rozdzielone między kawałki to jeden koniec linii', () => {
    assert.deepEqual(przeczytaj(['data: a\r', '\ndata: b\r', '\n\r', '\n']), [['message', 'a\nb', '']]);
    // An empty piece between the CR and the LF (a read that decoded to no text) changes nothing.
    assert.deepEqual(przeczytaj(['data: a\r', '', '\ndata: b\r', '', '', '\n\r', '', '\n']), [['message', 'a\nb', '']]);
  });

  test('kawałek po znaku', () => {
    const tekst = 'event: x\r\nid: 5\r\ndata: {"a":1}\r\ndata: 2\r\n\r\n';
    assert.deepEqual(przeczytaj([...tekst]), [['x', '{"a":1}\n2', '5']]);
  });

  test('bufor trzyma tylko niedokończoną linię', () => {
    const czytnik = new CzytnikSse();
    assert.deepEqual(czytnik.wczytaj('data: a\n\nda'), [{ id: '', zdarzenie: 'message', dane: 'a' }]);
    assert.equal(czytnik.bufor, 'da');
    assert.deepEqual(czytnik.wczytaj('ta: b\n\n'), [{ id: '', zdarzenie: 'message', dane: 'b' }]);
  });
});

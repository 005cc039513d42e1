// @ts-check
// What the user sees when the connection to the core breaks: a stream cut during an answer,
// the core stopped and started again on the same port with a message written meanwhile, and
// the device's access revoked.

import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekajNa, rdzenPolecenie } from './srodowisko.js';
import { uruchomSparowana, wyslij, dymki, czekajNaOdpowiedz, czekajNaStan, tekstElementu } from './kroki.js';

// What the local core's assistant answers to these two messages, word for word.
const ROZMOWA = [
  {
    pytanie: 'Opisz plan na ten tydzień',
    odpowiedz:
      'Rozumiem: „Opisz plan na ten tydzień”. Zapisałem to. Twoja wiadomość ma 5 słów. Daj znać, ' +
      'jeśli mam coś podsumować, przetłumaczyć lub przygotować odpowiedź.',
  },
  {
    pytanie: 'Czy serwer już wrócił?',
    odpowiedz:
      'Rozumiem: „Czy serwer już wrócił?”. To dobre pytanie. Rdzeń lokalny nie ma dostępu do ' +
      'internetu, więc odpowiadam na podstawie tego, co już wiem: warto zacząć od najważniejszego ' +
      'kroku i sprawdzić go w praktyce.',
  },
];

/** @type {Srodowisko} */
let s;
beforeEach(async () => {
  // Chunks 400 ms apart leave time to cut the stream in the middle of an answer.
  s = await new Srodowisko().start(['--odstep-fragmentow', '400']);
});
let numer = 0;
afterEach(async () => {
  await s?.stop(`odpornosc-${++numer}`);
});

test('a stream cut during an answer resumes and the answer ends complete, once', async () => {
  const p = await uruchomSparowana(s);
  const { pytanie, odpowiedz } = ROZMOWA[0];
  await wyslij(p, pytanie);
  await czekajNa(async () => {
    const a = (await dymki(p))[1];
    return a && a.stan === 'strumien' && a.tekst.length > 0 && a.tekst !== '…' && a.tekst.length < odpowiedz.length;
  }, 'początek odpowiedzi');

  assert.match(await rdzenPolecenie(s.rdzen.dane, 'zerwij'), /zamknięte połączenia: [1-9]/);

  const lista = await czekajNaOdpowiedz(p);
  assert.deepEqual(
    lista.map((d) => [d.rola, d.tekst]),
    [
      ['user', pytanie],
      ['assistant', odpowiedz],
    ],
  );
  await czekajNaStan(p, 'Połączono');
  // Events arrive in order, so once the next answer is in, nothing of the first one can
  // still come late: the thread holds each answer exactly once.
  await wyslij(p, ROZMOWA[1].pytanie);
  await czekajNa(async () => (await dymki(p)).length === 4, 'druga odpowiedź');
  const dalej = await czekajNaOdpowiedz(p);
  assert.deepEqual(
    dalej.map((d) => d.tekst),
    [pytanie, odpowiedz, ROZMOWA[1].pytanie, ROZMOWA[1].odpowiedz],
  );
});

test('with the core stopped the client is offline, keeps a new message unsent and delivers it when the core is back', async () => {
  const p = await uruchomSparowana(s);
  const [pierwsza, druga] = ROZMOWA;
  await wyslij(p, pierwsza.pytanie);
  await czekajNaOdpowiedz(p);

  await s.zatrzymajRdzen();
  await czekajNaStan(p, 'Rozłączono');
  assert.match(await tekstElementu(p, '.axo-rozmowa__ostrzezenie'), /Brak połączenia z serwerem/);

  await wyslij(p, druga.pytanie);
  const niewyslana = await czekajNa(async () => {
    const d = (await dymki(p))[2];
    return d && /Nie wysłano\./.test(d.meta) ? d : null;
  }, 'dymek „Nie wysłano.”');
  assert.equal(niewyslana.tekst, druga.pytanie);
  assert.match(niewyslana.meta, /Wyślij ponownie/, 'the bubble offers to send it again');

  await s.wznowRdzen();
  await czekajNaStan(p, 'Połączono', 60000);
  const lista = await czekajNaOdpowiedz(p, 60000);
  assert.deepEqual(
    lista.map((d) => [d.rola, d.tekst]),
    [
      ['user', pierwsza.pytanie],
      ['assistant', pierwsza.odpowiedz],
      ['user', druga.pytanie],
      ['assistant', druga.odpowiedz],
    ],
  );
  assert.doesNotMatch(lista[2].meta, /Nie wysłano/);
  assert.equal(await tekstElementu(p, '.axo-rozmowa__ostrzezenie'), '');
});

test('revoking the device with the core tool brings back the pairing screen with the reason', async () => {
  const p = await uruchomSparowana(s);
  const id = await s.idUrzadzenia();
  assert.match(await rdzenPolecenie(s.rdzen.dane, 'odwolaj', id), /odwołano/);

  await czekajNa(async () => (await p.findElements(By.id('formularz-parowania'))).length === 1, 'ekran parowania');
  await czekajNa(
    async () => (await tekstElementu(p, '#aplikacja')).includes('Dostęp tej przeglądarki został odwołany. Sparuj ją ponownie nowym kodem.'),
    'komunikat o odwołaniu',
  );
  // The revoked identity is gone from the keyring, and the old key opens nothing any more.
  await czekajNa(async () => !(await s.idUrzadzenia().catch(() => '')), 'zapis usunięty z breloczka');
});

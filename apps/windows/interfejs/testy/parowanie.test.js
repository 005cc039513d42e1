// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';

import { noweOkno } from './pomoc/okno-testowe.js';
import { sprawdzPolecenie } from './pomoc/manifest-polecen.js';
import { nowyZegar, splucz, czekajNa } from './pomoc/rdzen-testowy.js';
import { PamiecTestowa } from './pomoc/sterownik-testowy.js';
import { CZEKANIE_NA_STRUMIEN_MS, SterownikAplikacji } from '../rdzen/sterownik.js';
import { MagazynTozsamosciPowloki } from '../rdzen/tozsamosc.js';
import { sprawdzKodParowania } from '../rdzen/parowanie.js';
import { BladRdzenia } from '../rdzen/klient.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/** @param {unknown} t */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');

/**
 * A shell bridge that keeps one identity record like the shell does.
 * @param {object} [opcje]
 * @param {any} [opcje.rekord] the stored record (`tozsamosc_wczytaj` result)
 * @param {Record<string, string>} [opcje.bledy] command → failure text
 */
function powlokaTestowa({ rekord = null, bledy = {} } = {}) {
  /** @type {any[][]} */
  const wywolania = [];
  const p = {
    wywolania,
    rekord,
    /** @param {string} komenda @param {any} [argumenty] */
    async wywolaj(komenda, argumenty) {
      sprawdzPolecenie(komenda);
      wywolania.push(argumenty === undefined ? [komenda] : [komenda, argumenty]);
      if (bledy[komenda]) throw bledy[komenda];
      switch (komenda) {
        case 'tozsamosc_wczytaj':
          return p.rekord;
        case 'klucz_utworz':
          p.rekord = { kluczPubliczny: 'PUB', deviceId: null, nazwa: null, poziom: null, utworzono: '2026-12-15T04:00:00Z' };
          return 'PUB';
        case 'tozsamosc_zapisz':
          p.rekord = { ...p.rekord, ...argumenty };
          return null;
        case 'tozsamosc_usun':
          p.rekord = null;
          return null;
        default:
          throw new Error(`nieznane polecenie ${komenda}`);
      }
    },
  };
  return p;
}

/**
 * A client whose registration answers `rejestracja`; everything else waits.
 * @param {() => Promise<any>} rejestracja
 */
function klientParowania(rejestracja) {
  /** @type {any[][]} */
  const rejestracje = [];
  const nigdy = () => new Promise(() => {});
  return {
    rejestracje,
    /** @type {any} */
    tozsamosc: null,
    /** @param {any} t */
    ustawTozsamosc(t) {
      this.tozsamosc = t;
    },
    /** @param {any[]} a */
    zarejestruj(...a) {
      rejestracje.push(a);
      return rejestracja();
    },
    stan: nigdy,
    rozmowy: nigdy,
    zdrowie: nigdy,
    zlecenia: nigdy,
    historia: nigdy,
    decyzje: nigdy,
    /** @param {any} _s @param {any} _z @param {AbortSignal} sygnal */
    strumien: (_s, _z, sygnal) => new Promise((r) => sygnal.addEventListener('abort', () => r(undefined))),
  };
}

/**
 * Starts a controller with the pairing screen.
 * @param {object} [opcje]
 * @param {ReturnType<typeof powlokaTestowa>} [opcje.powloka]
 * @param {() => Promise<any>} [opcje.rejestracja]
 * @param {string} [opcje.ochronaKlucza]
 */
async function ekranParowania({ powloka = powlokaTestowa(), rejestracja = async () => ({ deviceId: 'dev-9', level: 'full' }), ochronaKlucza = 'menedzer-poswiadczen' } = {}) {
  const klient = klientParowania(rejestracja);
  const magazynLokalny = new PamiecTestowa();
  const zegar = nowyZegar();
  const s = new SterownikAplikacji(
    /** @type {any} */ (klient),
    new MagazynTozsamosciPowloki(powloka.wywolaj),
    () => {
      throw new Error('bez WebSocket');
    },
    { ochronaKlucza, zegar, magazynLokalny: /** @type {any} */ (magazynLokalny) },
  );
  await s.start(o.korzen);
  // A stored identity logs in; the fake stream never sends its readiness, so the frame comes
  // after the wait.
  await zegar.przesun(CZEKANIE_NA_STRUMIEN_MS);
  const q = (/** @type {string} */ sel) => /** @type {any} */ (o.korzen.querySelector(sel));
  return {
    s,
    zegar,
    klient,
    powloka,
    magazynLokalny,
    kod: /** @type {HTMLInputElement} */ (q('#kod')),
    nazwa: /** @type {HTMLInputElement} */ (q('#nazwa')),
    formularz: /** @type {HTMLFormElement} */ (q('#formularz-parowania')),
    blad: /** @type {HTMLElement} */ (q('#blad-parowania')),
    przycisk: /** @type {HTMLButtonElement} */ (q('#przycisk-parowania')),
  };
}

/**
 * Types into a field: sets the text and the caret, then fires "input".
 * @param {HTMLInputElement} pole
 * @param {string} tekst
 * @param {number} [kursor]
 */
function wpisz(pole, tekst, kursor = tekst.length) {
  pole.value = tekst;
  pole.setSelectionRange(kursor, kursor);
  pole.dispatchEvent(new o.okno.Event('input', { bubbles: true }));
}

test('the pairing screen: texts, fields and focus', async () => {
  const { kod, nazwa, formularz, blad, przycisk } = await ekranParowania();
  const main = /** @type {HTMLElement} */ (o.korzen.querySelector('main.app-parowanie#ekran-korzen'));
  const tekst = bezTwardych(main.textContent);
  for (const t of [
    'Parowanie urządzenia',
    'Połącz ten komputer z Kelvra Axo',
    'Bezpieczne połączenie',
    'Ten komputer otrzyma własny klucz zabezpieczeń zapisany w Menedżerze poświadczeń Windows. Klucz zostaje na tym urządzeniu i nie trafia na serwer.',
    'Klucz podpisu Ed25519 w Menedżerze poświadczeń Windows tego konta (poświadczenie „Kelvra Axo/urzadzenie”).',
    'Pod tą nazwą komputer pojawi się na liście urządzeń.',
    'Jak uzyskać kod',
    'Na komputerze dostępne są rozmowa, pamięć, kontekst, wiadomości, decyzje, autonomia i zarządzanie dostępami.',
  ]) {
    assert.ok(tekst.includes(t), t);
  }
  assert.equal(main.querySelectorAll('code.axo-mono').length, 2, 'the two commands are shown as code');
  assert.equal(o.korzen.querySelector('#belka-stan'), null, 'no connection indicator');
  assert.ok(o.korzen.querySelector('.app-okno > header.app-belka [aria-label="Przełącz motyw jasny lub ciemny"]'));
  assert.deepEqual(
    [kod.maxLength, kod.required, kod.getAttribute('autocomplete'), kod.getAttribute('spellcheck'), kod.placeholder],
    [14, true, 'off', 'false', 'np. K7M2-QX9PD4'],
  );
  assert.deepEqual([nazwa.maxLength, nazwa.required, nazwa.value], [60, true, 'Kelvra Axo · Windows']);
  assert.ok(formularz.noValidate);
  assert.deepEqual([blad.getAttribute('role'), blad.getAttribute('aria-live')], ['alert', 'assertive']);
  assert.equal(przycisk.type, 'submit');
  assert.equal(o.doc.activeElement, kod);
});

test('the Linux secret store is named truthfully in the two key texts', async () => {
  await ekranParowania({ ochronaKlucza: 'usluga-sekretow' });
  const tekst = bezTwardych(o.korzen.textContent);
  assert.ok(!tekst.includes('Windows'), 'no Windows Credential Manager on Linux');
  assert.match(tekst, /zapisany w usłudze sekretów systemu/);
  assert.match(tekst, /Klucz podpisu Ed25519 w usłudze sekretów systemu/);
});

test('the code field keeps capitals, letters, digits and dashes, with the caret in place', async () => {
  const { kod } = await ekranParowania();
  const przypadki = [
    // typed text, caret, kept text, caret after
    ['k7m2-qx9pd4', 4, 'K7M2-QX9PD4', 4],
    ['K7 M2', 3, 'K7M2', 2],
    ['k7m2 qx9p d4', 12, 'K7M2QX9PD4', 10],
    ['ab$c', 3, 'ABC', 2],
    ['ABCDEFGHIJKLMNOPQRST', 20, 'ABCDEFGHIJKLMN', 14],
  ];
  for (const [tekst, kursor, wynik, po] of przypadki) {
    wpisz(kod, /** @type {string} */ (tekst), /** @type {number} */ (kursor));
    assert.deepEqual([kod.value, kod.selectionStart], [wynik, po], /** @type {string} */ (tekst));
  }
  assert.equal(bezTwardych(sprawdzKodParowania('AB$DEFGHIJ')), 'Kod parowania zawiera tylko litery A–Z i cyfry.');
});

test('invalid fields show their messages and nothing is sent', async () => {
  const przypadki = [
    ['K7M2-QX9PD', 'Komputer', 'kod', 'Kod parowania ma 10 znaków: litery i cyfry. Myślniki i spacje nie mają znaczenia.'],
    ['----', 'Komputer', 'kod', 'Kod parowania ma 10 znaków: litery i cyfry. Myślniki i spacje nie mają znaczenia.'],
    ['', 'Komputer', 'kod', 'Uzupełnij to pole.'],
    ['K7M2-QX9PD4', 'K', 'nazwa', 'Wpisz co najmniej 2 znaki.'],
    ['K7M2-QX9PD4', '   ', 'nazwa', 'Pole nie może zawierać samych spacji.'],
  ];
  for (const [tekstKodu, tekstNazwy, pole, komunikat] of przypadki) {
    const { kod, nazwa, formularz, powloka, klient } = await ekranParowania();
    wpisz(kod, tekstKodu);
    nazwa.value = tekstNazwy;
    formularz.requestSubmit();
    await splucz();
    const kontener = /** @type {HTMLElement} */ (o.korzen.querySelector(`#${pole}`)?.closest('.axo-pole'));
    assert.equal(bezTwardych(kontener.querySelector('.axo-pole__komunikat')?.textContent), komunikat, `${tekstKodu}/${tekstNazwy}`);
    assert.equal(o.doc.activeElement?.id, pole);
    assert.deepEqual(powloka.wywolania.filter((w) => w[0] === 'klucz_utworz'), []);
    assert.equal(klient.rejestracje.length, 0);
  }
});

test('pairing creates a key, registers the normalised code and logs in', async () => {
  const { kod, nazwa, formularz, powloka, klient, s, zegar } = await ekranParowania();
  wpisz(kod, 'k7m2-qx9pd4');
  nazwa.value = '  Mój laptop  ';
  formularz.requestSubmit();
  await czekajNa(() => s.tozsamosc !== null);
  await zegar.przesun(CZEKANIE_NA_STRUMIEN_MS);
  assert.deepEqual(klient.rejestracje[0].slice(0, 3), ['K7M2QX9PD4', 'Mój laptop', 'PUB']);
  assert.equal(klient.rejestracje[0][3].type, 'private');
  assert.deepEqual(
    powloka.wywolania.filter((w) => w[0] !== 'tozsamosc_wczytaj'),
    [
      ['klucz_utworz'],
      ['tozsamosc_zapisz', { deviceId: null, nazwa: null, poziom: null }],
      ['tozsamosc_zapisz', { deviceId: 'dev-9', nazwa: 'Mój laptop', poziom: 'full' }],
    ],
  );
  assert.deepEqual(klient.tozsamosc?.deviceId, 'dev-9');
  assert.ok(o.korzen.querySelector('main.app-glowny#ekran-korzen'), 'the frame replaced the pairing screen');
  s.zatrzymajPolaczenie();
});

test('a second pairing after an unfinished one reuses its key', async () => {
  const powloka = powlokaTestowa({ rekord: { kluczPubliczny: 'STARY', deviceId: null, nazwa: null, poziom: null, utworzono: 'x' } });
  const { kod, formularz, klient, s } = await ekranParowania({ powloka });
  assert.ok(o.korzen.querySelector('#formularz-parowania'), 'an unfinished pairing shows the pairing screen');
  wpisz(kod, 'ABCDE-12345');
  formularz.requestSubmit();
  await czekajNa(() => s.tozsamosc !== null);
  assert.equal(klient.rejestracje[0][2], 'STARY');
  assert.deepEqual(powloka.wywolania.filter((w) => w[0] === 'klucz_utworz'), []);
  s.zatrzymajPolaczenie();
});

test('failures show the error box, keep the fields and free the button', async () => {
  const przypadki = [
    {
      nazwa: 'core code',
      opcje: { rejestracja: () => Promise.reject(new BladRdzenia('E_PAIRING_CODE_INVALID', 'zły kod', 400)) },
      tytul: 'Kod parowania jest nieprawidłowy lub został już użyty.',
      zawiera: 'E_PAIRING_CODE_INVALID: zły kod',
    },
    {
      nazwa: 'core unreachable',
      opcje: { rejestracja: () => Promise.reject(new BladRdzenia('E_OFFLINE', undefined, 0)) },
      tytul: 'Brak połączenia z serwerem.',
      zawiera: 'Sprawdź połączenie z internetem.',
    },
    {
      // The shell's text says what to do; advice to get a new code would be wrong.
      nazwa: 'key store failure in the shell',
      opcje: { powloka: powlokaTestowa({ bledy: { klucz_utworz: 'Pęk kluczy jest zablokowany <b>x</b>' } }) },
      tytul: 'Nie udało się sparować urządzenia.',
      zawiera: 'Pęk kluczy jest zablokowany <b>x</b>',
      niezawiera: 'wygeneruj nowy kod',
    },
  ];
  for (const p of przypadki) {
    const { kod, nazwa, formularz, blad, przycisk } = await ekranParowania(/** @type {any} */ (p.opcje));
    wpisz(kod, 'K7M2-QX9PD4');
    formularz.requestSubmit();
    await czekajNa(() => blad.childElementCount > 0);
    const tekst = bezTwardych(blad.textContent);
    assert.equal(bezTwardych(blad.querySelector('.axo-komunikat__tytul')?.textContent), p.tytul, p.nazwa);
    assert.ok(tekst.includes(p.zawiera), `${p.nazwa}: ${tekst}`);
    if (p.niezawiera) assert.ok(!tekst.includes(p.niezawiera), p.nazwa);
    assert.equal(przycisk.disabled, false);
    assert.deepEqual([kod.value, nazwa.value], ['K7M2-QX9PD4', 'Kelvra Axo · Windows']);
    assert.equal(o.doc.activeElement, kod);
  }
});

test('revocation and forgetting return to pairing with their message', async () => {
  const przypadki = [
    ['revoked', (/** @type {any} */ s) => s.obsluzOdwolanie(new BladRdzenia('E_DEVICE_REVOKED', undefined, 403)), 'Dostęp tej przeglądarki został odwołany. Sparuj ją ponownie nowym kodem.'],
    ['unknown', (/** @type {any} */ s) => s.obsluzOdwolanie(new BladRdzenia('E_UNAUTHORIZED', undefined, 401)), 'Serwer nie rozpoznaje tej przeglądarki. Sparuj ją ponownie nowym kodem.'],
    ['forgotten', (/** @type {any} */ s) => s.zapomnijUrzadzenie(), 'Przeglądarka została odłączona. Aby dalej korzystać z Kelvra Axo, sparuj ją ponownie.'],
  ];
  for (const [nazwa, dzialanie, komunikat] of przypadki) {
    const powloka = powlokaTestowa({ rekord: { kluczPubliczny: 'P', deviceId: 'dev-1', nazwa: 'K', poziom: 'full', utworzono: 'x' } });
    const { s, magazynLokalny } = await ekranParowania({ powloka });
    magazynLokalny.setItem('axo-rozmowa', 'r1');
    assert.ok(o.korzen.querySelector('.app-glowny'), `${nazwa}: logged in`);
    await /** @type {any} */ (dzialanie)(s);
    await czekajNa(() => powloka.rekord === null);
    const alert = /** @type {HTMLElement} */ (o.korzen.querySelector('.app-parowanie [role="alert"]'));
    assert.equal(bezTwardych(alert.textContent), komunikat, /** @type {string} */ (nazwa));
    assert.equal(s.tozsamosc, null);
    assert.deepEqual(s.ileSubskrypcji, { sluchacze: 0, zmiany: 1, obserwatorzy: 0 }, 'channel stopped, listeners gone but the frame\'s');
    const zapamietana = magazynLokalny.getItem('axo-rozmowa');
    assert.equal(zapamietana, nazwa === 'forgotten' ? null : 'r1', 'only forgetting clears the last conversation');
  }
});

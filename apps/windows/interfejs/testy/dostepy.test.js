// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';

import { noweOkno, sterownikWidoku, odroczone, zamontujTestowo } from './pomoc/okno-testowe.js';
import { nowyMost, splucz, czekajNa } from './pomoc/rdzen-testowy.js';
import { montujDostepy, liniaZakresu, wynikSprawdzenia } from '../widoki/dostepy.js';
import { BladRdzenia } from '../rdzen/klient.js';
import { ustawMost, kanonicznyJson, tekstPotwierdzenia } from '../rdzen/podpis.js';

/** @type {ReturnType<typeof noweOkno>} */
let o;
beforeEach(() => {
  o = noweOkno();
});
afterEach(() => o.zamknij());

/** @param {unknown} t */
const bezTwardych = (t) => String(t ?? '').replace(/\u00a0/g, ' ');
/** @param {ParentNode} el @param {string} sel */
const klik = (el, sel) => /** @type {HTMLElement} */ (el.querySelector(sel)).click();
/** @param {ParentNode} el @param {string} sel @param {string} wartosc */
function wpisz(el, sel, wartosc) {
  const pole = /** @type {HTMLInputElement} */ (el.querySelector(sel));
  pole.value = wartosc;
  pole.dispatchEvent(new o.okno.Event('input', { bubbles: true }));
  pole.dispatchEvent(new o.okno.Event('change', { bubbles: true }));
}
/** @param {HTMLElement} el */
const zapisz = (el) => /** @type {HTMLFormElement} */ (el.querySelector('form')).requestSubmit();

const AKTYWNE = [
  { id: 'k1', kind: 'computer_tunnel', name: 'Laptop', scope: { user: 'marta', host: '10.0.0.2', port: 2222, auth: 'key' }, state: 'active' },
  { id: 'p1', kind: 'mail_app_password', name: 'marta@firma.example', scope: { mailbox: 'marta@firma.example' }, state: 'active', lastUsedAt: '2020-03-14T10:00:00' },
  { id: 's1', kind: 'session_password', name: 'Sesja', scope: {}, state: 'active' },
];
const ODWOLANY = { id: 'r1', kind: 'server_sudo', name: 'kelvra-nexus', scope: {}, state: 'revoked', revokedAt: '2020-03-14T10:05:00' };

/**
 * Mounts the page with a client whose methods record their calls.
 * @param {Record<string, any>} [klient]
 */
function zamontuj(klient = {}) {
  /** @type {any[][]} */
  const wywolania = [];
  const s = sterownikWidoku({
    skrzynkiPoczty: ['marta@firma.example', 'marta@dom.example'],
    klient: {
      dostepy: async () => ({ items: [...AKTYWNE, ODWOLANY] }),
      tozsamoscDoPotwierdzen: () => ({ deviceId: 'dev-1', prywatny: null }),
      ...klient,
    },
  });
  for (const [nazwa, f] of Object.entries(s.klient)) {
    if (typeof f === 'function' && nazwa !== 'tozsamoscDoPotwierdzen') {
      s.klient[nazwa] = (/** @type {any[]} */ ...a) => (wywolania.push([nazwa, ...a.filter((x) => !(x && typeof x === 'object' && 'signal' in x))]), f(...a));
    }
  }
  const el = o.doc.createElement('div');
  o.korzen.appendChild(el);
  const ekran = zamontujTestowo(montujDostepy, s, el);
  return { s, el, ekran, wywolania };
}

test('scope lines and check results read as the user should see them', () => {
  for (const [dostep, linia] of /** @type {[any, string][]} */ ([
    [{ kind: 'computer_tunnel', scope: { user: 'marta', host: 'pc.local', port: 22, auth: 'key' } }, 'marta@pc.local · klucz SSH'],
    [{ kind: 'computer_tunnel', scope: { user: 'marta', host: 'pc.local', port: 2222, auth: 'key' } }, 'marta@pc.local:2222 · klucz SSH'],
    [{ kind: 'computer_tunnel', scope: { auth: 'password' } }, '?@? · hasło'],
    [{ kind: 'mail_app_password', name: 'a@b.pl' }, 'a@b.pl'],
    [{ kind: 'server_sudo', name: 'kelvra-server', scope: { sshTarget: 'ks' } }, 'kelvra-server · ks'],
    [{ kind: 'session_password', scope: {} }, 'hasło odblokowujące'],
  ])) {
    assert.equal(bezTwardych(liniaZakresu(dostep)), linia);
  }
  for (const [odp, wynik] of /** @type {[any, [boolean, string]][]} */ ([
    [{ ok: true, mode: 'stored' }, [true, 'Działa: wartość odczytana poprawnie.']],
    [{ ok: true, mode: 'nowy' }, [true, 'Działa.']],
    [{ ok: false, reason: 'ssh_failed' }, [false, 'Brak połączenia z serwerem.']],
    [{ ok: false }, [false, 'Sprawdzenie nie powiodło się.']],
  ])) {
    const w = wynikSprawdzenia(odp);
    assert.deepEqual([w.ok, bezTwardych(w.tekst)], wynik);
  }
});

test('list: groups in kind order, revoked ones in a disclosure, empty state, and the forbidden note', async () => {
  const { el } = zamontuj();
  assert.ok(el.querySelector('.axo-szkielet'));
  assert.equal(/** @type {HTMLButtonElement} */ (el.querySelector('[data-akcja="dodaj"]')).disabled, true);
  await splucz();
  assert.deepEqual(
    [...el.querySelectorAll('.axo-dostepy__grupa')].map((g) => [g.querySelector('h4')?.textContent, [...g.querySelectorAll('.axo-dostepy__nazwa')].map((n) => n.textContent)]),
    [
      ['Poczta', ['marta@firma.example']],
      ['Komputer', ['Laptop']],
      ['Sesje', ['Sesja']],
    ],
  );
  assert.equal(/** @type {HTMLButtonElement} */ (el.querySelector('[data-akcja="dodaj"]')).disabled, false);
  const odwolane = /** @type {HTMLDetailsElement} */ (el.querySelector('details.axo-dostepy__odwolane'));
  assert.equal(odwolane.open, false);
  assert.match(bezTwardych(odwolane.textContent), /Odwołane \(1\).*kelvra-nexus.*Odwołany 14\.03, 10:05.*Odwołany$/);

  const tylkoOdwolane = zamontuj({ dostepy: async () => ({ items: [ODWOLANY] }) });
  await splucz();
  assert.match(bezTwardych(tylkoOdwolane.el.textContent), /Brak aktywnych dostępów.*Odwołane \(1\)/);

  const zabronione = zamontuj({ dostepy: async () => Promise.reject(new BladRdzenia('E_FORBIDDEN', 'x', 403)) });
  await splucz();
  const nota = zabronione.el.querySelector('[role="note"]');
  assert.match(bezTwardych(nota?.textContent), /Sekcja niedostępna w przeglądarce.*Dostępami zarządza się/);
  assert.equal(/** @type {HTMLButtonElement} */ (zabronione.el.querySelector('[data-akcja="dodaj"]')).disabled, true);
});

test('form validation stops bad input before any confirmation', async () => {
  const { el } = zamontuj();
  await splucz();
  klik(el, '[data-akcja="dodaj"]');
  assert.equal(o.doc.activeElement?.id, 'f-skrzynka', 'the first field takes the focus');
  /** @param {string} id */
  const blad = (id) => bezTwardych(el.querySelector(`#${id}`)?.closest('.axo-pole')?.querySelector('.axo-pole__komunikat')?.textContent);

  // "Inna skrzynka" reveals the name field, which is then required.
  wpisz(el, '#f-skrzynka', '');
  wpisz(el, '#f-haslo', 'tajne');
  zapisz(el);
  assert.equal(blad('f-nazwa'), 'Uzupełnij to pole.');
  assert.equal(el.querySelector('[role="alertdialog"]'), null);

  klik(el, '[data-rodzaj="computer_tunnel"]');
  assert.equal(/** @type {HTMLInputElement} */ (el.querySelector('#f-port')).value, '22');
  wpisz(el, '#f-nazwa', 'Laptop domowy');
  wpisz(el, '#f-host', 'pc.local');
  wpisz(el, '#f-uzytkownik', 'marta');
  wpisz(el, '#f-port', '70000');
  zapisz(el);
  assert.equal(blad('f-port'), 'Port to liczba od 1 do 65535.');
  assert.equal(blad('f-klucz'), 'Uzupełnij to pole.');
  assert.equal(el.querySelector('[role="alertdialog"]'), null);

  // With password login the key area no longer counts, and spaces are no password.
  wpisz(el, '#f-port', '');
  klik(el, '[data-logowanie="haslo"]');
  wpisz(el, '#f-haslo', '   ');
  zapisz(el);
  assert.equal(blad('f-haslo'), 'Pole nie może zawierać samych spacji.');
  assert.equal(el.querySelector('#f-klucz')?.closest('.axo-pole')?.classList.contains('axo-pole--blad'), true, 'left as it was, but not checked');
  assert.equal(el.querySelector('[role="alertdialog"]'), null);
  wpisz(el, '#f-haslo', 'hasło ze spacją ');
  zapisz(el);
  assert.ok(el.querySelector('[role="alertdialog"]'), 'a valid form asks for confirmation');
});

test('a saved credential carries a confirmation signed over exactly what is sent', async () => {
  const most = nowyMost();
  ustawMost(most.wywolaj);
  let lista = [...AKTYWNE];
  const { el, wywolania, s } = zamontuj({
    // The list takes a moment, so the core's event lands while the reload after saving runs.
    dostepy: () => new Promise((r) => setTimeout(() => r({ items: lista }), 5)),
    dodajDostep: async (/** @type {any} */ cialo) => {
      lista = [...lista, { id: 'nowy', kind: cialo.kind, name: cialo.name, scope: {}, state: 'active' }];
      setTimeout(() => s.wyslijZdarzenie('access.changed'), 1);
      return { id: 'nowy', name: cialo.name };
    },
    sprawdzDostep: async () => ({ ok: true, mode: 'stored' }),
  });
  await czekajNa(() => !(/** @type {HTMLButtonElement} */ (el.querySelector('[data-akcja="dodaj"]')).disabled));
  klik(el, '[data-akcja="dodaj"]');
  klik(el, '[data-rodzaj="computer_tunnel"]');
  wpisz(el, '#f-nazwa', '  Laptop domowy ');
  wpisz(el, '#f-host', ' pc.local ');
  wpisz(el, '#f-uzytkownik', 'marta');
  wpisz(el, '#f-port', '');
  wpisz(el, '#f-klucz', '-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----\n');
  zapisz(el);
  const dialog = /** @type {HTMLElement} */ (el.querySelector('[role="alertdialog"]'));
  assert.equal(o.doc.activeElement?.getAttribute('data-akcja'), 'potwierdz');
  klik(dialog, '[data-akcja="potwierdz"]');
  klik(dialog, '[data-akcja="potwierdz"]'); // a second press while saving is ignored
  await czekajNa(() => wywolania.filter((w) => w[0] === 'dostepy').length === 3);
  await new Promise((r) => setTimeout(r, 20));
  await splucz();
  const zapisy = wywolania.filter((w) => w[0] === 'dodajDostep');
  assert.equal(zapisy.length, 1);
  const cialo = zapisy[0][1];
  assert.deepEqual(
    { kind: cialo.kind, name: cialo.name, secret: cialo.secret },
    {
      kind: 'computer_tunnel',
      name: 'Laptop domowy',
      secret: { host: 'pc.local', user: 'marta', port: 22, privateKey: '-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----\n' },
    },
  );
  const { method, signedAt, signature } = cialo.confirmation;
  assert.equal(method, 'device_password');
  const skrot = createHash('sha256').update(kanonicznyJson({ kind: cialo.kind, name: cialo.name, secret: cialo.secret })).digest('hex');
  assert.ok(most.sprawdz(tekstPotwierdzenia('dev-1', 'access.add', skrot, signedAt), signature));

  assert.equal(el.querySelector('form'), null, 'the form closes');
  assert.deepEqual(s.wywolania.filter((w) => w[0] === 'toast').map((w) => w[1]), ['Dostęp zapisany.']);
  assert.ok([...el.querySelectorAll('.axo-dostepy__nazwa')].some((n) => n.textContent === 'Laptop domowy'), 'the list reloaded');
  assert.match(bezTwardych(el.querySelector('.axo-dostepy__po')?.textContent), /Sprawdzić dostęp\?.*Dostęp „Laptop domowy” został zapisany/);

  klik(el, '.axo-dostepy__po [data-akcja="sprawdz"]');
  await splucz();
  const karta = /** @type {HTMLElement} */ (el.querySelector('[data-id="nowy"]'));
  assert.equal(karta.querySelector('.axo-plakietka')?.textContent, 'Działa');
  assert.equal(bezTwardych(karta.querySelector('[role="status"]')?.textContent), 'Działa: wartość odczytana poprawnie.');
  assert.equal(el.querySelector('.axo-dostepy__po'), null);
});

test('a save the core refuses keeps the form and the dialog and names the cause', async () => {
  ustawMost(nowyMost().wywolaj);
  let odpowiedz = () => Promise.reject(new BladRdzenia('E_CONFLICT', 'Dostęp o tej nazwie już istnieje.', 409));
  const { el, wywolania } = zamontuj({ dodajDostep: () => odpowiedz() });
  await splucz();
  klik(el, '[data-akcja="dodaj"]');
  wpisz(el, '#f-haslo', 'tajne');
  wpisz(el, '#f-uzytkownik', 'marta');
  zapisz(el);
  klik(el, '[data-akcja="potwierdz"]');
  await czekajNa(() => !!el.querySelector('.axo-dostepy__bledy [role="alert"]'));
  assert.deepEqual(wywolania.find((w) => w[0] === 'dodajDostep')?.[1].secret, { password: 'tajne', user: 'marta' });
  assert.equal(wywolania.find((w) => w[0] === 'dodajDostep')?.[1].name, 'marta@firma.example');
  let blad = bezTwardych(el.querySelector('.axo-dostepy__bledy')?.textContent);
  assert.match(blad, /^Dostęp o tej nazwie już istnieje\.Najpierw odwołaj istniejący dostęp\.Szczegóły/);
  assert.ok(el.querySelector('[role="alertdialog"]'), 'the dialog stays');
  assert.equal(/** @type {HTMLInputElement} */ (el.querySelector('#f-haslo')).value, 'tajne');

  odpowiedz = () => Promise.reject(new BladRdzenia('E_CONFIRMATION_REQUIRED', 'stale', 400));
  klik(el, '[data-akcja="potwierdz"]');
  await czekajNa(() => /Działanie wymaga potwierdzenia/.test(bezTwardych(el.querySelector('.axo-dostepy__bledy')?.textContent)));
  blad = bezTwardych(el.querySelector('.axo-dostepy__bledy')?.textContent);
  assert.match(blad, /Działanie wymaga potwierdzenia\.Potwierdź je ponownie na tym urządzeniu\./);
});

test('a key file under 64 000 bytes fills the key area, a larger one is ignored', async () => {
  const { el } = zamontuj();
  await splucz();
  klik(el, '[data-akcja="dodaj"]');
  klik(el, '[data-rodzaj="computer_tunnel"]');
  const plik = /** @type {HTMLInputElement} */ (el.querySelector('#f-plik'));
  const klucz = /** @type {HTMLTextAreaElement} */ (el.querySelector('#f-klucz'));
  /** @param {number} rozmiar */
  async function wybierz(rozmiar) {
    const tresc = `-----BEGIN OPENSSH PRIVATE KEY-----\n${'A'.repeat(rozmiar - 72)}\n-----END OPENSSH PRIVATE KEY-----\n`;
    Object.defineProperty(plik, 'files', { value: [new o.okno.File([tresc], 'id_ed25519')], configurable: true });
    plik.dispatchEvent(new o.okno.Event('change', { bubbles: true }));
    await czekajNa(() => true);
    await splucz();
    return tresc;
  }
  await wybierz(70_000);
  assert.equal(klucz.value, '');
  const tresc = await wybierz(3_000);
  await czekajNa(() => klucz.value !== '');
  assert.equal(klucz.value, tresc);
});

test('revoking asks first, then reports and reloads; a failed revoke is reported too', async () => {
  let wynik = () => Promise.resolve({});
  const { el, s, wywolania } = zamontuj({ odwolajDostep: () => wynik() });
  await splucz();
  klik(el, '[data-id="k1"][data-akcja="odwolaj"]');
  klik(el, '[data-id="p1"][data-akcja="odwolaj"]');
  const dialogi = el.querySelectorAll('[role="alertdialog"]');
  assert.equal(dialogi.length, 1, 'one question at a time');
  assert.match(bezTwardych(dialogi[0].textContent), /Odwołać dostęp „marta@firma\.example”\?/);
  klik(el, '[data-akcja="odwolaj-nie"]');
  assert.equal(el.querySelector('[role="alertdialog"]'), null);
  klik(el, '[data-id="p1"][data-akcja="odwolaj"]');
  klik(el, '[data-akcja="odwolaj-tak"]');
  await splucz();
  wynik = () => Promise.reject(new Error('x'));
  klik(el, '[data-id="s1"][data-akcja="odwolaj"]');
  klik(el, '[data-akcja="odwolaj-tak"]');
  await splucz();
  assert.deepEqual(
    wywolania.filter((w) => w[0] !== 'tozsamoscDoPotwierdzen').map((w) => w.join(' ')),
    ['dostepy', 'odwolajDostep p1', 'dostepy', 'odwolajDostep s1', 'dostepy'],
  );
  assert.deepEqual(
    s.wywolania.filter((w) => w[0] === 'toast').map((w) => [bezTwardych(w[1]), w[2]]),
    [
      ['Dostęp odwołany, a zapisana wartość usunięta.', undefined],
      ['Nie udało się odwołać dostępu.', 'blad'],
    ],
  );
});

test('the page reloads on "access.changed" and stops listening when unmounted', async () => {
  const odp = odroczone();
  const { s, ekran, wywolania } = zamontuj({ dostepy: () => odp.obietnica });
  s.wyslijZdarzenie('access.changed');
  assert.equal(wywolania.length, 2);
  ekran.odmontuj();
  s.wyslijZdarzenie('access.changed');
  assert.equal(wywolania.length, 2);
  assert.equal(s.sluchacze.size, 0);
});

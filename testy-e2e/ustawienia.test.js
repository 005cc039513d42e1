// @ts-check
// The settings screen through the real shell against the local core: appearance kept across a
// restart, a credential saved with a confirmation the core verifies and a duplicate refused,
// forgetting the device, and what a device paired with basic access may do.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { Srodowisko, czekajNa, rdzenPolecenie, odczytajBreloczek } from './srodowisko.js';
import { sparuj, czekajNaStan, tekstElementu, uruchomSparowana } from './kroki.js';

/** @typedef {import('selenium-webdriver').WebDriver} WebDriver */

/** @type {Srodowisko} */
let s;
before(async () => {
  s = await new Srodowisko().start();
});
after(async () => {
  await s?.stop('ustawienia');
});

/**
 * @param {WebDriver} p
 * @param {string} fragment
 * @param {string} selektor an element the screen draws once loaded
 */
async function idz(p, fragment, selektor) {
  await p.executeScript('location.hash = arguments[0]', fragment);
  return await czekajNa(async () => (await p.findElements(By.css(selektor)))[0], selektor);
}

/** @param {WebDriver} p */
const wyglad = (p) =>
  p.executeScript(`return {
    motyw: document.documentElement.dataset.theme,
    skala: document.documentElement.style.getPropertyValue('--app-skala'),
    zoom: getComputedStyle(document.getElementById('aplikacja')).zoom,
  }`);

test('theme and text size chosen in the settings survive a restart of the shell', async () => {
  const p = await uruchomSparowana(s);
  await idz(p, '#/ustawienia/wyglad', '[role="radio"][data-wybor="light"]');
  await p.findElement(By.css('[data-wybor="light"]')).click();
  const suwak = await p.findElement(By.css('input[type="range"]'));
  // The keyboard moves the slider in its steps of 10, each step applied at once.
  await suwak.sendKeys(Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT);
  await czekajNa(async () => (await wyglad(p)).skala === '1.3', 'skala 1.3');
  assert.deepEqual(await wyglad(p), { motyw: 'light', skala: '1.3', zoom: '1.3' });

  await s.zamknijPowloke();
  const p2 = await s.uruchomPowloke();
  await czekajNaStan(p2, 'Połączono');
  assert.deepEqual(await wyglad(p2), { motyw: 'light', skala: '1.3', zoom: '1.3' });
  await idz(p2, '#/ustawienia', '[role="radio"]');
  assert.equal(await p2.findElement(By.css('[aria-checked="true"]')).getAttribute('data-wybor'), 'light');
  assert.equal(await p2.findElement(By.css('input[type="range"]')).getAttribute('value'), '130');
  // Back to the defaults for the journeys that follow (WebDriver's pointer does not follow the
  // CSS zoom, so they run at 100 %).
  await p2.executeScript(`localStorage.setItem('axo-motyw', 'dark'); localStorage.setItem('axo-tekst', '100');
    document.documentElement.dataset.theme = 'dark'; document.documentElement.style.setProperty('--app-skala', '1');`);
});

/**
 * Fills and saves a session credential, confirming with the device key.
 * @param {WebDriver} p
 * @param {string} nazwa
 */
async function dodajSesje(p, nazwa) {
  await p.findElement(By.css('[data-akcja="dodaj"]')).click();
  await czekajNa(async () => (await p.findElements(By.css('[data-rodzaj="session_password"]')))[0], 'formularz').then((b) => b.click());
  await p.findElement(By.id('f-nazwa')).sendKeys(nazwa);
  await p.findElement(By.id('f-haslo')).sendKeys('odblokuj to 123');
  await p.findElement(By.id('f-haslo')).sendKeys(Key.ENTER);
  const potwierdz = await czekajNa(async () => (await p.findElements(By.css('[role="alertdialog"] [data-akcja="potwierdz"]')))[0], 'potwierdzenie');
  await potwierdz.click();
}

test('a credential is saved with a confirmation the core verifies; the same name again is a conflict', async () => {
  const p = s.przegladarka ?? (await uruchomSparowana(s));
  await idz(p, '#/ustawienia/dostepy', '.axo-dostepy__grupa');
  await dodajSesje(p, 'Sesja testowa e2e');
  await czekajNa(async () => (await tekstElementu(p, '.axo-dostepy__po')).includes('Dostęp „Sesja testowa e2e” został zapisany.'), 'po zapisie').catch(async (e) => {
    throw new Error(`${e.message}: ${await tekstElementu(p, '.axo-ustawienia__strona')}`);
  });
  assert.equal(await p.findElements(By.css('.axo-dostepy__form')).then((l) => l.length), 0, 'the form closed');
  // The saved message comes first; the list follows with its own reload.
  await czekajNa(async () => /Sesja testowa e2e/.test(await tekstElementu(p, '.axo-dostepy__lista')), 'na liście');
  await p.findElement(By.css('.axo-dostepy__po [data-akcja="sprawdz"]')).click();
  await czekajNa(async () => (await tekstElementu(p, '.axo-dostepy__lista')).includes('Działa: wartość odczytana poprawnie.'), 'sprawdzenie');

  await dodajSesje(p, 'Sesja testowa e2e');
  await czekajNa(async () => (await tekstElementu(p, '.axo-dostepy__bledy')).includes('Dostęp o tej nazwie już istnieje.'), 'konflikt');
  assert.match(await tekstElementu(p, '.axo-dostepy__bledy'), /Najpierw odwołaj istniejący dostęp\./);
  assert.equal((await p.findElements(By.css('.axo-dostepy__potwierdzenie [role="alertdialog"]'))).length, 1, 'the dialog stays');
  await p.findElement(By.css('form [data-akcja="anuluj"]')).click();
});

test('the key file picker fills the key area from a small file and ignores a large one', async () => {
  const p = s.przegladarka ?? (await uruchomSparowana(s));
  const katalog = await mkdtemp(path.join(tmpdir(), 'axo-klucz-'));
  const klucz = (/** @type {number} */ n) =>
    `-----BEGIN OPENSSH PRIVATE KEY-----\n${'A'.repeat(n - 72)}\n-----END OPENSSH PRIVATE KEY-----\n`;
  await writeFile(path.join(katalog, 'maly'), klucz(3_000));
  await writeFile(path.join(katalog, 'duzy'), klucz(70_000));
  try {
    await idz(p, '#/ustawienia/dostepy', '[data-akcja="dodaj"]:not([disabled])');
    await p.findElement(By.css('[data-akcja="dodaj"]')).click();
    await czekajNa(async () => (await p.findElements(By.css('[data-rodzaj="computer_tunnel"]')))[0], 'formularz').then((b) => b.click());
    const wartosc = () => p.executeScript('return document.getElementById("f-klucz").value');
    await p.findElement(By.id('f-plik')).sendKeys(path.join(katalog, 'duzy'));
    // Reading a file takes milliseconds; two seconds later the large one has still left no trace.
    await new Promise((r) => setTimeout(r, 2000));
    assert.equal(await wartosc(), '', 'the large file is ignored');
    await p.findElement(By.id('f-plik')).sendKeys(path.join(katalog, 'maly'));
    await czekajNa(async () => (await wartosc()) !== '', 'klucz z pliku');
    assert.equal(await wartosc(), klucz(3_000));
    await p.findElement(By.css('form [data-akcja="anuluj"]')).click();
  } finally {
    await rm(katalog, { recursive: true, force: true });
  }
});

test('forgetting the device returns to pairing and removes the secret-store item', async () => {
  const p = /** @type {WebDriver} */ (s.przegladarka);
  assert.match(await odczytajBreloczek(s.magistrala.env), /deviceId/);
  await idz(p, '#/ustawienia/urzadzenia', '.axo-ustawienia__urzadzenie');
  assert.match(await tekstElementu(p, '.axo-ustawienia__odcisk'), /^[0-9a-f]{4}( [0-9a-f]{4}){3}$/);
  assert.match(await tekstElementu(p, '.axo-ustawienia__region'), /Ta przeglądarka/);
  await p.findElement(By.css('[data-akcja="odlacz"]')).click();
  await czekajNa(async () => (await p.findElements(By.css('[data-akcja="odlacz-tak"]')))[0], 'pytanie').then((b) => b.click());
  await czekajNa(async () => (await p.findElements(By.id('formularz-parowania'))).length === 1, 'ekran parowania');
  assert.match(await tekstElementu(p, '.app-parowanie__komunikat'), /Przeglądarka została odłączona\./);
  await czekajNa(async () => !/deviceId/.test(await odczytajBreloczek(s.magistrala.env)), 'wpis usunięty z breloczka');
});

test('a device with basic access sees the read-only note, disabled levels, and no credentials', async () => {
  const p = /** @type {WebDriver} */ (s.przegladarka);
  await sparuj(p, await rdzenPolecenie(s.rdzen.dane, 'paruj', '--poziom', 'browser'));
  await czekajNaStan(p, 'Połączono');
  await idz(p, '#/ustawienia/autonomia', '.axo-ustawienia__poziom');
  assert.match(await tekstElementu(p, '[role="note"]'), /Tylko podgląd/);
  const przyciski = await p.executeScript(
    'return [...document.querySelectorAll(".axo-ustawienia__poziom")].map((b) => b.disabled)',
  );
  assert.ok(/** @type {boolean[]} */ (przyciski).length >= 8);
  assert.ok(/** @type {boolean[]} */ (przyciski).every(Boolean), 'every level button disabled');

  await idz(p, '#/ustawienia/dostepy', '.axo-dostepy__lista [role="note"]');
  assert.match(await tekstElementu(p, '.axo-dostepy__lista'), /Sekcja niedostępna w przeglądarce.*Dostępami zarządza się na sparowanym telefonie lub komputerze\./);
  assert.equal(await p.findElement(By.css('[data-akcja="dodaj"]')).getAttribute('disabled'), 'true');
  // The core itself refuses this device's change, whatever the page shows: a correctly signed
  // and confirmed save from this device fails with E_FORBIDDEN and the interface's text for it.
  const odp = await p.executeAsyncScript(`
    const gotowe = arguments[0];
    (async () => {
      const [{ KlientRdzeniaWindows }, most, podpis] = await Promise.all([
        import('/rdzen/klient.js'), import('/rdzen/most.js'), import('/rdzen/podpis.js')]);
      const { coreUrl } = await most.wywolaj('konfiguracja');
      const { deviceId } = await most.wywolaj('tozsamosc_wczytaj');
      const klient = new KlientRdzeniaWindows(coreUrl, most.pobierzPrzezPowloke);
      klient.ustawTozsamosc({ deviceId, prywatny: null });
      const ladunek = { kind: 'session_password', name: 'Z przeglądarki', secret: { password: 'x' } };
      const confirmation = await podpis.podpisPotwierdzenia(deviceId, 'access.add', ladunek, 'device_password');
      try {
        await klient.dodajDostep({ ...ladunek, confirmation });
        return { kod: 'zapisano' };
      } catch (e) {
        const tekst = (t) => String(t).replace(/\\u00a0/g, ' ');
        return { kod: e.kod, tytul: tekst(e.message), opis: tekst(e.opis) };
      }
    })().then(gotowe, (e) => gotowe({ kod: 'blad', tytul: String(e) }));`);
  assert.deepEqual(odp, {
    kod: 'E_FORBIDDEN',
    tytul: 'To działanie nie jest dostępne w przeglądarce.',
    opis: 'Wykonaj je na sparowanym telefonie lub komputerze.',
  });
});


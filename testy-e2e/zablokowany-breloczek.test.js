// @ts-check
// A new user whose keyring is locked: pairing through the real shell must end in a clear error,
// never in a frozen window or a device that looks paired. Two ways the unlock prompt goes wrong:
// it cannot be shown at all (a session without a display for the prompter), and it is shown but
// nobody answers (the store's time limit ends the wait, shortened here to a few seconds).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { By } from 'selenium-webdriver';
import { Srodowisko, czekajNa, rdzenPolecenie } from './srodowisko.js';
import { tekstElementu } from './kroki.js';

const wykonajPlik = promisify(execFile);
const LIMIT_SEKUND = 4;

/** @type {Srodowisko} */
let s;
before(async () => {
  s = await new Srodowisko().start();
  s.envPowloki.AXO_LIMIT_USLUGI_SEKRETOW = String(LIMIT_SEKUND);
  await wykonajPlik(
    'gdbus',
    ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
      '--method', 'org.freedesktop.Secret.Service.Lock', "['/org/freedesktop/secrets/collection/login']"],
    { env: s.magistrala.env },
  );
});
after(async () => {
  await s?.stop('zablokowany-breloczek');
});

/**
 * The display the bus gives the keyring's prompter when it starts it ('' = none).
 * @param {string} display
 */
async function ekranPytajacego(display) {
  await wykonajPlik('dbus-update-activation-environment', [`DISPLAY=${display}`], { env: s.magistrala.env });
}

test('a locked keyring gives a clear pairing error while the window keeps answering', async () => {
  const p = await s.uruchomPowloke();
  const pole = await czekajNa(async () => (await p.findElements(By.id('kod')))[0], 'code field');
  await pole.sendKeys(await rdzenPolecenie(s.rdzen.dane, 'paruj'));

  const przypadki = [
    {
      nazwa: 'prompt cannot be shown',
      display: '',
      blad: /Pęk kluczy w usłudze sekretów jest zablokowany, a okna odblokowania nie udało się pokazać albo zostało zamknięte\./,
    },
    {
      nazwa: 'prompt shown, nobody answers',
      display: s.xvfb.display,
      blad: new RegExp(`Usługa sekretów nie odpowiedziała w ciągu ${LIMIT_SEKUND} s`),
    },
  ];
  for (const przypadek of przypadki) {
    await ekranPytajacego(przypadek.display);
    await p.executeScript('document.getElementById("blad-parowania").textContent = ""');
    await p.findElement(By.id('przycisk-parowania')).click();

    // While the store waits, the page's own calls through the bridge are answered.
    const poczatek = Date.now();
    const odpowiedz = /** @type {any} */ (await s.wywolaj('konfiguracja'));
    assert.equal(typeof odpowiedz.wynik?.coreUrl, 'string', `${przypadek.nazwa}: ${JSON.stringify(odpowiedz)}`);
    assert.ok(Date.now() - poczatek < 2000, `${przypadek.nazwa}: answered in ${Date.now() - poczatek} ms`);

    const blad = await czekajNa(async () => tekstElementu(p, '#blad-parowania'), `${przypadek.nazwa}: error`, 60000);
    assert.match(blad, przypadek.blad, przypadek.nazwa);
    assert.doesNotMatch(blad, /wygeneruj nowy kod/, przypadek.nazwa);
    assert.equal(await p.findElement(By.id('przycisk-parowania')).isEnabled(), true, przypadek.nazwa);

    const stan = /** @type {any} */ (await s.wywolaj('stan_urzadzenia'));
    assert.equal(stan.wynik?.sparowane, false, `${przypadek.nazwa}: ${JSON.stringify(stan)}`);
    // No key was made: the keyring holds no record (its search works while it is locked).
    const tozsamosc = /** @type {any} */ (await s.wywolaj('tozsamosc_wczytaj'));
    assert.deepEqual(tozsamosc, { wynik: null }, przypadek.nazwa);
  }
  assert.equal((await p.findElements(By.css('.app-glowny'))).length, 0, 'never logged in');
});

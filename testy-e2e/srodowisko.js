// @ts-check
// The world an end-to-end test runs in: its own X display, a private D-Bus session with an
// unlocked GNOME Keyring, a fresh local core with a fresh data directory, and WebKitWebDriver
// driving the real shell. Everything is started here and stopped in reverse order.

import { spawn, execFile } from 'node:child_process';
import { mkdtemp, mkdir, writeFile, rm, copyFile, readdir, readlink, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

const wykonajPlik = promisify(execFile);
const korzen = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const budowa = path.resolve(korzen, process.env.AXO_KATALOG_BUDOWY ?? 'build');
export const plikPowloki = path.join(budowa, 'apps/windows/powloka/kelvra-axo');
export const plikRdzenia = path.join(budowa, 'apps/windows/rdzen-lokalny/rdzen-lokalny');
export const plikAtrapyPowiadomien = path.join(budowa, 'apps/windows/powloka/atrapa-powiadomien');
export const katalogWynikow = path.join(korzen, 'wyniki-testow', 'e2e');

/** @param {number} ms */
export const czekaj = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * `obietnica`, or undefined once `ms` have passed: a WebDriver call that never answers must not
 * keep a finished journey from closing its world.
 * @template T
 * @param {Promise<T>} obietnica
 * @param {number} ms
 * @returns {Promise<T | undefined>}
 */
function najwyzej(obietnica, ms) {
  /** @type {NodeJS.Timeout | undefined} */
  let zegar;
  const koniec = new Promise((r) => (zegar = setTimeout(r, ms)));
  return Promise.race([obietnica, koniec]).finally(() => clearTimeout(zegar));
}

/**
 * Polls until `warunek` gives a truthy value, or fails after `limitMs`.
 * @template T
 * @param {() => Promise<T> | T} warunek
 * @param {string} opis
 * @param {number} [limitMs]
 * @returns {Promise<T>}
 */
export async function czekajNa(warunek, opis, limitMs = 20000) {
  const koniec = Date.now() + limitMs;
  let ostatniBlad;
  while (Date.now() < koniec) {
    try {
      const wynik = await warunek();
      if (wynik) return wynik;
    } catch (e) {
      ostatniBlad = e;
    }
    await czekaj(100);
  }
  throw new Error(`nie doczekano się: ${opis}${ostatniBlad ? ` (${ostatniBlad})` : ''}`);
}

/**
 * The TCP port a process listens on: its sockets (the inodes behind its descriptors) looked up
 * in the kernel's tables of listening sockets. Null while it listens on none.
 * @param {number} pid
 */
async function portNasluchu(pid) {
  const gniazda = new Set();
  for (const fd of await readdir(`/proc/${pid}/fd`).catch(() => [])) {
    const cel = await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
    const wezel = /^socket:\[(\d+)\]$/.exec(cel);
    if (wezel) gniazda.add(wezel[1]);
  }
  for (const tablica of ['/proc/net/tcp', '/proc/net/tcp6']) {
    const tekst = await readFile(tablica, 'utf8').catch(() => '');
    for (const wiersz of tekst.split('\n').slice(1)) {
      // sl, local address:port (hex), remote, state (0A: listening), …, inode
      const pola = wiersz.trim().split(/\s+/);
      if (pola[3] === '0A' && gniazda.has(pola[9])) return parseInt(pola[1].split(':')[1], 16);
    }
  }
  return null;
}

/**
 * Spawns a process and resolves with the first line of stdout that matches `wzorzec`.
 * @param {string} plik
 * @param {string[]} argumenty
 * @param {NodeJS.ProcessEnv} env
 * @param {RegExp} wzorzec
 */
function uruchomICzekajNaLinie(plik, argumenty, env, wzorzec, limitMs = 20000) {
  const proces = spawn(plik, argumenty, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let wyjscie = '';
  return new Promise((resolve, reject) => {
    const zegar = setTimeout(() => {
      proces.kill('SIGKILL');
      reject(new Error(`${path.basename(plik)} nie wystartował: ${wyjscie}`));
    }, limitMs);
    const czytaj = (/** @type {Buffer} */ kawalek) => {
      wyjscie += kawalek.toString();
      const dopasowanie = wyjscie.match(wzorzec);
      if (dopasowanie) {
        clearTimeout(zegar);
        resolve({ proces, dopasowanie });
      }
    };
    proces.stdout.on('data', czytaj);
    proces.stderr.on('data', (k) => {
      wyjscie += k.toString();
    });
    proces.on('exit', (kod) => {
      clearTimeout(zegar);
      reject(new Error(`${path.basename(plik)} zakończył się (${kod}): ${wyjscie}`));
    });
  });
}

/** @param {import('node:child_process').ChildProcess | undefined} proces */
async function zatrzymaj(proces) {
  if (!proces || proces.exitCode !== null || proces.signalCode !== null) return;
  const koniec = new Promise((r) => proces.once('exit', r));
  proces.kill('SIGTERM');
  const zdazyl = await Promise.race([koniec.then(() => true), czekaj(5000).then(() => false)]);
  if (!zdazyl) {
    proces.kill('SIGKILL');
    await koniec;
  }
}

/**
 * A screenshot of the page as a PNG. WebKitWebDriver takes it at the page's next rendering
 * update, and a page with nothing moving has none for up to half a minute: a 1 px, nearly
 * transparent mark moved every frame keeps the updates coming while the shot is taken.
 * @param {WebDriver} przegladarka
 */
export async function zrzutEkranu(przegladarka) {
  await przegladarka.executeScript(`
    const znak = document.createElement('div');
    znak.id = 'znak-zrzutu';
    znak.setAttribute('aria-hidden', 'true');
    znak.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01';
    document.body.append(znak);
    let i = 0;
    const krok = () => {
      if (!znak.isConnected) return;
      znak.style.transform = 'translateX(' + (i++ % 2) + 'px)';
      requestAnimationFrame(krok);
    };
    requestAnimationFrame(krok);`);
  try {
    return Buffer.from(await przegladarka.takeScreenshot(), 'base64');
  } finally {
    await przegladarka.executeScript('document.getElementById("znak-zrzutu")?.remove()');
  }
}

/**
 * An X display of its own, so tests never touch the developer's desktop. Xvfb picks a free
 * display number itself and writes it once it accepts connections.
 */
async function uruchomXvfb() {
  const { proces, dopasowanie } = await uruchomICzekajNaLinie(
    'Xvfb',
    ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
    process.env,
    /^(\d+)\s*$/m,
  );
  return { proces, display: `:${dopasowanie[1]}` };
}

/**
 * A private session bus with GNOME Keyring's secret service, its login keyring unlocked; or,
 * with `breloczek` false, a bus that has no secret service and can start none.
 * @param {string} katalog
 * @param {boolean} [breloczek]
 */
async function uruchomMagistraleZBreloczkiem(katalog, breloczek = true) {
  const dom = path.join(katalog, 'dom');
  const runtime = path.join(katalog, 'runtime');
  await mkdir(dom, { recursive: true });
  await mkdir(runtime, { recursive: true, mode: 0o700 });
  const env = { ...process.env, HOME: dom, XDG_DATA_HOME: path.join(dom, 'dane'), XDG_RUNTIME_DIR: runtime };
  let konfiguracja = ['--session', `--address=unix:path=${path.join(runtime, 'bus')}`];
  if (!breloczek) {
    // The session configuration without its service directories: nothing is activated.
    const plik = path.join(katalog, 'magistrala-bez-uslug.conf');
    await writeFile(
      plik,
      '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" ' +
        '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n<busconfig><type>session</type>' +
        `<listen>unix:path=${path.join(runtime, 'bus')}</listen>` +
        '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>' +
        '<allow own="*"/></policy></busconfig>\n',
    );
    konfiguracja = [`--config-file=${plik}`];
  }
  const { proces, dopasowanie } = await uruchomICzekajNaLinie(
    'dbus-daemon',
    [...konfiguracja, '--nofork', '--print-address=1'],
    env,
    /^(unix:\S+)$/m,
  );
  const adres = dopasowanie[1];
  const envBreloczka = { ...env, DBUS_SESSION_BUS_ADDRESS: adres };
  if (!breloczek) return { proces, adres, env: envBreloczka };
  await new Promise((resolve, reject) => {
    const breloczek = spawn('gnome-keyring-daemon', ['--unlock', '--components=secrets'], {
      env: envBreloczka,
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    breloczek.stdin.end('haslo-testowe');
    breloczek.on('exit', (kod) => (kod === 0 ? resolve(undefined) : reject(new Error(`gnome-keyring-daemon: ${kod}`))));
  });
  return { proces, adres, env: envBreloczka };
}

/**
 * Reads the stored device record through the secret service, as any other program could.
 * @param {NodeJS.ProcessEnv} env
 */
export async function odczytajBreloczek(env) {
  const { stdout } = await wykonajPlik('secret-tool', ['search', '--all', '--unlock', 'cel', 'Kelvra Axo/urzadzenie'], {
    env,
  }).catch((e) => ({ stdout: String(e.stdout ?? '') }));
  return stdout;
}

/**
 * The local core over the data directory under `katalog` (made fresh on the first start).
 * @param {string} katalog
 * @param {number} [port] 0 picks a free one
 * @param {string[]} [opcje] further options of `serwuj`
 */
export async function uruchomRdzen(katalog, port = 0, opcje = []) {
  const dane = path.join(katalog, 'rdzen');
  await mkdir(dane, { recursive: true });
  const { proces, dopasowanie } = await uruchomICzekajNaLinie(
    plikRdzenia,
    ['serwuj', '--adres', '127.0.0.1', '--port', String(port), '--dane', dane, ...opcje],
    process.env,
    /(https?:\/\/127\.0\.0\.1:\d+)/,
  );
  return { proces, adres: dopasowanie[1], dane };
}

/**
 * Runs one administration subcommand of the local core.
 * @param {string} dane
 * @param {string[]} argumenty
 */
export async function rdzenPolecenie(dane, ...argumenty) {
  const { stdout } = await wykonajPlik(plikRdzenia, [...argumenty, '--dane', dane]);
  return stdout.trim();
}

/**
 * The whole world of one test. `uruchomPowloke` may be called again after `zamknijPowloke`
 * to restart the shell with the same settings, log and keyring.
 */
export class Srodowisko {
  /** @type {string} */ katalog = '';
  /** @type {any} */ xvfb;
  /** @type {any} */ magistrala;
  /** @type {any} */ rdzen;
  /** @type {import('node:child_process').ChildProcess | undefined} */ sterownikProces;
  /** @type {WebDriver | undefined} */ przegladarka;
  /** @type {NodeJS.ProcessEnv} */ envPowloki = {};

  /** @type {string[]} */ opcjeRdzenia = [];

  /** @type {import('node:child_process').ChildProcess | undefined} */ menedzerOkien;

  /**
   * @param {string[]} [opcjeRdzenia] further options of the core's `serwuj`
   * @param {{ menedzerOkien?: boolean, breloczek?: boolean }} [opcje] `menedzerOkien`: a real
   *   window manager (openbox) on the display, for journeys where focus, stacking or placement
   *   matter; `breloczek: false` gives a session without a secret service
   */
  async start(opcjeRdzenia = [], opcje = {}) {
    try {
      await this.uruchomSwiat(opcjeRdzenia, opcje.breloczek ?? true);
      if (opcje.menedzerOkien) await this.uruchomMenedzerOkien();
    } catch (blad) {
      // whatever did start is stopped again, so a failed start leaves nothing behind
      await this.stop();
      throw blad;
    }
    return this;
  }

  /**
   * @param {string[]} opcjeRdzenia
   * @param {boolean} breloczek
   */
  async uruchomSwiat(opcjeRdzenia, breloczek) {
    this.opcjeRdzenia = opcjeRdzenia;
    this.katalog = await mkdtemp(path.join(tmpdir(), 'axo-e2e-'));
    this.xvfb = await uruchomXvfb();
    this.magistrala = await uruchomMagistraleZBreloczkiem(this.katalog, breloczek);
    this.rdzen = await uruchomRdzen(this.katalog, 0, opcjeRdzenia);
    const konfiguracja = path.join(this.katalog, 'konfiguracja');
    await mkdir(path.join(konfiguracja, 'pl.kelvra.axo.windows'), { recursive: true });
    await writeFile(
      path.join(konfiguracja, 'pl.kelvra.axo.windows', 'ustawienia.json'),
      `{\n  "coreUrl": ${JSON.stringify(this.rdzen.adres)}\n}`,
    );
    this.envPowloki = {
      ...this.magistrala.env,
      DISPLAY: this.xvfb.display,
      XDG_CONFIG_HOME: konfiguracja,
      XDG_STATE_HOME: path.join(this.katalog, 'stan'),
      XDG_DOWNLOAD_DIR: this.katalogPobranych,
      AXO_AUTOMATYZACJA: '1',
    };
  }

  /** Starts openbox on the test's display and waits until it manages the screen. */
  async uruchomMenedzerOkien() {
    const env = { ...this.envPowloki };
    const proces = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
    this.menedzerOkien = proces;
    // A managing window manager announces itself on the root window.
    await czekajNa(
      () =>
        wykonajPlik('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env }).then(
          ({ stdout }) => /window id/.test(stdout),
          () => false,
        ),
      'openbox',
    );
  }

  /** Where the shell saves the pages' downloads (made by the shell on the first one). */
  get katalogPobranych() {
    return path.join(this.katalog, 'pobrane');
  }

  get plikDziennika() {
    return path.join(this.katalog, 'stan', 'pl.kelvra.axo.windows', 'logs', 'axo.log');
  }

  /** Starts WebKitWebDriver on a port it picks itself and, through it, the real shell. */
  async uruchomPowloke() {
    // WebKitWebDriver prints nothing, neither when it is ready nor which port "0" gave it: the
    // port is read from the socket it listens on, and its status answer is the sign of readiness.
    const proces = spawn('WebKitWebDriver', ['--port=0', '--host=127.0.0.1'], {
      env: this.envPowloki,
      stdio: 'ignore',
    });
    /** @type {number | null | undefined} */
    let kodWyjscia;
    proces.once('exit', (kod) => (kodWyjscia = kod));
    /** @returns {Promise<number | 'koniec' | false>} */
    const stan = async () => {
      if (kodWyjscia !== undefined) return 'koniec';
      const port = await portNasluchu(Number(proces.pid));
      if (!port) return false;
      return await fetch(`http://127.0.0.1:${port}/status`).then((o) => (o.ok ? port : false), () => false);
    };
    const wynik = await czekajNa(stan, 'WebKitWebDriver');
    if (wynik === 'koniec') throw new Error(`WebKitWebDriver zakończył się (${kodWyjscia})`);
    return await this.polaczZeSterownikiem(proces, /** @type {number} */ (wynik));
  }

  /**
   * @param {import('node:child_process').ChildProcess} proces
   * @param {number} port
   */
  async polaczZeSterownikiem(proces, port) {
    this.sterownikProces = proces;
    const wykonawca = new Executor(new HttpClient(`http://127.0.0.1:${port}`));
    this.przegladarka = await WebDriver.createSession(wykonawca, {
      'webkitgtk:browserOptions': { binary: plikPowloki, args: [] },
    });
    return this.przegladarka;
  }

  async zamknijPowloke() {
    try {
      await najwyzej(this.przegladarka?.quit() ?? Promise.resolve(), 10000);
    } catch {
      // the shell may already be gone
    }
    this.przegladarka = undefined;
    await zatrzymaj(this.sterownikProces);
    this.sterownikProces = undefined;
  }

  /**
   * Calls a shell command through the page's bridge.
   * @param {string} komenda
   * @param {object} [argumenty]
   */
  async wywolaj(komenda, argumenty = {}) {
    if (!this.przegladarka) throw new Error('powłoka nie działa');
    return await this.przegladarka.executeAsyncScript(
      `const [komenda, argumenty, gotowe] = arguments;
       import('/rdzen/most.js')
         .then((m) => m.wywolaj(komenda, argumenty))
         .then((wynik) => gotowe({ wynik }), (blad) => gotowe({ blad: String(blad && blad.message || blad) }));`,
      komenda,
      argumenty,
    );
  }

  /** @param {string} nazwa */
  async zachowajSlady(nazwa) {
    await mkdir(katalogWynikow, { recursive: true });
    await copyFile(this.plikDziennika, path.join(katalogWynikow, `${nazwa}-axo.log`)).catch(() => {});
    if (this.przegladarka) {
      const obraz = await najwyzej(zrzutEkranu(this.przegladarka), 10000);
      if (obraz === undefined) throw new Error('zrzut ekranu bez odpowiedzi');
      await writeFile(path.join(katalogWynikow, `${nazwa}-ostatni-ekran.png`), obraz);
    }
  }

  /** Stops the local core; its data directory stays. */
  async zatrzymajRdzen() {
    await zatrzymaj(this.rdzen?.proces);
  }

  /** Starts the local core again over the same data, on the same port as before. */
  async wznowRdzen() {
    const port = Number(new URL(this.rdzen.adres).port);
    // The port was just released; another program could take it meanwhile, so a few tries.
    this.rdzen = await czekajNa(
      () => uruchomRdzen(this.katalog, port, this.opcjeRdzenia).catch(() => null),
      `rdzeń na porcie ${port}`,
    );
  }

  /** The device id of the identity stored in the keyring. */
  async idUrzadzenia() {
    const dopasowanie = (await odczytajBreloczek(this.magistrala.env)).match(/"deviceId"\s*:\s*"([^"]+)"/);
    if (!dopasowanie) throw new Error('w breloczku nie ma zapisu urządzenia');
    return dopasowanie[1];
  }

  /**
   * Stops everything in reverse order. With `nazwa`, the last screen and the shell's log are
   * kept in the results directory first, to see what a failed journey ended on.
   * @param {string} [nazwa]
   */
  async stop(nazwa) {
    if (nazwa) await this.zachowajSlady(nazwa).catch(() => {});
    await this.zamknijPowloke();
    await this.zatrzymajRdzen();
    await zatrzymaj(this.menedzerOkien);
    // Closing the bus also ends the keyring daemon and the accessibility bus started on it.
    await zatrzymaj(this.magistrala?.proces);
    await zatrzymaj(this.xvfb?.proces);
    if (this.katalog && !process.env.AXO_ZOSTAW_KATALOGI) await rm(this.katalog, { recursive: true, force: true });
  }
}

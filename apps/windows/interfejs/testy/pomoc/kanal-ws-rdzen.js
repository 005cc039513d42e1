// @ts-check
// Runs the event channel over a real WebSocket against a running local core and
// prints what it saw as one JSON line. Started by rdzen-lokalny.test.js in a
// Node process that has a WebSocket (--experimental-websocket on Node 20).
//
//   node --experimental-websocket kanal-ws-rdzen.js ADRES PLIK_RDZENIA KATALOG_DANYCH

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { KlientRdzeniaWindows } from '../../rdzen/klient.js';
import { ustawMost } from '../../rdzen/podpis.js';
import { KanalZdarzen, zegarSystemowy } from '../../rdzen/kanal.js';
import { nowyMost } from './rdzen-testowy.js';

const [adres, plikRdzenia, katalog] = process.argv.slice(2);
const wykonaj = promisify(execFile);

/** @param {...string} argumenty */
async function polecenie(...argumenty) {
  const { stdout } = await wykonaj(plikRdzenia, [...argumenty, '--dane', katalog]);
  return stdout.trim();
}

/**
 * @param {() => boolean} warunek
 * @param {string} opis
 */
async function czekajNa(warunek, opis, limitMs = 15000) {
  const koniec = Date.now() + limitMs;
  while (!warunek()) {
    if (Date.now() > koniec) throw new Error(`nie doczekano się: ${opis}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

const most = nowyMost();
ustawMost(most.wywolaj);
const klient = new KlientRdzeniaWindows(adres, (url, opcje) => fetch(url, opcje));
const kod = (await polecenie('paruj')).replace(/[^A-Z0-9]/gi, '');
const { deviceId } = await klient.zarejestruj(kod, 'Gniazdo testowe', most.kluczPubliczny, null);
klient.ustawTozsamosc({ deviceId, prywatny: null });

/** @type {any[]} */
const zdarzenia = [];
/** @type {string[]} */
const adresy = [];
/** @type {any[]} */
const odwolania = [];
const s = new KanalZdarzen({
  klient,
  zegar: zegarSystemowy,
  /** @param {string} a */
  fabrykaWs(a) {
    adresy.push(a);
    return /** @type {any} */ (new WebSocket(a));
  },
  ujscie: (z) => zdarzenia.push(z),
  naOdwolanie: (b) => {
    odwolania.push({ kod: b.kod, status: b.status });
    s.zatrzymaj();
  },
});
const wynik = {};
try {
  s.zacznij(deviceId);
  await czekajNa(() => s.polaczenie === 'ok', 'gotowość');
  wynik.transport = s.transport;
  wynik.adres = adresy[0];

  const seq = Number(await polecenie('zdarzenie', JSON.stringify({ type: 'mail.new', payload: {} })));
  await czekajNa(() => zdarzenia.some((z) => z.type === 'mail.new'), 'zdarzenie mail.new');
  wynik.seqZdarzenia = seq;
  wynik.ostatniSeq = s.ostatniSeq;

  // cut every connection: the loop comes back and asks to resume from ostatniSeq
  const gotoweAzDotad = zdarzenia.filter((z) => z.type === 'stream.ready').length;
  await polecenie('zerwij');
  await czekajNa(() => zdarzenia.filter((z) => z.type === 'stream.ready').length > gotoweAzDotad, 'ponowna gotowość');
  const ponowna = zdarzenia.filter((z) => z.type === 'stream.ready').pop();
  wynik.wznowiono = ponowna?.payload?.resumed === true;
  wynik.transportPoZerwaniu = s.transport;

  await polecenie('odwolaj', deviceId);
  await czekajNa(() => odwolania.length > 0, 'odwołanie');
  wynik.odwolanie = odwolania[0];
} catch (blad) {
  wynik.blad = String(blad);
} finally {
  s.zatrzymaj();
}
// Open keep-alive connections must not hold the process: leave once written.
process.stdout.write(`${JSON.stringify(wynik)}\n`, () => process.exit(0));

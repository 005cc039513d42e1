// @ts-check
/* global process */
// Pairs the shell once with the running local core, through the real pairing screen (the
// shell driven by WebKitWebDriver), so that the device record lands in the keyring of the
// current session bus. The window benchmarks run it before their paired starts.
//
//   node bench/sparuj.mjs KATALOG_KONFIGURACJI KATALOG_DANYCH_RDZENIA
// (DISPLAY and DBUS_SESSION_BUS_ADDRESS come from the environment; XDG_CONFIG_HOME is set to
// the first argument, which holds the settings naming the core.)

import { Srodowisko } from '../testy-e2e/srodowisko.js';
import { uruchomSparowana } from '../testy-e2e/kroki.js';

const [konfiguracja, daneRdzenia] = process.argv.slice(2);
if (!konfiguracja || !daneRdzenia) throw new Error('użycie: sparuj.mjs KATALOG_KONFIGURACJI KATALOG_DANYCH_RDZENIA');

// Only the shell's part of the world: display, bus, keyring and core are the caller's.
const s = new Srodowisko();
s.envPowloki = { ...process.env, XDG_CONFIG_HOME: konfiguracja, AXO_AUTOMATYZACJA: '1' };
s.rdzen = { dane: daneRdzenia };
try {
  await uruchomSparowana(s);
} finally {
  await s.zamknijPowloke();
}

// @ts-check
// The shell's command manifest, written by the build from its command table: the one list of
// command names (and argument names) a page can call. Test doubles of the bridge go through
// `sprawdzPolecenie`, so a page that calls a name the shell does not have fails here as it
// would in the shell.

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const KORZEN_REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../../..');

/** Where the build writes the manifest. */
export const PLIK_MANIFESTU = path.resolve(KORZEN_REPO, process.env.AXO_KATALOG_BUDOWY ?? 'build', 'polecenia-powloki.json');

/** @returns {Map<string, string[]>} command name → argument names */
function wczytaj() {
  let tekst;
  try {
    tekst = readFileSync(PLIK_MANIFESTU, 'utf8');
  } catch {
    throw new Error(`Brak manifestu poleceń powłoki (${PLIK_MANIFESTU}): zbuduj powłokę (skrypty/buduj.sh).`);
  }
  return new Map(Object.entries(JSON.parse(tekst).polecenia));
}

export const POLECENIA = wczytaj();

/**
 * Refuses a command the shell does not have, with the shell's own text.
 * @param {string} komenda
 */
export function sprawdzPolecenie(komenda) {
  if (!POLECENIA.has(komenda)) throw new Error(`Nieznane polecenie: ${komenda}`);
}

// @ts-check
// The interface as the release build serves it (skrypty/spakuj-interfejs.js): each page's module
// is one file that needs nothing more, its source map names the sources served beside it, and the
// tests stay out of the copy.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { access, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

import { modulyStrony, spakujInterfejs } from '../../../../skrypty/spakuj-interfejs.js';

const INTERFEJS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

/** @type {string} */
let robocze;
/** @type {string} */
let cel;
/** @type {{ strony: string[], moduly: string[] }} */
let wynik;

before(async () => {
  robocze = await mkdtemp(path.join(tmpdir(), 'axo-paczki-'));
  cel = path.join(robocze, 'interfejs');
  wynik = await spakujInterfejs(INTERFEJS, cel);
});
after(async () => {
  await rm(robocze, { recursive: true, force: true });
});

test('the module scripts of a page are found whatever the quoting and attribute order', () => {
  const przypadki = [
    ['<script type="module" src="/rdzen/glowne.js"></script>', ['rdzen/glowne.js']],
    ["<script src='/a/b.js' type='module' defer></script>", ['a/b.js']],
    ['<SCRIPT TYPE=module SRC=/x.js></SCRIPT>', ['x.js']],
    ['<script src="/motyw-start.js"></script><script type="module">inline()</script>', []],
  ];
  for (const [html, moduly] of przypadki) assert.deepEqual(modulyStrony(String(html)), moduly, String(html));
});

test('every window loads one module that imports nothing else', async () => {
  assert.deepEqual(wynik.strony.sort(), ['index.html', 'pomocnik.html', 'przybornik.html']);
  assert.deepEqual(wynik.moduly.sort(), ['pomocnicze/start-pomocnika.js', 'pomocnicze/start-przybornika.js', 'rdzen/glowne.js']);
  for (const modul of wynik.moduly) {
    // Bundling the bundle again pulls in no other file and leaves no import to the page's loader.
    const ponownie = await build({
      entryPoints: [path.join(cel, modul)],
      bundle: true,
      format: 'esm',
      write: false,
      metafile: true,
      logLevel: 'silent',
    });
    assert.deepEqual(Object.keys(ponownie.metafile.inputs), [path.relative(process.cwd(), path.join(cel, modul))], modul);
    const [wyjscie] = Object.values(ponownie.metafile.outputs);
    assert.deepEqual(wyjscie.imports, [], modul);
  }
});

test('each bundle links a source map whose sources are the modules served beside it', async () => {
  for (const modul of wynik.moduly) {
    const tekst = await readFile(path.join(cel, modul), 'utf8');
    const nazwaMapy = `${path.basename(modul)}.map`;
    assert.ok(tekst.trimEnd().endsWith(`//# sourceMappingURL=${nazwaMapy}`), modul);
    const mapa = JSON.parse(await readFile(path.join(cel, path.dirname(modul), nazwaMapy), 'utf8'));
    assert.ok(mapa.sources.length > 1, modul);
    for (const [i, zrodlo] of mapa.sources.entries()) {
      const sciezka = path.join(cel, path.dirname(modul), zrodlo);
      assert.ok(sciezka.startsWith(cel + path.sep), `${modul}: ${zrodlo}`);
      const oryginal = path.join(INTERFEJS, path.relative(cel, sciezka));
      assert.equal(mapa.sourcesContent[i], await readFile(oryginal, 'utf8'), `${modul}: ${zrodlo}`);
    }
  }
});

test('the copy holds the pages and their files but not the tests', async () => {
  for (const plik of ['index.html', 'motyw-start.js', 'style/baza.css', 'axo-ikony.svg', 'rdzen/most.js']) {
    await access(path.join(cel, plik));
  }
  await assert.rejects(access(path.join(cel, 'testy')));
  assert.equal(await readFile(path.join(cel, 'rdzen/most.js'), 'utf8'), await readFile(path.join(INTERFEJS, 'rdzen/most.js'), 'utf8'));
});

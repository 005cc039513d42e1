// @ts-check
// Writes the interface as the release build serves it: a copy of the interface directory (its
// tests left out) in which every page's module script is one file, bundled by esbuild from that
// module's whole import graph and minified, with a linked source map that carries the sources.
// A page then loads its code in one request instead of a chain of imports found one level at a
// time. The bundle takes the entry module's own path, so the pages stay as they are; the other
// modules are copied too, for code that loads one of them into a running page.
//
//   node skrypty/spakuj-interfejs.js <interface directory> <output directory>

import { build } from 'esbuild';
import { cp, readdir, readFile, rename, rm } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

// The syntax level of the web engine (Safari 16's WebKit, of 2022, as in WebKitGTK 2.38): syntax
// newer than that is lowered, or refused by the build, instead of failing in the window.
const SILNIK = 'safari16';

/**
 * The module scripts of a page: the paths (from the interface's root) of its
 * `<script type="module" src="/…">` elements.
 * @param {string} html
 * @returns {string[]}
 */
export function modulyStrony(html) {
  const moduly = [];
  for (const [znacznik] of html.matchAll(/<script\b[^>]*>/gi)) {
    if (!/\btype=["']?module\b/i.test(znacznik)) continue;
    const zrodlo = /\bsrc=["']?\/([^"'\s>]+)/i.exec(znacznik);
    if (zrodlo) moduly.push(zrodlo[1]);
  }
  return moduly;
}

/**
 * @param {string} zrodlo the interface directory
 * @param {string} cel the directory to write; replaced as a whole once the new copy is complete
 */
export async function spakujInterfejs(zrodlo, cel) {
  const nowy = `${cel}.nowy`;
  await rm(nowy, { recursive: true, force: true });
  const testy = path.join(zrodlo, 'testy');
  await cp(zrodlo, nowy, { recursive: true, filter: (plik) => plik !== testy });

  const strony = (await readdir(nowy)).filter((p) => p.endsWith('.html'));
  const wejscia = new Set();
  for (const strona of strony) {
    for (const modul of modulyStrony(await readFile(path.join(nowy, strona), 'utf8'))) wejscia.add(modul);
  }
  // Built from the copy, so the source map names each source by its path in the served tree.
  const wynik = await build({
    entryPoints: [...wejscia].map((w) => path.join(nowy, w)),
    outdir: nowy,
    outbase: nowy,
    allowOverwrite: true,
    bundle: true,
    format: 'esm',
    minify: true,
    sourcemap: 'linked',
    target: SILNIK,
    charset: 'utf8',
    logLevel: 'silent',
  });
  for (const ostrzezenie of wynik.warnings) console.error(`spakuj-interfejs: ${ostrzezenie.text}`);

  await rm(cel, { recursive: true, force: true });
  await rename(nowy, cel);
  return { strony, moduly: [...wejscia] };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const [zrodlo, cel] = process.argv.slice(2);
  if (!zrodlo || !cel) {
    console.error('użycie: node skrypty/spakuj-interfejs.js <katalog interfejsu> <katalog wyjściowy>');
    process.exit(2);
  }
  try {
    const { moduly } = await spakujInterfejs(path.resolve(zrodlo), path.resolve(cel));
    console.log(`spakuj-interfejs: ${moduly.join(', ')} w ${cel}`);
  } catch (blad) {
    console.error(`spakuj-interfejs: ${blad instanceof Error ? blad.message : blad}`);
    process.exit(1);
  }
}

// @ts-check
// The start page carries the window's title bar in its markup, so that the frame (and the
// fonts and first layout it needs) is painted while the modules are still loading; the
// application then draws its own frame over it, and the two must be the same.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { JSDOM } from 'jsdom';
import { belkaTytulowa } from '../rdzen/rama.js';
import { zastosujPreferencje } from '../widoki/preferencje.js';

test('the frame painted before the modules run is the title bar the application draws', async () => {
  const doc = new JSDOM(await readFile(new URL('../index.html', import.meta.url), 'utf8')).window.document;
  const korzen = /** @type {HTMLElement} */ (doc.getElementById('aplikacja'));
  const wzor = doc.createElement('div');
  wzor.innerHTML = `<div class="app-okno">${belkaTytulowa(false)}</div>`;
  assert.equal(korzen.innerHTML, wzor.innerHTML);
});

test('the start page\'s root already holds what the layer and the default preferences set there', async () => {
  // The layer's start then changes nothing on the root: a change there restyles the whole
  // page, and after the page's first paint that is a second full layout and paint.
  const dom = new JSDOM(await readFile(new URL('../index.html', import.meta.url), 'utf8'), { url: 'http://localhost/' });
  const html = dom.window.document.documentElement;
  const stan = () => [html.getAttribute('data-theme'), html.getAttribute('data-platforma'), html.getAttribute('style'), html.hasAttribute('data-ruch-ograniczony')];
  const przed = stan();
  Object.assign(globalThis, {
    document: dom.window.document,
    localStorage: dom.window.localStorage,
    matchMedia: () => ({ matches: false }),
  });
  try {
    zastosujPreferencje();
    html.setAttribute('data-platforma', 'windows');
  } finally {
    for (const k of ['document', 'localStorage', 'matchMedia']) delete (/** @type {any} */ (globalThis))[k];
  }
  assert.deepEqual(stan(), przed);
  assert.deepEqual(przed, ['dark', 'windows', '--app-skala: 1', false]);
  dom.window.close();
});

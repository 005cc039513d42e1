// @ts-check
// The start page carries the window's title bar in its markup, so that the frame (and the
// fonts and first layout it needs) is painted while the modules are still loading; the
// application then draws its own frame over it, and the two must be the same.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { JSDOM } from 'jsdom';
import { belkaTytulowa } from '../rdzen/rama.js';

test('the frame painted before the modules run is the title bar the application draws', async () => {
  const doc = new JSDOM(await readFile(new URL('../index.html', import.meta.url), 'utf8')).window.document;
  const korzen = /** @type {HTMLElement} */ (doc.getElementById('aplikacja'));
  const wzor = doc.createElement('div');
  wzor.innerHTML = `<div class="app-okno">${belkaTytulowa(false)}</div>`;
  assert.equal(korzen.innerHTML, wzor.innerHTML);
});

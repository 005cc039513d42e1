// @ts-check
// The applications screen: the published test builds of the clients, read
// from the server's release manifest, each offered for download with its size
// and SHA-256 digest. A download is fetched like the manifest (inside the
// desktop shell that request goes to the core) and handed to the download
// path, which saves it into the user's download directory.

import { teksty, wstaw } from './teksty.js';
import { zabezpiecz, ikona, plakietka, szkielet, blokBledu, pustyStan, szczegoly } from './znaczniki.js';
import { rozmiarPliku } from './formaty.js';
import { zapiszPlik } from '../rdzen/pobieranie.js';

export const ADRES_MANIFESTU = '/releases/latest.json';
const BEZPIECZNA_NAZWA = /^[A-Za-z0-9._-]+$/;

/** Failure of the manifest request with status 404: nothing is published yet. */
class BrakWydan extends Error {}

/**
 * @typedef {{ nazwa: string, plik: string, wersja: string, rozmiar?: unknown, sha256?: unknown, opis?: unknown }} WpisWydania
 */

/**
 * The entries that may be shown: texts for `nazwa`, `plik` and `wersja`, and
 * a `plik` that is a bare file name (so a link can never leave /releases/).
 * @param {unknown} manifest
 * @returns {WpisWydania[]}
 */
export function wpisyManifestu(manifest) {
  const pliki = /** @type {any} */ (manifest)?.pliki;
  if (!Array.isArray(pliki)) throw new Error(teksty.aplikacje.zlyFormat);
  return pliki.filter(
    (w) =>
      w &&
      typeof w === 'object' &&
      typeof w.nazwa === 'string' &&
      typeof w.wersja === 'string' &&
      typeof w.plik === 'string' &&
      BEZPIECZNA_NAZWA.test(w.plik),
  );
}

/** @param {WpisWydania} w */
export function opisWydania(w) {
  const t = teksty.aplikacje;
  if (typeof w.opis === 'string' && w.opis !== '') return w.opis;
  const nazwa = w.nazwa.toLowerCase();
  if (nazwa.includes('android')) return t.android;
  if (nazwa.includes('windows')) return t.windows;
  if (nazwa.includes('rozszerz') || nazwa.includes('extension')) return t.rozszerzenie;
  return t.wersjaTestowa;
}

/** @param {import('./ekran.js').Ekran} ekran */
export function montujAplikacje(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.aplikacje;
  const okno = /** @type {Window & typeof globalThis} */ (slot.ownerDocument.defaultView);

  slot.innerHTML =
    '<section class="axo-aplikacje">' +
    `<header class="axo-ekran__naglowek"><h2 class="axo-ekran__tytul">${zabezpiecz(t.tytul)}</h2></header>` +
    '<div class="axo-aplikacje__tresc" aria-live="polite"></div></section>';
  const tresc = /** @type {HTMLElement} */ (slot.querySelector('.axo-aplikacje__tresc'));

  function karta(/** @type {WpisWydania} */ w) {
    const rozmiar = rozmiarPliku(w.rozmiar);
    const adres = `/releases/${encodeURIComponent(w.plik)}`;
    let szczegolyTekst = wstaw(t.plik, { plik: w.plik });
    if (typeof w.sha256 === 'string' && w.sha256 !== '') szczegolyTekst += ` · ${wstaw(t.suma, { suma: w.sha256 })}`;
    return (
      '<li class="axo-karta axo-aplikacje__karta">' +
      `<div class="axo-aplikacje__gora"><h3 class="axo-aplikacje__nazwa">${zabezpiecz(w.nazwa)}</h3>` +
      `${plakietka('akcent', w.wersja, true)}</div>` +
      `<p class="axo-aplikacje__opis">${zabezpiecz(opisWydania(w))}</p>` +
      `<a class="axo-przycisk axo-przycisk--glowny axo-przycisk--maly axo-aplikacje__pobierz" href="${zabezpiecz(adres)}"` +
      ` download="${zabezpiecz(w.plik)}" data-akcja="pobierz" data-plik="${zabezpiecz(w.plik)}">${ikona('start', true)}` +
      `<span>${zabezpiecz(rozmiar ? wstaw(t.pobierzRozmiar, { rozmiar }) : t.pobierz)}</span></a>` +
      `${szczegoly(szczegolyTekst)}</li>`
    );
  }

  async function wczytaj() {
    tresc.setAttribute('aria-busy', 'true');
    tresc.innerHTML = szkielet();
    /** @type {WpisWydania[]} */
    let wpisy;
    try {
      wpisy = await ekran.pobierz('manifest', async (signal) => {
        const odp = await okno.fetch(ADRES_MANIFESTU, { cache: 'no-cache', signal });
        if (odp.status === 404) throw new BrakWydan();
        if (!odp.ok) throw new Error(`HTTP ${odp.status}`);
        return wpisyManifestu(await odp.json());
      });
    } catch (blad) {
      tresc.removeAttribute('aria-busy');
      tresc.innerHTML =
        blad instanceof BrakWydan
          ? blokBledu(t.brak.tytul, t.brak.opis, 'ponow')
          : blokBledu(t.blad.tytul, t.blad.opis, 'ponow', szczegoly(/** @type {any} */ (blad)?.message ?? String(blad)));
      return;
    }
    tresc.removeAttribute('aria-busy');
    tresc.innerHTML = wpisy.length
      ? `<p class="axo-aplikacje__wstep">${zabezpiecz(t.wstep)}</p><ul class="axo-aplikacje__siatka">${wpisy.map(karta).join('')}</ul>`
      : pustyStan('start', t.pusty.tytul, t.pusty.opis);
  }

  async function pobierz(/** @type {string} */ plik) {
    let dane;
    try {
      dane = await ekran.pobierz(`plik:${plik}`, async (signal) => {
        const odp = await okno.fetch(`/releases/${encodeURIComponent(plik)}`, { signal });
        if (!odp.ok) throw new Error(`HTTP ${odp.status}`);
        return await odp.blob();
      });
    } catch (blad) {
      const powod = /** @type {any} */ (blad)?.message ?? String(blad);
      sterownik.toast(wstaw(teksty.ogolne.pobranieBlad, { nazwa: plik, powod }), 'blad');
      return;
    }
    zapiszPlik(slot.ownerDocument, plik, dane);
  }

  ekran.akcje(slot, {
    ponow: () => void wczytaj(),
    pobierz: (el, e) => {
      e.preventDefault();
      if (el.dataset.plik) void pobierz(el.dataset.plik);
    },
  });
  void wczytaj();
}

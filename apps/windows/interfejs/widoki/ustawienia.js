// @ts-check
// The settings screen: appearance, autonomy levels, credentials and devices.
// The first segment of the sub-path picks the page; each page is a mount of
// its own inside the screen, so a new page (new sub-path) starts fresh and
// drops whatever the previous one still had running.

import { teksty, wstaw } from './teksty.js';
import { zabezpiecz, ikona, plakietka, szkielet, blokBleduZ, szczegoly } from './znaczniki.js';
import { dzienWzgledny } from './formaty.js';
import {
  wczytajMotyw,
  ustawMotyw,
  wczytajRozmiarTekstu,
  ustawRozmiarTekstu,
  wczytajOgraniczenieRuchu,
  ustawOgraniczenieRuchu,
} from './preferencje.js';
import { zamontujEkran } from './ekran.js';
import { montujDostepy } from './dostepy.js';
import { tytulBledu } from '../rdzen/klient.js';
import { odciskKlucza } from '../rdzen/podpis.js';

/** @typedef {import('./ekran.js').Ekran} Ekran */

/** Pages in order: key and icon; names come from the dictionary. */
export const STRONY_USTAWIEN = Object.freeze([
  { klucz: 'wyglad', ikona: 'ksiezyc' },
  { klucz: 'autonomia', ikona: 'decyzja' },
  { klucz: 'dostepy', ikona: 'klodka' },
  { klucz: 'urzadzenia', ikona: 'telefon' },
]);

/**
 * The page of a sub-path: its first segment when that is a page key, else appearance.
 * @param {string} podsciezka
 */
export function stronaUstawien(podsciezka) {
  const pierwszy = String(podsciezka ?? '').split('/')[0];
  return STRONY_USTAWIEN.some((s) => s.klucz === pierwszy) ? pierwszy : 'wyglad';
}

const MOTYWY = Object.freeze([
  { wybor: 'light', tlo: '#F9FAFE', linia: '#E0E3EC' },
  { wybor: 'dark', tlo: '#0D0F17', linia: '#292C37' },
  { wybor: 'system', tlo: 'linear-gradient(90deg,#F9FAFE 50%,#0D0F17 50%)', linia: '#9A9EA9' },
]);
const AKCENT_PODGLADU = '#754DF7';
const NAJWYZSZY_POZIOM = 3;

/** @param {Ekran} ekran */
function stronaWygladu(ekran) {
  const { slot } = ekran;
  const t = teksty.ustawienia.wyglad;
  const wybrany = wczytajMotyw();
  const karty = MOTYWY.map((m) => {
    const wlaczony = m.wybor === wybrany;
    return (
      `<button type="button" role="radio" class="axo-ustawienia__motyw" data-akcja="motyw" data-wybor="${m.wybor}"` +
      ` aria-checked="${wlaczony}" tabindex="${wlaczony ? 0 : -1}">` +
      `<span class="axo-ustawienia__podglad" style="background:${m.tlo}" aria-hidden="true">` +
      `<span style="background:${m.linia};width:60%"></span>` +
      `<span style="background:${AKCENT_PODGLADU};width:40%;margin-left:auto"></span>` +
      `<span style="background:${m.linia};width:70%"></span></span>` +
      `<span class="axo-ustawienia__nazwa-motywu">${zabezpiecz(t.motywy[/** @type {'light'} */ (m.wybor)])}</span></button>`
    );
  }).join('');
  const rozmiar = wczytajRozmiarTekstu();
  slot.innerHTML =
    `<h3 class="axo-ustawienia__tytul">${zabezpiecz(t.tytul)}</h3>` +
    `<p class="axo-nadtytul" id="ustawienia-motyw">${zabezpiecz(t.motyw)}</p>` +
    `<div class="axo-ustawienia__motywy" role="radiogroup" aria-labelledby="ustawienia-motyw">${karty}</div>` +
    '<div class="axo-karta axo-ustawienia__karta"><ul class="axo-lista">' +
    '<li class="axo-ustawienia__wiersz"><span class="axo-ustawienia__etykieta">' +
    `<span class="axo-ustawienia__nazwa">${zabezpiecz(t.rozmiarTekstu)}</span>` +
    `<span class="axo-ustawienia__opis">${zabezpiecz(t.rozmiarOpis)}</span></span>` +
    `<input type="range" class="axo-suwak axo-ustawienia__suwak" min="100" max="200" step="10" value="${rozmiar}"` +
    ` aria-label="${zabezpiecz(t.rozmiarTekstu)}" data-pole="rozmiar"></li>` +
    '<li class="axo-ustawienia__wiersz"><span class="axo-ustawienia__etykieta">' +
    `<span class="axo-ustawienia__nazwa">${zabezpiecz(t.ograniczRuch)}</span>` +
    `<span class="axo-ustawienia__opis">${zabezpiecz(t.ograniczRuchOpis)}</span></span>` +
    `<input type="checkbox" role="switch" class="axo-przelacznik" data-pole="ruch" aria-label="${zabezpiecz(t.ograniczRuch)}"` +
    `${wczytajOgraniczenieRuchu() ? ' checked' : ''}></li></ul></div>`;

  const karty$ = () => /** @type {HTMLElement[]} */ ([...slot.querySelectorAll('[data-akcja="motyw"]')]);
  /** @param {HTMLElement} karta */
  const wybierz = (karta) => {
    ustawMotyw(karta.dataset.wybor ?? 'dark');
    for (const k of karty$()) {
      const ta = k === karta;
      k.setAttribute('aria-checked', String(ta));
      k.tabIndex = ta ? 0 : -1;
    }
  };
  ekran.akcje(slot, { motyw: (el) => wybierz(el) });
  // Arrow keys move the choice within the radio group, as in a native one.
  ekran.nasluchuj(slot, 'keydown', (/** @type {KeyboardEvent} */ e) => {
    const cel = /** @type {HTMLElement} */ (e.target);
    if (cel?.dataset?.akcja !== 'motyw') return;
    const krok = e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : 0;
    if (!krok) return;
    e.preventDefault();
    const wszystkie = karty$();
    const nastepna = wszystkie[(wszystkie.indexOf(cel) + krok + wszystkie.length) % wszystkie.length];
    wybierz(nastepna);
    nastepna.focus();
  });
  const suwak = /** @type {HTMLInputElement} */ (slot.querySelector('[data-pole="rozmiar"]'));
  ekran.nasluchuj(suwak, 'input', () => ustawRozmiarTekstu(Number(suwak.value)));
  const ruch = /** @type {HTMLInputElement} */ (slot.querySelector('[data-pole="ruch"]'));
  ekran.nasluchuj(ruch, 'change', () => ustawOgraniczenieRuchu(ruch.checked));
}

/** @param {Ekran} ekran */
function stronaAutonomii(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.ustawienia.autonomia;
  const pelny = sterownik.tozsamosc?.poziom === 'full';
  slot.innerHTML =
    `<h3 class="axo-ustawienia__tytul">${zabezpiecz(t.tytul)}</h3>` +
    `<p class="axo-ustawienia__wstep">${zabezpiecz(t.opis)}</p>` +
    (pelny
      ? ''
      : `<div class="axo-komunikat axo-komunikat--uwaga" role="note">${ikona('info')}<div class="axo-komunikat__tresc">` +
        `<p class="axo-komunikat__tytul">${zabezpiecz(t.tylkoPodglad.tytul)}</p>` +
        `<p class="axo-komunikat__opis">${zabezpiecz(t.tylkoPodglad.opis)}</p></div></div>`) +
    '<div class="axo-ustawienia__region" aria-live="polite"></div>';
  const region = /** @type {HTMLElement} */ (slot.querySelector('.axo-ustawienia__region'));

  /**
   * @param {string} kategoria
   * @param {string} etykieta
   * @param {string} opis
   * @param {number} poziom
   * @param {number} maks
   */
  function wiersz(kategoria, etykieta, opis, poziom, maks) {
    const prawa =
      maks === 0
        ? `<span class="axo-ustawienia__zablokowana">${ikona('klodka', true)}${zabezpiecz(t.zablokowana)}</span>`
        : `<span class="axo-ustawienia__opis">${zabezpiecz(opis)}</span>`;
    const przyciski = t.poziomy
      .map((p, n) => {
        const wylaczony = !pelny || n > maks || n === NAJWYZSZY_POZIOM;
        return (
          `<button type="button" class="axo-ustawienia__poziom" data-akcja="poziom" data-kategoria="${zabezpiecz(kategoria)}"` +
          ` data-poziom="${n}" title="${zabezpiecz(p.opis)}" aria-pressed="${n === poziom}"${wylaczony ? ' disabled' : ''}>` +
          `<strong>${n}</strong><span>${zabezpiecz(p.nazwa)}</span></button>`
        );
      })
      .join('');
    return (
      '<li class="axo-ustawienia__autonomia">' +
      `<div class="axo-ustawienia__naglowek-wiersza"><span class="axo-ustawienia__nazwa">${zabezpiecz(etykieta)}</span>${prawa}</div>` +
      `<div class="axo-segmenty axo-ustawienia__poziomy" role="group" aria-label="${zabezpiecz(wstaw(t.aria, { kategoria: etykieta }))}">` +
      `${przyciski}</div></li>`
    );
  }

  async function wczytaj() {
    region.setAttribute('aria-busy', 'true');
    region.innerHTML = szkielet();
    let odp;
    try {
      odp = await ekran.pobierz('autonomia', (signal) => sterownik.klient.autonomia({ signal }));
    } catch (blad) {
      region.removeAttribute('aria-busy');
      region.innerHTML = blokBleduZ(blad, t.bladWczytania, 'ponow');
      return;
    }
    region.removeAttribute('aria-busy');
    const pozycje = Array.isArray(odp?.items) ? odp.items : [];
    region.innerHTML =
      '<div class="axo-karta axo-ustawienia__karta"><ul class="axo-lista">' +
      wiersz('*', t.poziomDomyslny, t.poziomDomyslnyOpis, Number(odp?.defaultLevel), NAJWYZSZY_POZIOM) +
      pozycje
        .map((p) => wiersz(String(p?.category ?? ''), String(p?.category ?? ''), String(p?.description ?? ''), Number(p?.level), Number(p?.lockedMaxLevel)))
        .join('') +
      `</ul></div><p class="axo-ustawienia__nota">${zabezpiecz(t.poziom3)}</p>`;
  }

  async function ustaw(/** @type {string} */ kategoria, /** @type {number} */ poziom) {
    try {
      await ekran.pobierz(`zapis:${kategoria}`, (signal) => sterownik.klient.ustawAutonomie(kategoria, poziom, { signal }));
      sterownik.toast(t.zapisano);
    } catch (blad) {
      sterownik.toast(tytulBledu(blad, t.bladZapisu), 'blad');
    }
    void wczytaj();
  }

  ekran.akcje(slot, {
    ponow: () => void wczytaj(),
    poziom: (el) => {
      if (/** @type {HTMLButtonElement} */ (el).disabled) return;
      void ustaw(el.dataset.kategoria ?? '', Number(el.dataset.poziom));
    },
  });
  void wczytaj();
}

/** @param {Ekran} ekran */
function stronaUrzadzen(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.ustawienia.urzadzenia;
  const brak = teksty.ogolne.brakDanych;
  /** @type {Partial<import('../rdzen/tozsamosc.js').TozsamoscUrzadzenia>} */
  const tozsamosc = sterownik.tozsamosc ?? {};
  const poziom = tozsamosc.poziom;
  const nazwaPoziomu = poziom ? (Object.hasOwn(t.poziomy, poziom) ? t.poziomy[/** @type {'full'} */ (poziom)] : poziom) : brak;
  slot.innerHTML =
    `<h3 class="axo-ustawienia__tytul">${zabezpiecz(t.tytul)}</h3>` +
    '<div class="axo-ustawienia__region" aria-live="polite"></div>' +
    `<section class="axo-karta axo-ustawienia__karta axo-ustawienia__to" aria-labelledby="ustawienia-to">` +
    `<h4 class="axo-nadtytul" id="ustawienia-to">${zabezpiecz(t.toUrzadzenie)}</h4><dl class="axo-ustawienia__dane">` +
    `<div><dt>${zabezpiecz(t.nazwa)}</dt><dd>${zabezpiecz(tozsamosc.nazwa || brak)}</dd></div>` +
    `<div><dt>${zabezpiecz(t.dostep)}</dt><dd>${zabezpiecz(nazwaPoziomu)}</dd></div>` +
    `<div><dt>${zabezpiecz(t.odcisk)}<span class="axo-ustawienia__opis">${zabezpiecz(t.odciskOpis)}</span></dt>` +
    `<dd class="axo-mono axo-ustawienia__odcisk">${tozsamosc.kluczPubliczny ? '…' : zabezpiecz(brak)}</dd></div></dl>` +
    `<button type="button" class="axo-przycisk axo-przycisk--niebezpieczny axo-przycisk--maly" data-akcja="odlacz">` +
    `${ikona('kosz', true)}<span>${zabezpiecz(t.odlacz)}</span></button>` +
    '<div class="axo-ustawienia__pytanie"></div></section>';
  const region = /** @type {HTMLElement} */ (slot.querySelector('.axo-ustawienia__region'));
  const pytanie = /** @type {HTMLElement} */ (slot.querySelector('.axo-ustawienia__pytanie'));

  if (tozsamosc.kluczPubliczny) {
    const odcisk = /** @type {HTMLElement} */ (slot.querySelector('.axo-ustawienia__odcisk'));
    // A key that cannot be decoded leaves the ellipsis.
    ekran.pobierz('odcisk', () => odciskKlucza(tozsamosc.kluczPubliczny)).then(
      (tekst) => {
        odcisk.textContent = tekst;
      },
      () => {},
    );
  }

  function wiersz(/** @type {any} */ u) {
    const ten = !!u.deviceId && u.deviceId === tozsamosc.deviceId;
    const odwolane = !!u.revokedAt;
    const ikonaTypu = u.deviceType === 'android' ? 'telefon' : u.deviceType === 'windows' ? 'monitor' : 'przegladarka';
    const poziomMaly = Object.hasOwn(t.poziomyMale, u.level) ? t.poziomyMale[/** @type {'full'} */ (u.level)] : String(u.level ?? '');
    const kiedy = odwolane ? t.odwolane : wstaw(t.ostatnioAktywne, { czas: dzienWzgledny(u.lastSeen ?? u.createdAt) });
    const znak = ten ? plakietka('axo', t.taPrzegladarka) : odwolane ? plakietka('', t.odwolane) : plakietka('ok', t.aktywne);
    return (
      '<li class="axo-ustawienia__urzadzenie">' +
      `<span class="axo-kafel${ten ? ' axo-kafel--axo' : ''}">${ikona(ikonaTypu, true)}</span>` +
      '<span class="axo-ustawienia__etykieta">' +
      `<span class="axo-ustawienia__nazwa axo-ucinaj">${zabezpiecz(u.name ?? '')}</span>` +
      `<span class="axo-ustawienia__opis">${zabezpiecz(`${kiedy} · ${poziomMaly}`)}</span></span>${znak}</li>`
    );
  }

  async function wczytaj() {
    region.setAttribute('aria-busy', 'true');
    region.innerHTML = szkielet();
    let odp;
    try {
      odp = await ekran.pobierz('urzadzenia', (signal) => sterownik.klient.urzadzenia({ signal }));
    } catch (blad) {
      region.removeAttribute('aria-busy');
      region.innerHTML = blokBleduZ(blad, t.bladWczytania, 'ponow');
      return;
    }
    region.removeAttribute('aria-busy');
    const lista = Array.isArray(odp?.items) ? odp.items.filter((/** @type {any} */ u) => u && typeof u === 'object') : [];
    region.innerHTML =
      `<div class="axo-karta axo-ustawienia__karta"><ul class="axo-lista">${lista.map(wiersz).join('')}</ul></div>` +
      `<p class="axo-ustawienia__nota">${zabezpiecz(t.odwolanieOpis)}</p>${szczegoly(t.odwolanieSzczegoly)}`;
  }

  ekran.akcje(slot, {
    ponow: () => void wczytaj(),
    odlacz: () => {
      pytanie.innerHTML =
        `<div class="axo-ustawienia__dialog" role="alertdialog" aria-labelledby="odlacz-tytul" aria-describedby="odlacz-opis">` +
        `<p class="axo-komunikat__tytul" id="odlacz-tytul">${zabezpiecz(t.odlaczTytul)}</p>` +
        `<p class="axo-komunikat__opis" id="odlacz-opis">${zabezpiecz(t.odlaczOpis)}</p>` +
        '<div class="axo-ustawienia__przyciski">' +
        `<button type="button" class="axo-przycisk axo-przycisk--niebezpieczny axo-przycisk--maly" data-akcja="odlacz-tak">${zabezpiecz(t.odlaczTak)}</button>` +
        `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="odlacz-nie">${zabezpiecz(teksty.ogolne.anuluj)}</button>` +
        '</div></div>';
      /** @type {HTMLElement | null} */ (pytanie.querySelector('[data-akcja="odlacz-nie"]'))?.focus();
    },
    'odlacz-nie': () => {
      pytanie.textContent = '';
    },
    'odlacz-tak': () => void sterownik.zapomnijUrzadzenie(),
  });
  void wczytaj();
}

/** @type {Record<string, import('./ekran.js').MontowanieEkranu>} */
const STRONY = { wyglad: stronaWygladu, autonomia: stronaAutonomii, dostepy: montujDostepy, urzadzenia: stronaUrzadzen };

/** @param {Ekran} ekran */
export function montujUstawienia(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.ustawienia;
  slot.innerHTML =
    '<section class="axo-ustawienia">' +
    `<header class="axo-ekran__naglowek"><h2 class="axo-ekran__tytul">${zabezpiecz(t.tytul)}</h2></header>` +
    '<div class="axo-ustawienia__uklad">' +
    `<nav class="axo-ustawienia__grupy" aria-label="${zabezpiecz(t.grupyAria)}"><ul>` +
    STRONY_USTAWIEN.map(
      (s) =>
        `<li><a class="axo-ustawienia__grupa" href="#/ustawienia/${s.klucz}" data-strona="${s.klucz}">` +
        `${ikona(s.ikona, true)}<span>${zabezpiecz(t.grupy[/** @type {'wyglad'} */ (s.klucz)].nazwa)}</span></a></li>`,
    ).join('') +
    '</ul></nav><div class="axo-ustawienia__strona" aria-live="polite"></div></div></section>';
  const miejsce = /** @type {HTMLElement} */ (slot.querySelector('.axo-ustawienia__strona'));

  /** @type {Ekran | null} */
  let strona = null;
  /** @param {string} podsciezka */
  function pokaz(podsciezka) {
    const klucz = stronaUstawien(podsciezka);
    for (const a of slot.querySelectorAll('[data-strona]')) {
      if (/** @type {HTMLElement} */ (a).dataset.strona === klucz) a.setAttribute('aria-current', 'page');
      else a.removeAttribute('aria-current');
    }
    strona?.odmontuj();
    const kontener = miejsce.ownerDocument.createElement('div');
    kontener.className = `axo-ustawienia__strona-${klucz}`;
    miejsce.replaceChildren(kontener);
    strona = zamontujEkran(STRONY[klucz], sterownik, kontener, '', ekran.zegar);
  }
  ekran.przyOdmontowaniu(() => strona?.odmontuj());
  ekran.naPodsciezce(pokaz);
  pokaz(ekran.podsciezka);
}

// @ts-check
// Short keyframe animations of the interface. None runs when the element is missing, motion is
// reduced, the element cannot animate or starting fails; the functions then return nothing.

import { ruchOgraniczony } from './preferencje.js';

export const CZASY = Object.freeze({ krotki: 140, zwykly: 240, dlugi: 360 });
export const KRZYWE = Object.freeze({
  standard: 'cubic-bezier(.2, .7, .2, 1)',
  wyjscie: 'cubic-bezier(.1, .6, .3, 1)',
  wejscie: 'cubic-bezier(.4, 0, 1, 1)',
  sprezyna: 'cubic-bezier(.34, 1.4, .5, 1)',
});

/** Elements animated by `animujListe`; later ones appear without motion. */
const LISTA_MAKS = 7;

/**
 * @param {Element | null | undefined} el
 * @param {Keyframe[]} klatki
 * @param {number} czas
 * @param {string} krzywa
 * @param {number} [opoznienie]
 * @returns {Animation | undefined}
 */
function animuj(el, klatki, czas, krzywa, opoznienie = 0) {
  if (!el || typeof el.animate !== 'function' || ruchOgraniczony()) return undefined;
  try {
    return el.animate(klatki, { duration: czas, easing: krzywa, delay: opoznienie, fill: 'none' });
  } catch {
    return undefined;
  }
}

/** @param {number} px @param {number} [skala] */
const wejscieOd = (px, skala) => [
  { opacity: 0, transform: `translateY(${px}px)${skala ? ` scale(${skala})` : ''}` },
  { opacity: 1, transform: 'none' },
];

/** A newly mounted screen. @param {Element | null | undefined} el */
export function animujEkran(el) {
  return animuj(el, wejscieOd(8), CZASY.zwykly, KRZYWE.standard);
}

/**
 * A new list item or bubble; later items start a little later (up to the seventh).
 * @param {Element | null | undefined} el
 * @param {number} [indeks]
 */
export function animujPozycje(el, indeks = 0) {
  const opoznienie = Math.min(Math.max(0, indeks), 6) * 30;
  return animuj(el, wejscieOd(6), 200, KRZYWE.standard, opoznienie);
}

/**
 * `animujPozycje` over the first seven matching elements (default: the direct children).
 * @param {Element | null | undefined} kontener
 * @param {string} [selektor]
 * @returns {Animation | undefined} the last animation started
 */
export function animujListe(kontener, selektor) {
  if (!kontener) return undefined;
  const elementy = selektor ? [...kontener.querySelectorAll(selektor)] : [...kontener.children];
  let ostatnia;
  elementy.slice(0, LISTA_MAKS).forEach((el, i) => {
    ostatnia = animujPozycje(el, i) ?? ostatnia;
  });
  return ostatnia;
}

/** A card that springs into view. @param {Element | null | undefined} el */
export function animujPojawienie(el) {
  return animuj(
    el,
    [
      { opacity: 0, transform: 'scale(0.96)' },
      { opacity: 1, transform: 'none' },
    ],
    CZASY.dlugi,
    KRZYWE.sprezyna,
  );
}

/** A toast entering. @param {Element | null | undefined} el */
export function animujToast(el) {
  return animuj(el, wejscieOd(12), CZASY.zwykly, KRZYWE.wyjscie);
}

/**
 * Fades the element out; `gotowe` runs once when the animation finishes or is cancelled, and at
 * once when no animation runs.
 * @param {Element | null | undefined} el
 * @param {() => void} [gotowe]
 */
export function animujZnikniecie(el, gotowe) {
  let wywolane = false;
  const raz = () => {
    if (wywolane) return;
    wywolane = true;
    gotowe?.();
  };
  const animacja = animuj(
    el,
    [
      { opacity: 1, transform: 'none' },
      { opacity: 0, transform: 'translateY(4px)' },
    ],
    CZASY.krotki,
    KRZYWE.wejscie,
  );
  if (!animacja) {
    raz();
    return undefined;
  }
  animacja.addEventListener('finish', raz);
  animacja.addEventListener('cancel', raz);
  return animacja;
}

/** A refused field or composer. @param {Element | null | undefined} el */
export function animujPotrzasniecie(el) {
  return animuj(
    el,
    [0, -4, 4, -2, 0].map((x) => ({ transform: `translateX(${x}px)` })),
    CZASY.zwykly,
    KRZYWE.standard,
  );
}

/** An error message appearing under a field or as a form summary. @param {Element | null | undefined} el */
export function animujKomunikat(el) {
  return animuj(el, wejscieOd(-3), CZASY.krotki, KRZYWE.standard);
}

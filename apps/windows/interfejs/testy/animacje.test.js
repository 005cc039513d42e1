// @ts-check
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import {
  animujEkran, animujPozycje, animujListe, animujPojawienie, animujToast, animujZnikniecie, animujPotrzasniecie,
  animujKomunikat, KRZYWE,
} from '../widoki/animacje.js';

/** @type {JSDOM} */
let dom;
/** @type {Document} */
let d;
/** @type {boolean} */
let systemOgranicza;

beforeEach(() => {
  dom = new JSDOM('<!doctype html><body></body>');
  d = dom.window.document;
  systemOgranicza = false;
  Object.assign(globalThis, {
    document: d,
    matchMedia: (/** @type {string} */ q) => ({ matches: systemOgranicza && q.includes('reduced-motion') }),
  });
});
afterEach(() => {
  delete (/** @type {any} */ (globalThis)).document;
  delete (/** @type {any} */ (globalThis)).matchMedia;
  dom.window.close();
});

/** A fake animation that records its arguments and can be finished or cancelled by the test. */
class FalszywaAnimacja extends EventTarget {
  /** @param {Keyframe[]} klatki @param {KeyframeAnimationOptions} opcje */
  constructor(klatki, opcje) {
    super();
    this.klatki = klatki;
    this.opcje = opcje;
  }
}

/** An element that can animate; its animations are collected in `animacje`. */
function element() {
  const el = d.createElement('div');
  /** @type {FalszywaAnimacja[]} */
  const animacje = [];
  /** @type {any} */ (el).animate = (/** @type {Keyframe[]} */ k, /** @type {KeyframeAnimationOptions} */ o) => {
    const a = new FalszywaAnimacja(k, o);
    animacje.push(a);
    return a;
  };
  return { el, animacje };
}

test('every animation uses its duration, easing and delay, and leaves nothing behind', () => {
  const przypadki = [
    [animujEkran, 240, KRZYWE.standard, 0],
    [(/** @type {Element} */ el) => animujPozycje(el, 3), 200, KRZYWE.standard, 90],
    [(/** @type {Element} */ el) => animujPozycje(el, 20), 200, KRZYWE.standard, 180],
    [animujPojawienie, 360, KRZYWE.sprezyna, 0],
    [animujToast, 240, KRZYWE.wyjscie, 0],
    [animujPotrzasniecie, 240, KRZYWE.standard, 0],
    [animujKomunikat, 140, KRZYWE.standard, 0],
  ];
  for (const [funkcja, czas, krzywa, opoznienie] of przypadki) {
    const { el, animacje } = element();
    const wynik = /** @type {Function} */ (funkcja)(el);
    assert.equal(animacje.length, 1);
    assert.equal(wynik, animacje[0]);
    assert.deepEqual(
      { ...animacje[0].opcje },
      { duration: czas, easing: krzywa, delay: opoznienie, fill: 'none' },
    );
  }
  const { el, animacje } = element();
  animujPotrzasniecie(el);
  assert.deepEqual(
    animacje[0].klatki.map((k) => k.transform),
    ['translateX(0px)', 'translateX(-4px)', 'translateX(4px)', 'translateX(-2px)', 'translateX(0px)'],
  );
});

test('nothing runs without an element, without Element.animate, with reduced motion or when starting throws', () => {
  const funkcje = [animujEkran, animujPozycje, animujPojawienie, animujToast, animujPotrzasniecie, animujKomunikat];
  const bezAnimate = d.createElement('div');
  assert.equal(typeof (/** @type {any} */ (bezAnimate).animate), 'undefined', 'jsdom has no Element.animate');
  const rzuca = d.createElement('div');
  /** @type {any} */ (rzuca).animate = () => {
    throw new Error('nie');
  };
  for (const f of funkcje) {
    assert.equal(f(null), undefined);
    assert.equal(f(bezAnimate), undefined);
    assert.equal(f(rzuca), undefined);
  }
  const { el, animacje } = element();
  d.documentElement.setAttribute('data-ruch-ograniczony', '');
  for (const f of funkcje) assert.equal(f(el), undefined);
  d.documentElement.removeAttribute('data-ruch-ograniczony');
  systemOgranicza = true;
  for (const f of funkcje) assert.equal(f(el), undefined);
  assert.equal(animacje.length, 0);
});

test('animujListe animates only the first seven elements, with growing delays', () => {
  const lista = d.createElement('ul');
  const pozycje = Array.from({ length: 9 }, () => element());
  for (const { el } of pozycje) lista.append(el);
  animujListe(lista);
  assert.deepEqual(
    pozycje.map(({ animacje }) => animacje[0]?.opcje.delay ?? null),
    [0, 30, 60, 90, 120, 150, 180, null, null],
  );
  const wybrane = d.createElement('div');
  const [a, b] = [element(), element()];
  b.el.className = 'karta';
  wybrane.append(a.el, b.el);
  animujListe(wybrane, '.karta');
  assert.equal(a.animacje.length, 0);
  assert.equal(b.animacje[0].opcje.delay, 0);
  assert.equal(animujListe(null), undefined);
});

test('animujZnikniecie calls back once: at once without animation, else on finish or cancel', () => {
  let ile = 0;
  assert.equal(animujZnikniecie(d.createElement('div'), () => ile++), undefined);
  assert.equal(ile, 1, 'jsdom element: called back at once');
  animujZnikniecie(null, () => ile++);
  assert.equal(ile, 2);

  const { el, animacje } = element();
  d.documentElement.setAttribute('data-ruch-ograniczony', '');
  animujZnikniecie(el, () => ile++);
  assert.equal(ile, 3, 'reduced motion: a leaving toast goes at once');
  assert.equal(animacje.length, 0);
  d.documentElement.removeAttribute('data-ruch-ograniczony');

  for (const zdarzenie of ['finish', 'cancel']) {
    let razy = 0;
    const animacja = /** @type {FalszywaAnimacja} */ (/** @type {unknown} */ (animujZnikniecie(el, () => razy++)));
    assert.equal(animacja.opcje.duration, 140);
    assert.equal(animacja.opcje.easing, KRZYWE.wejscie);
    assert.equal(razy, 0, 'not before the animation ends');
    animacja.dispatchEvent(new Event(zdarzenie));
    animacja.dispatchEvent(new Event('finish'));
    assert.equal(razy, 1, zdarzenie);
  }
  assert.doesNotThrow(() => animujZnikniecie(el));
});

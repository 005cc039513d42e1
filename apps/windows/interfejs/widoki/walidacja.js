// @ts-check
// Field validators, accessible error display under a field, and validation attached to a form.
//
// Field markup: a validated input has an id and sits in a container `.axo-pole`, which may hold
// a direct child `.axo-pole__komunikat` with a hint. While the field is in error the container
// carries `axo-pole--blad` and the hint element shows the message instead of the hint.

import { teksty, wstaw, liczbaZSlowem } from './teksty.js';
import { animujKomunikat, animujPotrzasniecie } from './animacje.js';

/** @typedef {(tekst: string) => string | null} Walidator */
/** @typedef {Record<string, Walidator[]>} Reguly */
/** @typedef {HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement} Pole */

const w = () => teksty.walidacja;

/** @type {Walidator} */
export function sprawdzWymagane(tekst) {
  const t = String(tekst ?? '');
  if (t === '') return w().wymagane;
  if (t.trim() === '') return w().tylkoSpacje;
  return null;
}

/**
 * Length in characters (code points) of the trimmed text; an empty text passes.
 * @param {number} min
 * @param {number} max
 * @returns {Walidator}
 */
export function sprawdzDlugosc(min, max) {
  return (tekst) => {
    const ile = [...String(tekst ?? '').trim()].length;
    if (ile === 0) return null;
    if (ile < min) return wstaw(w().zaKrotkie, { liczba: liczbaZSlowem(min, w().znaki) });
    if (ile > max) return wstaw(w().zaDlugie, { liczba: liczbaZSlowem(max, w().znaki), ile });
    return null;
  };
}

/**
 * A whole number of decimal digits within min..max; an empty text passes.
 * @param {number} min
 * @param {number} max
 * @param {string} [komunikat] replaces both default messages
 * @returns {Walidator}
 */
export function sprawdzLiczbe(min, max, komunikat) {
  return (tekst) => {
    const t = String(tekst ?? '').trim();
    if (t === '') return null;
    if (!/^[0-9]+$/.test(t)) return komunikat ?? w().liczba;
    const n = Number(t);
    if (n < min || n > max) return komunikat ?? wstaw(w().zakres, { min, max });
    return null;
  };
}

/** @type {Walidator} */
export function sprawdzPort(tekst) {
  return sprawdzLiczbe(1, 65535, w().port)(tekst);
}

const IPV4 = /^(\d+)\.(\d+)\.(\d+)\.(\d+)$/;
const ETYKIETA_HOSTA = /^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$/;

/** @param {string} t */
function jestHostem(t) {
  if (t.length < 1 || t.length > 253) return false;
  return t.split('.').every((e) => ETYKIETA_HOSTA.test(e));
}

/** A host name, a dotted IPv4 address or (loosely) an IPv6 address; an empty text passes. @type {Walidator} */
export function sprawdzHost(tekst) {
  const t = String(tekst ?? '').trim();
  if (t === '') return null;
  const ip = IPV4.exec(t);
  if (ip && ip.slice(1).every((cz) => Number(cz) <= 255)) return null;
  if (t.includes(':') && /^[0-9A-Fa-f:]+$/.test(t)) return null;
  if (/^[0-9.]+$/.test(t)) return w().host;
  return jestHostem(t) ? null : w().host;
}

/** Letters and digits of any script, ".", "_", "@", "+" and "-". @type {Walidator} */
export function sprawdzNazweKonta(tekst) {
  const t = String(tekst ?? '').trim();
  if (t === '') return null;
  return /^[\p{L}\p{M}\p{Nd}._@+-]+$/u.test(t) ? null : w().nazwaKonta;
}

/** ASCII letters, digits, ".", "_" and "-". @type {Walidator} */
export function sprawdzAlias(tekst) {
  const t = String(tekst ?? '').trim();
  if (t === '') return null;
  return /^[A-Za-z0-9._-]+$/.test(t) ? null : w().aliasSsh;
}

const BLOK_PEM = /-----BEGIN (?:[A-Z0-9 ]* )?PRIVATE KEY-----([\s\S]*?)-----END (?:[A-Z0-9 ]* )?PRIVATE KEY-----/;

/** One whole PEM private-key block with some content. @type {Walidator} */
export function sprawdzKluczPrywatny(tekst) {
  const t = String(tekst ?? '').trim();
  if (t === '') return null;
  const blok = BLOK_PEM.exec(t);
  return blok && blok[1].trim() !== '' ? null : w().kluczPrywatny;
}

/**
 * The first message of the validators, in order, or null.
 * @param {string} tekst
 * @param {readonly Walidator[]} walidatory
 * @returns {string | null}
 */
export function pierwszyBlad(tekst, walidatory) {
  for (const walidator of walidatory) {
    const komunikat = walidator(tekst);
    if (komunikat) return komunikat;
  }
  return null;
}

/** @typedef {{ podpowiedz: string | null, opuszczone: boolean }} StanPola */

/** Per field: the hint text it started with and whether the user has left it once. */
/** @type {WeakMap<Element, StanPola>} */
const stanPol = new WeakMap();

/** @param {Element} pole @param {Element | null} komunikatEl @returns {StanPola} */
function zarejestruj(pole, komunikatEl) {
  let stan = stanPol.get(pole);
  if (!stan) {
    const tekst = komunikatEl && !komunikatEl.hasAttribute('hidden') ? (komunikatEl.textContent ?? '') : '';
    stan = { podpowiedz: tekst.trim() !== '' ? tekst : null, opuszczone: false };
    stanPol.set(pole, stan);
  }
  return stan;
}

/** @param {Element | null} kontener @returns {HTMLElement | null} */
function elementKomunikatu(kontener) {
  if (!kontener) return null;
  const el = [...kontener.children].find((d) => d.classList.contains('axo-pole__komunikat'));
  return /** @type {HTMLElement | null} */ (el ?? null);
}

/**
 * Shows `komunikat` as the field's error, or clears the error when it is empty.
 * @param {Element} pole
 * @param {string | null | undefined} komunikat
 * @param {boolean} [sygnal] shake the field as well
 */
export function pokazBladPola(pole, komunikat, sygnal = false) {
  const kontener = pole.closest('.axo-pole');
  const byloBledem = Boolean(kontener?.classList.contains('axo-pole--blad'));
  let el = elementKomunikatu(kontener);
  const stan = zarejestruj(pole, el);

  if (kontener) {
    if (!el) {
      el = pole.ownerDocument.createElement('p');
      el.className = 'axo-pole__komunikat';
      el.hidden = true;
      el.id = `${pole.id || 'pole'}-walidacja`;
      kontener.append(el);
    } else if (!el.id) {
      el.id = `${pole.id || 'pole'}-opis`;
    }
    const opisy = (pole.getAttribute('aria-describedby') ?? '').split(/\s+/).filter(Boolean);
    if (!opisy.includes(el.id)) pole.setAttribute('aria-describedby', [...opisy, el.id].join(' '));
    kontener.classList.toggle('axo-pole--blad', Boolean(komunikat));
  }
  if (komunikat) pole.setAttribute('aria-invalid', 'true');
  else pole.removeAttribute('aria-invalid');

  if (!el) {
    if (komunikat && sygnal) animujPotrzasniecie(pole);
    return;
  }
  if (komunikat) {
    el.hidden = false;
    if (el.textContent !== komunikat) {
      el.textContent = komunikat;
      if (!byloBledem) animujKomunikat(el);
    }
    if (sygnal) animujPotrzasniecie(pole);
  } else if (stan.podpowiedz !== null) {
    el.textContent = stan.podpowiedz;
    el.hidden = false;
  } else {
    el.textContent = '';
    el.hidden = true;
  }
}

/**
 * @typedef {object} KontrolerWalidacji
 * @property {() => boolean} sprawdzWszystko validates every taking part field; true when all pass
 * @property {(id: string) => boolean} sprawdzPole
 * @property {() => void} wyczysc
 * @property {() => void} odlacz
 */

/**
 * Attaches validation to a form. Fields are validated when left (if not empty) and, once invalid
 * or left, again on every input; `sprawdzWszystko` validates all of them and fills the summary.
 * @param {HTMLFormElement} formularz
 * @param {Reguly | (() => Reguly)} reguly field id → validators; a function is asked at every check
 * @param {HTMLElement | null} [podsumowanie]
 * @returns {KontrolerWalidacji}
 */
export function walidacjaFormularza(formularz, reguly, podsumowanie = null) {
  const biezace = () => (typeof reguly === 'function' ? reguly() : reguly) ?? {};
  // The controller of the form's own window: its listeners accept only that window's signals.
  const Kontroler = formularz.ownerDocument.defaultView?.AbortController ?? AbortController;
  const sygnal = new Kontroler();

  /** @param {string} id @returns {Pole | null} */
  const poleUczestniczace = (id) => {
    const el = formularz.ownerDocument.getElementById(id);
    if (!el || !formularz.contains(el)) return null;
    if (/** @type {Pole} */ (el).disabled || el.closest('[hidden]')) return null;
    return /** @type {Pole} */ (el);
  };

  /** @param {EventTarget | null} cel @returns {[Pole, Walidator[]] | null} */
  const reguleDla = (cel) => {
    const el = /** @type {Element | null} */ (cel);
    if (!el || !el.id) return null;
    const r = biezace();
    if (!Object.hasOwn(r, el.id)) return null;
    const pole = poleUczestniczace(el.id);
    return pole === el ? [pole, r[el.id]] : null;
  };

  /** @param {Pole} pole @param {Walidator[]} walidatory @param {boolean} potrzasnij */
  const sprawdz = (pole, walidatory, potrzasnij) => {
    const komunikat = pierwszyBlad(pole.value, walidatory);
    pokazBladPola(pole, komunikat, potrzasnij);
    return !komunikat;
  };

  formularz.addEventListener(
    'focusout',
    (z) => {
      const para = reguleDla(z.target);
      if (!para) return;
      const [pole, walidatory] = para;
      zarejestruj(pole, elementKomunikatu(pole.closest('.axo-pole'))).opuszczone = true;
      if (pole.value !== '') sprawdz(pole, walidatory, false);
    },
    { signal: sygnal.signal },
  );
  const przyZmianie = (/** @type {Event} */ z) => {
    const para = reguleDla(z.target);
    if (!para) return;
    const [pole, walidatory] = para;
    if (pole.getAttribute('aria-invalid') === 'true' || stanPol.get(pole)?.opuszczone) {
      sprawdz(pole, walidatory, false);
    }
  };
  formularz.addEventListener('input', przyZmianie, { signal: sygnal.signal });
  formularz.addEventListener('change', przyZmianie, { signal: sygnal.signal });

  const wyczyscPodsumowanie = () => podsumowanie?.replaceChildren();

  return {
    sprawdzWszystko() {
      /** @type {Pole[]} */
      const bledne = [];
      for (const [id, walidatory] of Object.entries(biezace())) {
        const pole = poleUczestniczace(id);
        if (pole && !sprawdz(pole, walidatory, true)) bledne.push(pole);
      }
      wyczyscPodsumowanie();
      if (bledne.length > 0 && podsumowanie) {
        const tekst = bledne.length === 1 ? w().podsumowanieJedno : w().podsumowanie;
        const d = podsumowanie.ownerDocument;
        const blok = d.createElement('div');
        blok.className = 'axo-komunikat axo-komunikat--blad';
        blok.setAttribute('role', 'alert');
        const tresc = d.createElement('div');
        tresc.className = 'axo-komunikat__tresc';
        const tytul = d.createElement('p');
        tytul.className = 'axo-komunikat__tytul';
        tytul.textContent = tekst.tytul;
        const opis = d.createElement('p');
        opis.className = 'axo-komunikat__opis';
        opis.textContent = tekst.opis;
        tresc.append(tytul, opis);
        blok.append(tresc);
        podsumowanie.append(blok);
        animujKomunikat(podsumowanie.firstElementChild);
      }
      bledne[0]?.focus();
      return bledne.length === 0;
    },
    sprawdzPole(id) {
      const r = biezace();
      const pole = Object.hasOwn(r, id) ? poleUczestniczace(id) : null;
      return pole ? sprawdz(pole, r[id], false) : true;
    },
    wyczysc() {
      for (const id of Object.keys(biezace())) {
        const el = formularz.ownerDocument.getElementById(id);
        if (!el || !formularz.contains(el)) continue;
        pokazBladPola(el, null);
        stanPol.delete(el);
      }
      wyczyscPodsumowanie();
    },
    odlacz() {
      sygnal.abort();
    },
  };
}

// @ts-check
// The credentials page of the settings screen: the secrets the assistant works
// with. A saved secret is never shown again; the page lists what the core
// reports about each one, adds new ones through a kind-dependent form whose
// save is confirmed with a signature of this device's key, checks them and
// revokes them.

import { teksty, wstaw } from './teksty.js';
import { zabezpiecz, ikona, plakietka, szkielet, blokBledu, blokBleduZ, pustyStan, szczegoly } from './znaczniki.js';
import { dataICzas, dzienWzgledny } from './formaty.js';
import {
  walidacjaFormularza,
  sprawdzWymagane,
  sprawdzDlugosc,
  sprawdzPort,
  sprawdzHost,
  sprawdzNazweKonta,
  sprawdzAlias,
  sprawdzKluczPrywatny,
} from './walidacja.js';
import { komunikatBledu, tytulBledu } from '../rdzen/klient.js';
import { podpisPotwierdzenia } from '../rdzen/podpis.js';

/** @typedef {'mail_app_password' | 'computer_tunnel' | 'server_sudo' | 'session_password'} RodzajDostepu */

/** Kinds in their order, with icons; names and group headings come from the dictionary. */
export const RODZAJE_DOSTEPOW = Object.freeze(
  /** @type {{ rodzaj: RodzajDostepu, ikona: string }[]} */ ([
    { rodzaj: 'mail_app_password', ikona: 'wiadomosc' },
    { rodzaj: 'computer_tunnel', ikona: 'monitor' },
    { rodzaj: 'server_sudo', ikona: 'serwer' },
    { rodzaj: 'session_password', ikona: 'klodka' },
  ]),
);
export const SERWERY = Object.freeze(['kelvra-server', 'kelvra-nexus']);
/** Key files of this size or more are ignored. */
export const NAJWIEKSZY_PLIK_KLUCZA = 64_000;
const PORT_DOMYSLNY = 22;
const AKCJA_POTWIERDZENIA = 'access.add';
const METODA_POTWIERDZENIA = 'device_password';

const t = () => teksty.ustawienia.dostepy;

/** @param {string} rodzaj */
const ikonaRodzaju = (rodzaj) => RODZAJE_DOSTEPOW.find((r) => r.rodzaj === rodzaj)?.ikona ?? 'klodka';

/**
 * The one-line scope of a credential; no secret is ever in it.
 * @param {any} dostep
 */
export function liniaZakresu(dostep) {
  const z = dostep?.scope && typeof dostep.scope === 'object' ? dostep.scope : {};
  switch (dostep?.kind) {
    case 'mail_app_password':
      return String(z.mailbox ?? dostep.name ?? '');
    case 'computer_tunnel': {
      const port = z.port !== undefined && z.port !== null && Number(z.port) !== PORT_DOMYSLNY ? `:${z.port}` : '';
      return `${z.user ?? '?'}@${z.host ?? '?'}${port} · ${z.auth === 'key' ? t().zakresKluczSsh : t().zakresHaslo}`;
    }
    case 'server_sudo':
      return `${z.server ?? dostep.name ?? ''}${z.sshTarget ? ` · ${z.sshTarget}` : ''}`;
    default:
      return t().zakresHasloOdblokowujace;
  }
}

/**
 * Text of a check answer.
 * @param {any} odp
 * @returns {{ ok: boolean, tekst: string }}
 */
export function wynikSprawdzenia(odp) {
  const s = t().sprawdzenie;
  if (odp?.ok === true) {
    const tryb = String(odp.mode ?? '');
    return { ok: true, tekst: Object.hasOwn(s.ok, tryb) ? s.ok[/** @type {'stored'} */ (tryb)] : s.okInny };
  }
  const powod = String(odp?.reason ?? '');
  return { ok: false, tekst: Object.hasOwn(s.bledy, powod) ? s.bledy[/** @type {'timeout'} */ (powod)] : s.bladInny };
}

/** @param {string} id @param {string} etykieta @param {string} pole markup @param {string} [podpowiedz] @param {boolean} [ukryte] */
function pole(id, etykieta, pole, podpowiedz = '', ukryte = false) {
  return (
    `<div class="axo-pole"${ukryte ? ' hidden' : ''}><label for="${id}">${zabezpiecz(etykieta)}</label>${pole}` +
    (podpowiedz ? `<p class="axo-pole__komunikat" id="${id}-opis">${zabezpiecz(podpowiedz)}</p>` : '') +
    '</div>'
  );
}
/** @param {string} id @param {string} [dodatki] */
const tekstowe = (id, dodatki = '') => `<input id="${id}" type="text" autocomplete="off"${dodatki}>`;
/** @param {string} id */
const haslo = (id) => `<input id="${id}" type="password" autocomplete="new-password" spellcheck="false">`;
/** @param {string} id @param {readonly {wartosc: string, tekst: string}[]} opcje */
const wybor = (id, opcje) =>
  `<select id="${id}" autocomplete="off">${opcje.map((o) => `<option value="${zabezpiecz(o.wartosc)}">${zabezpiecz(o.tekst)}</option>`).join('')}</select>`;

/**
 * @param {import('./ekran.js').Ekran} ekran
 */
export function montujDostepy(ekran) {
  const { sterownik, slot } = ekran;
  const doc = slot.ownerDocument;
  /** @type {any[]} */
  let dostepy = [];
  /** @type {Map<string, { trwa: boolean, ok?: boolean, tekst?: string }>} */
  const sprawdzenia = new Map();
  /** @type {string | null} */
  let pytanie = null;
  /** @type {RodzajDostepu | null} */
  let rodzaj = null;
  /** @type {'klucz' | 'haslo'} */
  let logowanie = 'klucz';
  let zapisywanie = false;
  /** @type {import('./walidacja.js').KontrolerWalidacji | null} */
  let walidacja = null;
  /** The owner's mailbox names, fixed by the build. */
  const skrzynki = (Array.isArray(sterownik.skrzynkiPoczty) ? sterownik.skrzynkiPoczty : []).map(String);

  slot.innerHTML =
    '<div class="axo-dostepy__naglowek">' +
    `<h3 class="axo-ustawienia__tytul">${zabezpiecz(t().tytul)}</h3>` +
    `<button type="button" class="axo-przycisk axo-przycisk--glowny axo-przycisk--maly" data-akcja="dodaj" disabled>` +
    `${ikona('plus', true)}<span>${zabezpiecz(t().dodaj)}</span></button></div>` +
    `<p class="axo-ustawienia__wstep">${zabezpiecz(t().opis)}</p>` +
    '<div class="axo-dostepy__formularz"></div><div class="axo-dostepy__po-zapisie"></div>' +
    '<div class="axo-dostepy__lista" aria-live="polite"></div>';
  const przyciskDodaj = /** @type {HTMLButtonElement} */ (slot.querySelector('[data-akcja="dodaj"]'));
  const miejsceFormularza = /** @type {HTMLElement} */ (slot.querySelector('.axo-dostepy__formularz'));
  const poZapisie = /** @type {HTMLElement} */ (slot.querySelector('.axo-dostepy__po-zapisie'));
  const region = /** @type {HTMLElement} */ (slot.querySelector('.axo-dostepy__lista'));

  // ---- the list

  function karta(/** @type {any} */ d) {
    const stan = sprawdzenia.get(d.id);
    const znak = !stan
      ? plakietka('ok', t().aktywny)
      : stan.trwa
        ? plakietka('akcent', t().sprawdzanie)
        : stan.ok
          ? plakietka('axo', t().dziala)
          : plakietka('blad', t().blad);
    const meta = d.lastUsedAt ? wstaw(t().ostatnieUzycie, { czas: dzienWzgledny(d.lastUsedAt) }) : t().nieuzywany;
    const wynik =
      stan && !stan.trwa
        ? `<p class="axo-dostepy__wynik axo-dostepy__wynik--${stan.ok ? 'ok' : 'blad'}" role="status">` +
          `${ikona(stan.ok ? 'ok' : 'uwaga', true)}<span>${zabezpiecz(stan.tekst)}</span></p>`
        : '';
    const id = zabezpiecz(d.id);
    const dialog =
      pytanie === d.id
        ? `<div class="axo-dostepy__dialog" role="alertdialog" aria-labelledby="odwolaj-${id}" aria-describedby="odwolaj-opis-${id}">` +
          `<p class="axo-komunikat__tytul" id="odwolaj-${id}">${zabezpiecz(wstaw(t().odwolajTytul, { nazwa: d.name }))}</p>` +
          `<p class="axo-komunikat__opis" id="odwolaj-opis-${id}">${zabezpiecz(t().odwolajOpis)}</p>` +
          '<div class="axo-ustawienia__przyciski">' +
          `<button type="button" class="axo-przycisk axo-przycisk--niebezpieczny axo-przycisk--maly" data-akcja="odwolaj-tak" data-id="${id}">${zabezpiecz(t().odwolaj)}</button>` +
          `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="odwolaj-nie">${zabezpiecz(teksty.ogolne.anuluj)}</button>` +
          '</div></div>'
        : '';
    return (
      `<li class="axo-karta axo-dostepy__karta" data-id="${id}">` +
      '<div class="axo-dostepy__gora">' +
      `<span class="axo-kafel">${ikona(ikonaRodzaju(d.kind), true)}</span>` +
      '<span class="axo-dostepy__opis">' +
      `<span class="axo-dostepy__nazwa axo-ucinaj">${zabezpiecz(d.name)}</span>` +
      `<span class="axo-dostepy__zakres axo-ucinaj">${zabezpiecz(liniaZakresu(d))}</span></span>${znak}</div>` +
      `<p class="axo-dostepy__meta">${zabezpiecz(meta)}</p>${wynik}` +
      '<div class="axo-ustawienia__przyciski">' +
      `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="sprawdz" data-id="${id}"${stan?.trwa ? ' disabled' : ''}>` +
      `${ikona('ok', true)}<span>${zabezpiecz(t().sprawdz)}</span></button>` +
      `<button type="button" class="axo-przycisk axo-przycisk--niebezpieczny axo-przycisk--maly" data-akcja="odwolaj" data-id="${id}">` +
      `${ikona('kosz', true)}<span>${zabezpiecz(t().odwolaj)}</span></button></div>${dialog}</li>`
    );
  }

  function kartaOdwolana(/** @type {any} */ d) {
    return (
      '<li class="axo-karta axo-dostepy__karta axo-dostepy__karta--odwolana">' +
      `<span class="axo-kafel">${ikona(ikonaRodzaju(d.kind), true)}</span>` +
      '<span class="axo-dostepy__opis">' +
      `<span class="axo-dostepy__nazwa axo-ucinaj">${zabezpiecz(d.name)}</span>` +
      `<span class="axo-dostepy__zakres">${zabezpiecz(wstaw(t().odwolanyData, { data: dataICzas(d.revokedAt) }))}</span></span>` +
      `${plakietka('', t().odwolany)}</li>`
    );
  }

  function rysujListe() {
    const aktywne = dostepy.filter((d) => d.state === 'active');
    const odwolane = dostepy.filter((d) => d.state !== 'active');
    let html = '';
    for (const { rodzaj: r } of RODZAJE_DOSTEPOW) {
      const grupa = aktywne.filter((d) => d.kind === r);
      if (grupa.length === 0) continue;
      const naglowek = t().rodzaje[r].grupa;
      html +=
        `<section class="axo-dostepy__grupa" aria-labelledby="grupa-${r}">` +
        `<h4 class="axo-nadtytul" id="grupa-${r}">${zabezpiecz(naglowek)}</h4>` +
        `<ul class="axo-dostepy__karty">${grupa.map(karta).join('')}</ul></section>`;
    }
    if (aktywne.length === 0) html += pustyStan('klodka', t().pusty.tytul, t().pusty.opis);
    if (odwolane.length > 0) {
      html +=
        '<details class="axo-szczegoly axo-dostepy__odwolane">' +
        `<summary>${zabezpiecz(wstaw(t().odwolane, { n: odwolane.length }))}</summary>` +
        `<ul class="axo-dostepy__karty">${odwolane.map(kartaOdwolana).join('')}</ul></details>`;
    }
    region.innerHTML = html;
  }

  async function wczytaj() {
    region.setAttribute('aria-busy', 'true');
    if (!region.firstElementChild) region.innerHTML = szkielet();
    let odp;
    try {
      odp = await ekran.pobierz('lista', (signal) => sterownik.klient.dostepy({ signal }));
    } catch (blad) {
      region.removeAttribute('aria-busy');
      przyciskDodaj.disabled = true;
      region.innerHTML =
        /** @type {any} */ (blad)?.kod === 'E_FORBIDDEN'
          ? `<div class="axo-komunikat axo-komunikat--uwaga" role="note">${ikona('klodka')}<div class="axo-komunikat__tresc">` +
            `<p class="axo-komunikat__tytul">${zabezpiecz(t().niedostepne.tytul)}</p>` +
            `<p class="axo-komunikat__opis">${zabezpiecz(t().niedostepne.opis)}</p></div></div>`
          : blokBleduZ(blad, t().bladWczytania, 'ponow');
      return;
    }
    region.removeAttribute('aria-busy');
    dostepy = (Array.isArray(odp?.items) ? odp.items : []).filter((/** @type {any} */ d) => d && typeof d === 'object');
    przyciskDodaj.disabled = false;
    rysujListe();
  }

  async function sprawdz(/** @type {string} */ id) {
    poZapisie.textContent = '';
    sprawdzenia.set(id, { trwa: true });
    rysujListe();
    /** @type {{ ok: boolean, tekst: string }} */
    let wynik;
    try {
      wynik = wynikSprawdzenia(await ekran.pobierz(`sprawdz:${id}`, (signal) => sterownik.klient.sprawdzDostep(id, { signal })));
    } catch (blad) {
      wynik = { ok: false, tekst: tytulBledu(blad, t().sprawdzenie.bladInny) };
    }
    sprawdzenia.set(id, { trwa: false, ...wynik });
    rysujListe();
  }

  async function odwolaj(/** @type {string} */ id) {
    pytanie = null;
    rysujListe();
    try {
      await ekran.pobierz(`odwolaj:${id}`, (signal) => sterownik.klient.odwolajDostep(id, { signal }));
      sprawdzenia.delete(id);
      sterownik.toast(t().odwolano);
    } catch (blad) {
      sterownik.toast(tytulBledu(blad, t().bladOdwolania), 'blad');
    }
    void wczytaj();
  }

  // ---- the form

  /** @param {RodzajDostepu} r */
  function polaRodzaju(r) {
    const tt = t();
    if (r === 'mail_app_password') {
      const opcje = [...skrzynki.map((s) => ({ wartosc: s, tekst: s })), { wartosc: '', tekst: tt.innaSkrzynka }];
      return (
        pole('f-skrzynka', tt.skrzynka, wybor('f-skrzynka', opcje)) +
        pole('f-nazwa', tt.nazwaSkrzynki, tekstowe('f-nazwa', ' spellcheck="false"'), '', skrzynki.length > 0) +
        pole('f-haslo', tt.hasloAplikacji, haslo('f-haslo')) +
        pole('f-uzytkownik', tt.konto, tekstowe('f-uzytkownik', ' spellcheck="false"'), tt.kontoOpis)
      );
    }
    if (r === 'computer_tunnel') {
      const klucz = logowanie === 'klucz';
      return (
        pole('f-nazwa', tt.nazwaKomputera, tekstowe('f-nazwa')) +
        '<div class="axo-dostepy__rzad">' +
        pole('f-host', tt.adres, tekstowe('f-host', ' spellcheck="false"')) +
        pole('f-port', tt.port, tekstowe('f-port', ' inputmode="numeric" value="22"')) +
        '</div>' +
        pole('f-uzytkownik', tt.uzytkownik, tekstowe('f-uzytkownik', ' spellcheck="false"')) +
        `<div class="axo-segmenty" role="group" aria-label="${zabezpiecz(tt.logowanieAria)}">` +
        `<button type="button" data-akcja="logowanie" data-logowanie="klucz" aria-pressed="${klucz}">${zabezpiecz(tt.kluczSsh)}</button>` +
        `<button type="button" data-akcja="logowanie" data-logowanie="haslo" aria-pressed="${!klucz}">${zabezpiecz(tt.haslo)}</button></div>` +
        `<div class="axo-dostepy__blok-klucza"${klucz ? '' : ' hidden'}>` +
        pole('f-klucz', tt.kluczPrywatny, '<textarea id="f-klucz" rows="4" class="axo-mono" spellcheck="false" autocomplete="off"></textarea>', tt.kluczPrywatnyOpis) +
        `<input id="f-plik" type="file" class="axo-dostepy__plik" aria-label="${zabezpiecz(tt.plikKlucza)}"></div>` +
        `<div class="axo-dostepy__blok-hasla"${klucz ? ' hidden' : ''}>${pole('f-haslo', tt.haslo, haslo('f-haslo'))}</div>`
      );
    }
    if (r === 'server_sudo') {
      return (
        pole('f-nazwa', tt.serwer, wybor('f-nazwa', SERWERY.map((s) => ({ wartosc: s, tekst: s })))) +
        pole('f-haslo', tt.hasloSudo, haslo('f-haslo')) +
        pole('f-alias', tt.aliasSsh, tekstowe('f-alias', ' spellcheck="false"'))
      );
    }
    return pole('f-nazwa', tt.nazwaSesji, tekstowe('f-nazwa')) + pole('f-haslo', tt.hasloOdblokowujace, haslo('f-haslo'));
  }

  /** @returns {import('./walidacja.js').Reguly} */
  function reguly() {
    const nazwa = [sprawdzWymagane, sprawdzDlugosc(2, 80)];
    const hasloR = [sprawdzWymagane, sprawdzDlugosc(1, 256)];
    switch (rodzaj) {
      case 'mail_app_password':
        return { 'f-nazwa': nazwa, 'f-haslo': hasloR, 'f-uzytkownik': [sprawdzNazweKonta] };
      case 'computer_tunnel':
        return {
          'f-nazwa': nazwa,
          'f-host': [sprawdzWymagane, sprawdzHost],
          'f-port': [sprawdzPort],
          'f-uzytkownik': [sprawdzWymagane, sprawdzNazweKonta],
          'f-klucz': [sprawdzWymagane, sprawdzKluczPrywatny],
          'f-haslo': hasloR,
        };
      case 'server_sudo':
        return { 'f-haslo': hasloR, 'f-alias': [sprawdzAlias] };
      case 'session_password':
        return { 'f-nazwa': nazwa, 'f-haslo': hasloR };
      default:
        return {};
    }
  }

  const formularz = () => /** @type {HTMLFormElement | null} */ (miejsceFormularza.querySelector('form'));
  /** @param {string} id */
  const wartosc = (id) => /** @type {HTMLInputElement | null} */ (formularz()?.querySelector(`#${id}`))?.value ?? '';
  const slotBledu = () => /** @type {HTMLElement} */ (miejsceFormularza.querySelector('.axo-dostepy__bledy'));
  const slotPotwierdzenia = () => /** @type {HTMLElement} */ (miejsceFormularza.querySelector('.axo-dostepy__potwierdzenie'));

  function rysujFormularz() {
    walidacja?.odlacz();
    const r = /** @type {RodzajDostepu} */ (rodzaj);
    const tt = t();
    miejsceFormularza.innerHTML =
      `<form class="axo-karta axo-dostepy__form" aria-label="${zabezpiecz(tt.formularzAria)}" novalidate autocomplete="off">` +
      `<p class="axo-nadtytul">${zabezpiecz(tt.formularzTytul)}</p>` +
      `<div class="axo-segmenty" role="group" aria-label="${zabezpiecz(tt.rodzajAria)}">` +
      RODZAJE_DOSTEPOW.map(
        (k) =>
          `<button type="button" data-akcja="rodzaj" data-rodzaj="${k.rodzaj}" aria-pressed="${k.rodzaj === r}">` +
          `${zabezpiecz(tt.rodzaje[k.rodzaj].nazwa)}</button>`,
      ).join('') +
      `</div><div class="axo-dostepy__pola">${polaRodzaju(r)}</div>` +
      '<div class="axo-dostepy__bledy" role="alert"></div><div class="axo-dostepy__potwierdzenie"></div>' +
      '<div class="axo-ustawienia__przyciski">' +
      `<button type="submit" class="axo-przycisk axo-przycisk--glowny axo-przycisk--maly">${zabezpiecz(teksty.ogolne.zapisz)}</button>` +
      `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="anuluj">${zabezpiecz(teksty.ogolne.anuluj)}</button>` +
      '</div></form>';
    const f = /** @type {HTMLFormElement} */ (formularz());
    walidacja = walidacjaFormularza(f, reguly, slotBledu());
    ekran.nasluchuj(f, 'submit', (/** @type {Event} */ e) => {
      e.preventDefault();
      zatwierdz();
    });
    ekran.nasluchuj(f, 'change', (/** @type {Event} */ e) => {
      const cel = /** @type {HTMLInputElement} */ (e.target);
      if (cel.id === 'f-skrzynka') {
        const inna = cel.value === '';
        const kontener = /** @type {HTMLElement} */ (f.querySelector('#f-nazwa')?.closest('.axo-pole'));
        kontener.hidden = !inna;
      } else if (cel.id === 'f-plik') {
        void wczytajPlik(cel);
      }
    });
  }

  /** @param {HTMLInputElement} wejscie */
  async function wczytajPlik(wejscie) {
    const plik = wejscie.files?.[0];
    if (!plik) return;
    if (plik.size >= NAJWIEKSZY_PLIK_KLUCZA) return;
    const tekst = await ekran.pobierz('plik', () => plik.text());
    const pole = /** @type {HTMLTextAreaElement | null} */ (formularz()?.querySelector('#f-klucz'));
    if (!pole) return;
    pole.value = tekst;
    pole.dispatchEvent(new (doc.defaultView ?? globalThis).Event('input', { bubbles: true }));
    wejscie.value = '';
  }

  /** @param {RodzajDostepu} r */
  function otworz(r) {
    rodzaj = r;
    rysujFormularz();
    /** @type {HTMLElement | null} */ (miejsceFormularza.querySelector('.axo-dostepy__pola input, .axo-dostepy__pola select'))?.focus();
  }

  function zamknij() {
    const f = formularz();
    if (f) for (const el of f.querySelectorAll('input, textarea')) /** @type {HTMLInputElement} */ (el).value = '';
    walidacja?.odlacz();
    walidacja = null;
    rodzaj = null;
    miejsceFormularza.textContent = '';
  }

  /**
   * The credential as it will be sent, or the message naming what is missing.
   * @returns {{ brak: string | null, kind: RodzajDostepu, name: string, secret: Record<string, unknown> }}
   */
  function zbierz() {
    const r = /** @type {RodzajDostepu} */ (rodzaj);
    const p = t().pola;
    /** @type {string[]} */
    const braki = [];
    const pusty = (/** @type {string} */ w) => w.trim() === '';
    let name = wartosc('f-nazwa');
    if (r === 'mail_app_password' && wartosc('f-skrzynka') !== '') name = wartosc('f-skrzynka');
    name = name.trim();
    if (name === '') braki.push(p.nazwa);
    const password = wartosc('f-haslo');
    /** @type {Record<string, unknown>} */
    let secret;
    if (r === 'computer_tunnel') {
      const host = wartosc('f-host').trim();
      const user = wartosc('f-uzytkownik').trim();
      const portTekst = wartosc('f-port').trim();
      const port = portTekst === '' ? PORT_DOMYSLNY : /^[0-9]+$/.test(portTekst) ? Number(portTekst) : NaN;
      if (host === '') braki.push(p.adres);
      if (user === '') braki.push(p.uzytkownik);
      if (!Number.isInteger(port) || port < 1 || port > 65535) braki.push(p.port);
      secret = { host, user, port };
      if (logowanie === 'klucz') {
        const klucz = wartosc('f-klucz');
        if (pusty(klucz)) braki.push(p.klucz);
        secret.privateKey = klucz;
      } else {
        if (password === '') braki.push(p.haslo);
        secret.password = password;
      }
    } else {
      if (password === '') braki.push(p.haslo);
      secret = { password };
      if (r === 'mail_app_password') {
        const user = wartosc('f-uzytkownik').trim();
        if (user !== '') secret.user = user;
      } else if (r === 'server_sudo') {
        secret.server = name;
        const alias = wartosc('f-alias').trim();
        if (alias !== '') secret.sshTarget = alias;
      }
    }
    if (braki.length > 0) {
      const brak = wstaw(braki.length === 1 ? t().uzupelnijPole : t().uzupelnijPola, { pola: braki.join(', ') });
      return { brak, kind: r, name, secret };
    }
    return { brak: null, kind: r, name, secret };
  }

  /** @param {string} tytul @param {string} [opis] @param {string} [szczegolyTekst] */
  function pokazBlad(tytul, opis = '', szczegolyTekst = '') {
    slotBledu().innerHTML = blokBledu(tytul, opis, null, szczegoly(szczegolyTekst));
  }

  function zatwierdz() {
    if (!walidacja || !walidacja.sprawdzWszystko()) return;
    const dane = zbierz();
    if (dane.brak !== null) {
      pokazBlad(dane.brak);
      return;
    }
    slotBledu().textContent = '';
    const tt = t();
    slotPotwierdzenia().innerHTML =
      '<div class="axo-dostepy__dialog" role="alertdialog" aria-labelledby="potwierdz-tytul" aria-describedby="potwierdz-opis">' +
      `<p class="axo-komunikat__tytul" id="potwierdz-tytul">${zabezpiecz(tt.potwierdzTytul)}</p>` +
      `<p class="axo-komunikat__opis" id="potwierdz-opis">${zabezpiecz(tt.potwierdzOpis)}</p>${szczegoly(tt.potwierdzSzczegoly)}` +
      '<div class="axo-ustawienia__przyciski">' +
      `<button type="button" class="axo-przycisk axo-przycisk--glowny axo-przycisk--maly" data-akcja="potwierdz">${zabezpiecz(tt.potwierdzPrzycisk)}</button>` +
      `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="potwierdz-nie">${zabezpiecz(teksty.ogolne.anuluj)}</button>` +
      '</div></div>';
    /** @type {HTMLElement | null} */ (slotPotwierdzenia().querySelector('[data-akcja="potwierdz"]'))?.focus();
  }

  /** @param {boolean} trwa */
  function stanZapisu(trwa) {
    for (const el of miejsceFormularza.querySelectorAll('[type="submit"], [data-akcja="potwierdz"]')) {
      if (trwa) el.setAttribute('aria-busy', 'true');
      else el.removeAttribute('aria-busy');
      el.setAttribute('aria-disabled', String(trwa));
    }
  }

  async function zapisz() {
    if (zapisywanie) return;
    const dane = zbierz();
    if (dane.brak !== null) {
      pokazBlad(dane.brak);
      return;
    }
    const tozsamosc = sterownik.klient.tozsamoscDoPotwierdzen?.();
    if (!tozsamosc?.deviceId) {
      pokazBlad(t().brakParowania);
      return;
    }
    zapisywanie = true;
    stanZapisu(true);
    try {
      const { kind, name, secret } = dane;
      const odp = await ekran.pobierz('zapis', async (signal) => {
        const confirmation = await podpisPotwierdzenia(tozsamosc.deviceId, AKCJA_POTWIERDZENIA, { kind, name, secret }, METODA_POTWIERDZENIA);
        return sterownik.klient.dodajDostep({ kind, name, secret, confirmation }, { signal });
      });
      zamknij();
      sterownik.toast(t().zapisano);
      // Not awaited: the core's "access.changed" may start a newer load, which replaces this one.
      void wczytaj();
      const nazwa = String(odp?.name ?? name);
      const tt = t();
      poZapisie.innerHTML =
        `<div class="axo-komunikat axo-dostepy__po" role="status">${ikona('ok')}<div class="axo-komunikat__tresc">` +
        `<p class="axo-komunikat__tytul">${zabezpiecz(tt.poZapisieTytul)}</p>` +
        `<p class="axo-komunikat__opis">${zabezpiecz(wstaw(tt.poZapisieOpis, { nazwa }))}</p>` +
        '<div class="axo-ustawienia__przyciski">' +
        `<button type="button" class="axo-przycisk axo-przycisk--glowny axo-przycisk--maly" data-akcja="sprawdz" data-id="${zabezpiecz(odp?.id)}">${zabezpiecz(tt.sprawdzTeraz)}</button>` +
        `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="pozniej">${zabezpiecz(teksty.ogolne.pozniej)}</button>` +
        '</div></div></div>';
    } catch (blad) {
      stanZapisu(false);
      if (formularz()) {
        if (/** @type {any} */ (blad)?.kod === 'E_CONFLICT') {
          pokazBlad(t().konflikt.tytul, t().konflikt.opis, /** @type {any} */ (blad).szczegoly);
        } else {
          const k = komunikatBledu(blad, t().bladZapisu);
          pokazBlad(k.tytul, k.opis, k.szczegoly);
        }
      }
    } finally {
      zapisywanie = false;
    }
  }

  ekran.akcje(slot, {
    ponow: () => void wczytaj(),
    dodaj: () => {
      poZapisie.textContent = '';
      otworz(rodzaj ?? 'mail_app_password');
    },
    rodzaj: (el) => otworz(/** @type {RodzajDostepu} */ (el.dataset.rodzaj)),
    logowanie: (el) => {
      logowanie = el.dataset.logowanie === 'haslo' ? 'haslo' : 'klucz';
      const f = formularz();
      if (!f) return;
      for (const b of f.querySelectorAll('[data-akcja="logowanie"]')) {
        b.setAttribute('aria-pressed', String(/** @type {HTMLElement} */ (b).dataset.logowanie === logowanie));
      }
      /** @type {HTMLElement} */ (f.querySelector('.axo-dostepy__blok-klucza')).hidden = logowanie !== 'klucz';
      /** @type {HTMLElement} */ (f.querySelector('.axo-dostepy__blok-hasla')).hidden = logowanie !== 'haslo';
    },
    anuluj: () => zamknij(),
    potwierdz: () => void zapisz(),
    'potwierdz-nie': () => {
      slotPotwierdzenia().textContent = '';
    },
    sprawdz: (el) => {
      if (el.dataset.id) void sprawdz(el.dataset.id);
    },
    pozniej: () => {
      poZapisie.textContent = '';
    },
    odwolaj: (el) => {
      pytanie = el.dataset.id ?? null;
      rysujListe();
      /** @type {HTMLElement | null} */ (region.querySelector('[data-akcja="odwolaj-nie"]'))?.focus();
    },
    'odwolaj-nie': () => {
      pytanie = null;
      rysujListe();
    },
    'odwolaj-tak': (el) => {
      if (el.dataset.id) void odwolaj(el.dataset.id);
    },
  });
  sterownik.nasluchuj((z) => {
    if (z?.type === 'access.changed') void wczytaj();
  }, ekran.sygnal);
  ekran.przyOdmontowaniu(() => {
    walidacja?.odlacz();
    walidacja = null;
  });
  void wczytaj();
}

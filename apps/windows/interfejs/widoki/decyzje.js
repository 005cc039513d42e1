// @ts-check
// Decisions and agents: the decisions background agents wait for (pending and settled tabs)
// and the agents' jobs. A decision is settled in the agent session it came from: the screen
// asks the core for the command to type there and offers it for copying.

import { teksty, wstaw } from './teksty.js';
import { zabezpiecz, ikona, plakietka, pustyStan, szkielet, blokBleduZ } from './znaczniki.js';
import { dataICzas, kwotaUsd } from './formaty.js';
import { animujListe } from './animacje.js';
import { tytulBledu } from '../rdzen/klient.js';
import { zaznaczZakladke, klawiaturaZakladek } from './zakladki.js';

const ZDARZENIA = new Set(['decisions.pending', 'agents.state']);
/** @typedef {'oczekujace' | 'rozstrzygniete' | 'agenci'} Zakladka */
/** @type {readonly Zakladka[]} */
const ZAKLADKI = Object.freeze(['oczekujace', 'rozstrzygniete', 'agenci']);

/** @type {Record<string, string>} */
const WARIANTY_ZLECEN = { running: 'axo', awaiting_decision: 'decyzja', completed: 'ok', failed: 'blad' };

/**
 * Badge text and variant of a job state; a state outside the table shows itself, neutral.
 * @param {unknown} stan
 * @returns {[string, string]}
 */
export function plakietkaZlecenia(stan) {
  const s = String(stan ?? '');
  const teksty_ = teksty.decyzje.stanyZlecen;
  if (!Object.hasOwn(teksty_, s)) return [s, ''];
  return [teksty_[s], WARIANTY_ZLECEN[s] ?? ''];
}

/**
 * The meta line of a decision: account, place and point where known, then the first-seen time.
 * @param {any} d
 */
export function metaDecyzji(d) {
  const czesci = [d?.account, d?.place].filter((x) => x !== null && x !== undefined && x !== '').map(String);
  if (d?.pointNr !== null && d?.pointNr !== undefined && d?.pointNr !== '') czesci.push(wstaw(teksty.decyzje.punkt, { n: d.pointNr }));
  const przod = czesci.join(' · ');
  return (przod ? `${przod} · ` : '') + dataICzas(d?.firstSeenAt);
}

/**
 * Writes `tekst` to the system clipboard.
 * @param {Window} okno
 * @param {string} tekst
 */
async function doSchowka(okno, tekst) {
  const schowek = okno.navigator?.clipboard;
  if (!schowek || typeof schowek.writeText !== 'function') throw new Error('brak schowka');
  await schowek.writeText(tekst);
}

/** @param {import('./ekran.js').Ekran} ekran */
export function montujDecyzje(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.decyzje;
  const doc = slot.ownerDocument;
  /** @type {Zakladka} */
  let zakladka = 'oczekujace';
  /** @type {any[]} */
  let decyzje = [];
  /** @type {any[]} */
  let zlecenia = [];
  /** @type {Map<string, { instruction: string, place?: string }>} */
  const polecenia = new Map();

  slot.innerHTML =
    '<section class="axo-ekran axo-decyzje">' +
    `<header class="axo-ekran__naglowek"><h2 class="axo-ekran__tytul">${zabezpiecz(t.tytul)}</h2>` +
    '<div class="axo-ekran__akcje">' +
    `<button type="button" class="axo-przycisk axo-przycisk--cichy axo-przycisk--maly" data-akcja="odswiez"` +
    ` aria-label="${zabezpiecz(t.odswiezAria)}" title="${zabezpiecz(t.odswiezAria)}">${zabezpiecz(teksty.ogolne.odswiez)}</button>` +
    '</div></header>' +
    `<div class="axo-zakladki" role="tablist" aria-label="${zabezpiecz(t.zakladkiAria)}">` +
    ZAKLADKI.map(
      (z) =>
        `<button type="button" role="tab" id="zakladka-${z}" data-akcja="zakladka" data-zakladka="${z}"` +
        ` aria-controls="panel-decyzji" aria-selected="${z === zakladka}" tabindex="${z === zakladka ? 0 : -1}">${zabezpiecz(t[z])}</button>`,
    ).join('') +
    '</div>' +
    `<div class="axo-decyzje__panel" id="panel-decyzji" role="tabpanel" aria-labelledby="zakladka-${zakladka}" aria-live="polite"></div>` +
    '</section>';
  const lista = /** @type {HTMLElement} */ (slot.querySelector('[role="tablist"]'));
  const panel = /** @type {HTMLElement} */ (slot.querySelector('[role="tabpanel"]'));

  /** @param {any} d */
  function kartaDecyzji(d) {
    const id = String(d?.id ?? '');
    const nieodwracalna = d?.irreversible === true;
    const stan = d?.state === 'pending' ? plakietka('decyzja', t.oczekuje, true) : d?.state === 'withdrawn' ? plakietka('', t.wycofana, true) : plakietka('ok', t.rozstrzygnieta, true);
    const polecenie = polecenia.get(id);
    let blok = '';
    if (polecenie) {
      const miejsce = polecenie.place ? String(polecenie.place) : '';
      const opis = miejsce ? wstaw(t.wSesjiOpis, { miejsce }) : t.wSesjiOpisBezMiejsca;
      blok =
        `<div class="axo-komunikat axo-decyzja__wsesji" role="status">${ikona('info')}<div class="axo-komunikat__tresc">` +
        `<p class="axo-komunikat__tytul">${zabezpiecz(t.wSesjiTytul)}</p><p class="axo-komunikat__opis">${zabezpiecz(opis)}</p>` +
        `<pre class="axo-mono axo-decyzja__polecenie"><code id="polecenie-${zabezpiecz(id)}">${zabezpiecz(polecenie.instruction)}</code></pre>` +
        `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="kopiuj" data-id="${zabezpiecz(id)}">` +
        `${ikona('kopiuj', true)}<span>${zabezpiecz(t.kopiuj)}</span></button></div></div>`;
    }
    return (
      `<article class="axo-karta axo-decyzja${nieodwracalna ? ' axo-decyzja--nieodwracalna' : ''}" data-id="${zabezpiecz(id)}">` +
      '<div class="axo-decyzja__gora"><div class="axo-decyzja__tytuly">' +
      `<p class="axo-nadtytul axo-decyzja__nadtytul${nieodwracalna ? ' axo-decyzja__nadtytul--blad' : ''}">${zabezpiecz(nieodwracalna ? t.krytyczna : t.decyzja)}</p>` +
      `<h3 class="axo-decyzja__tytul">${zabezpiecz(d?.title)}</h3></div>${stan}</div>` +
      `<p class="axo-decyzja__opis">${zabezpiecz(d?.summary)}</p>` +
      `<p class="axo-decyzja__meta">${zabezpiecz(metaDecyzji(d))}</p>` +
      (nieodwracalna ? `<p class="axo-decyzja__ostrzezenie">${ikona('klodka', true)}<span>${zabezpiecz(t.nieodwracalnaOpis)}</span></p>` : '') +
      (d?.state === 'pending'
        ? `<button type="button" class="axo-przycisk axo-przycisk--decyzja axo-przycisk--maly axo-decyzja__jak" data-akcja="jak" data-id="${zabezpiecz(id)}">` +
          `${ikona('decyzja', true)}<span>${zabezpiecz(t.jakRozstrzygnac)}</span></button>`
        : '') +
      blok +
      '</article>'
    );
  }

  /** @param {any} z */
  function kartaZlecenia(z) {
    const [tekst, wariant] = plakietkaZlecenia(z?.state);
    const kafel = z?.state === 'running' ? ' axo-kafel--axo' : z?.state === 'awaiting_decision' ? ' axo-kafel--decyzja' : '';
    const koszt =
      typeof z?.costUsd === 'number'
        ? `<p class="axo-zlecenie__koszt axo-cyfry">${zabezpiecz(wstaw(t.koszt, { kwota: kwotaUsd(z.costUsd) }))}</p>`
        : '';
    return (
      `<article class="axo-karta axo-zlecenie${z?.state === 'running' ? ' axo-zlecenie--pracuje' : ''}">` +
      `<span class="axo-kafel${kafel}">${ikona('agent')}</span>` +
      '<div class="axo-zlecenie__opis">' +
      `<p class="axo-zlecenie__tytul axo-ucinaj">${zabezpiecz(z?.title ? z.title : z?.id)}</p>` +
      `<p class="axo-zlecenie__rola axo-ucinaj">${zabezpiecz(z?.role ? z.role : '–')}</p>${koszt}</div>` +
      `${plakietka(wariant, tekst)}</article>`
    );
  }

  function rysuj() {
    panel.setAttribute('aria-labelledby', `zakladka-${zakladka}`);
    if (zakladka === 'agenci') {
      panel.innerHTML = zlecenia.length
        ? `<div class="axo-decyzje__lista">${zlecenia.map(kartaZlecenia).join('')}</div>`
        : pustyStan('agent', t.pustyAgenci.tytul, t.pustyAgenci.opis);
      return;
    }
    const wybrane = decyzje.filter((d) => (zakladka === 'oczekujace') === (d?.state === 'pending'));
    const pusty = zakladka === 'oczekujace' ? t.pustyOczekujace : t.pustyRozstrzygniete;
    panel.innerHTML = wybrane.length
      ? `<div class="axo-decyzje__lista">${wybrane.map(kartaDecyzji).join('')}</div>`
      : pustyStan('decyzja', pusty.tytul, pusty.opis);
  }

  /** @param {boolean} wymus the user asked: the core re-reads its decisions first */
  async function wczytaj(wymus) {
    panel.setAttribute('aria-busy', 'true');
    panel.innerHTML = szkielet();
    try {
      const [d, z] = await ekran.pobierz('wczytanie', (signal) =>
        Promise.all([
          wymus ? sterownik.klient.odswiezDecyzje({ signal }) : sterownik.klient.decyzje(null, { signal }),
          sterownik.klient.zlecenia({ signal }),
        ]),
      );
      decyzje = Array.isArray(d?.items) ? d.items : [];
      zlecenia = Array.isArray(z?.items) ? z.items : [];
      rysuj();
      animujListe(panel.querySelector('.axo-decyzje__lista'));
    } catch (blad) {
      panel.innerHTML = blokBleduZ(blad, t.blad, 'odswiez');
    } finally {
      panel.removeAttribute('aria-busy');
    }
  }

  /** @param {string} id */
  async function jakRozstrzygnac(id) {
    try {
      const odp = await ekran.pobierz(`polecenie-${id}`, (signal) => sterownik.klient.pokazWSesji(id, { signal }));
      polecenia.set(id, { instruction: String(odp?.instruction ?? ''), place: odp?.place ? String(odp.place) : undefined });
    } catch (blad) {
      sterownik.toast(tytulBledu(blad, t.poleceniaBlad), 'blad');
      return;
    }
    rysuj();
    // The block that appeared is announced by its status role; its copy button takes the focus.
    const przycisk = /** @type {HTMLElement | null} */ (
      [...panel.querySelectorAll('[data-akcja="kopiuj"]')].find((b) => /** @type {HTMLElement} */ (b).dataset.id === id) ?? null
    );
    przycisk?.focus();
  }

  /** @param {string} id */
  async function kopiuj(id) {
    const tekst = doc.getElementById(`polecenie-${id}`)?.textContent ?? '';
    try {
      await doSchowka(/** @type {Window} */ (doc.defaultView), tekst);
    } catch {
      if (ekran.zamontowany) sterownik.toast(t.kopiowanieBlad, 'blad');
      return;
    }
    if (ekran.zamontowany) sterownik.toast(t.skopiowano);
  }

  /** @param {HTMLElement} el */
  function wybierzZakladke(el) {
    zakladka = /** @type {Zakladka} */ (el.dataset.zakladka);
    zaznaczZakladke(lista, el);
    // Before the first answer (or after a failed one) the panel keeps its skeleton or error.
    if (panel.getAttribute('aria-busy') !== 'true') rysuj();
  }

  ekran.akcje(slot, {
    odswiez: () => void wczytaj(true),
    zakladka: (el) => wybierzZakladke(el),
    jak: (el) => void jakRozstrzygnac(el.dataset.id ?? ''),
    kopiuj: (el) => void kopiuj(el.dataset.id ?? ''),
  });
  klawiaturaZakladek(ekran, lista, wybierzZakladke);
  sterownik.nasluchuj((/** @type {any} */ z) => {
    if (z && ZDARZENIA.has(z.type)) void wczytaj(false);
  }, ekran.sygnal);

  void wczytaj(false);
}

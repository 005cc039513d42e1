// @ts-check
// The Now panel beside the conversation: working agents, the server connection
// and the first pending decision. The panel element itself is reused between
// mounts, so everything is drawn into (and listened on) an inner wrapper.

import { teksty, wstaw } from './teksty.js';
import { zabezpiecz, ikona, plakietka, odswiezZnaczniki } from './znaczniki.js';
import { animujPojawienie } from './animacje.js';

const NAJWIECEJ_AGENTOW = 4;
const ZDARZENIA_ZLECEN = new Set(['agents.state', 'decisions.pending']);

/** @param {import('./ekran.js').Ekran} ekran the slot is the panel element */
export function montujTeraz(ekran) {
  const { sterownik, slot: panel } = ekran;
  const doc = panel.ownerDocument;
  const t = teksty.teraz;
  /** @type {any[]} */
  let zlecenia = [];
  let kartaByla = false;

  const korzen = doc.createElement('div');
  korzen.className = 'axo-teraz';
  panel.appendChild(korzen);

  ekran.akcje(korzen, { 'otworz-decyzje': () => sterownik.idz('decyzje', '') });

  function wierszAgenta(/** @type {any} */ z) {
    const pracuje = z.state === 'running';
    const nazwa = z.title ? String(z.title) : String(z.id ?? '');
    const plak = z.state === 'awaiting_decision' ? plakietka('decyzja', t.czeka) : plakietka('axo', t.pracuje);
    return (
      '<li class="axo-teraz__agent">' +
      `<span class="axo-kafel${pracuje ? ' axo-kafel--axo' : ''}">${ikona('agent', true)}</span>` +
      '<span class="axo-teraz__opis">' +
      `<span class="axo-teraz__nazwa axo-ucinaj">${zabezpiecz(nazwa)}</span>` +
      `<span class="axo-teraz__rola axo-ucinaj">${zabezpiecz(z.role ?? '')}</span></span>${plak}</li>`
    );
  }

  function wierszSerwera(/** @type {string} */ ikonaNazwa, /** @type {string} */ etykieta, /** @type {string} */ wartosc) {
    return (
      `<li class="axo-teraz__wiersz">${ikona(ikonaNazwa, true)}` +
      `<span class="axo-teraz__etykieta">${zabezpiecz(etykieta)}</span>` +
      `<span class="axo-teraz__wartosc axo-cyfry">${wartosc}</span></li>`
    );
  }

  function rysuj() {
    const pracujace = zlecenia
      .filter((z) => z && (z.state === 'running' || z.state === 'awaiting_decision'))
      .slice(0, NAJWIECEJ_AGENTOW);
    const agenci = pracujace.length
      ? `<ul class="axo-teraz__lista">${pracujace.map(wierszAgenta).join('')}</ul>`
      : `<p class="axo-teraz__pusto">${zabezpiecz(t.brakAgentow)}</p>`;

    const pol = sterownik.polaczenie;
    const odznaka =
      pol === 'ok' ? plakietka('ok', t.aktywne) : pol === 'laczenie' ? plakietka('akcent', t.laczenie) : plakietka('blad', t.rozlaczono);
    const brak = teksty.ogolne.brakDanych;
    const migawka = sterownik.migawka;
    const rozmowy = migawka && migawka.conversations !== undefined && migawka.conversations !== null ? migawka.conversations : brak;
    const serwer =
      '<ul class="axo-teraz__lista">' +
      wierszSerwera('serwer', t.polaczenie, odznaka) +
      wierszSerwera('info', t.wersja, zabezpiecz(sterownik.wersjaRdzenia || brak)) +
      wierszSerwera('rozmowa', t.rozmowy, zabezpiecz(rozmowy)) +
      '</ul>';

    const oczekujace = migawka ? Number(migawka.pendingDecisions) || 0 : 0;
    let karta = '';
    if (migawka && oczekujace > 0) {
      const pierwsza = sterownik.pierwszaDecyzja;
      const tytul = pierwsza && pierwsza.title ? String(pierwsza.title) : wstaw(t.oczekujace, { n: oczekujace });
      karta =
        '<div class="axo-karta axo-teraz__decyzja">' +
        `<p class="axo-nadtytul axo-teraz__nadtytul">${zabezpiecz(t.decyzja)}</p>` +
        `<p class="axo-teraz__tytul-decyzji">${zabezpiecz(tytul)}</p>` +
        `<button type="button" class="axo-przycisk axo-przycisk--decyzja axo-przycisk--maly" data-akcja="otworz-decyzje">` +
        `${zabezpiecz(t.otworz)}</button></div>`;
    }

    odswiezZnaczniki(
      korzen,
      `<h3 class="axo-teraz__naglowek">${ikona('axo', true)}<span>${zabezpiecz(t.tytul)}</span></h3>` +
      `<section class="axo-teraz__sekcja"><h4 class="axo-nadtytul axo-teraz__podnaglowek">${zabezpiecz(t.agenci)}</h4>${agenci}</section>` +
      `<section class="axo-teraz__sekcja"><h4 class="axo-nadtytul axo-teraz__podnaglowek">${zabezpiecz(t.serwer)}</h4>${serwer}</section>` +
        karta,
    );
    if (karta && !kartaByla) {
      animujPojawienie(/** @type {HTMLElement} */ (korzen.querySelector('.axo-teraz__decyzja')));
    }
    kartaByla = karta !== '';
  }

  async function wczytajZlecenia() {
    let lista;
    try {
      const odp = await ekran.pobierz('zlecenia', (signal) => sterownik.klient.zlecenia({ signal }));
      lista = Array.isArray(odp?.items) ? odp.items : [];
    } catch {
      lista = [];
    }
    zlecenia = lista;
    rysuj();
  }

  sterownik.nasluchuj((z) => {
    if (z && ZDARZENIA_ZLECEN.has(z.type)) void wczytajZlecenia();
  }, ekran.sygnal);
  sterownik.naZmianie(() => rysuj(), ekran.sygnal);

  rysuj();
  void wczytajZlecenia();
}

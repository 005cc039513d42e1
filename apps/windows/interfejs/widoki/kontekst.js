// @ts-check
// The context screen: a live dashboard of what is going on (one sentence, six
// counters, the next 24 hours, working agents, urgent mail). It reloads every
// 30 s and on the events that change those figures, and keeps the last known
// state on show when a reload fails.

import { teksty, wstaw } from './teksty.js';
import { zabezpiecz, ikona, plakietka, szkielet, blokBledu } from './znaczniki.js';
import { godzina, kwotaUsd } from './formaty.js';
import { komunikatBledu } from '../rdzen/klient.js';

export const ODSWIEZANIE_KONTEKSTU_MS = 30_000;
const ZDARZENIA = new Set(['decisions.pending', 'queue.changed', 'notify.created', 'agents.state']);

/** @param {unknown} w */
const lista = (w) => (Array.isArray(w) ? w : []);
/** @param {unknown} w */
const liczba = (w) => (typeof w === 'number' && Number.isFinite(w) ? w : Number(w) || 0);

/**
 * Label of an event relative to now: whole minutes to its start, rounded.
 * @param {unknown} start
 * @param {number} terazMs
 * @returns {string}
 */
export function etykietaWzgledna(start, terazMs) {
  const t = teksty.kontekst;
  const czas = Date.parse(String(start ?? ''));
  if (!Number.isFinite(czas)) return '';
  const m = Math.round((czas - terazMs) / 60_000);
  if (m <= 0) return t.trwa;
  if (m < 60) return wstaw(t.zaMinut, { n: m });
  if (m < 1440) return wstaw(t.zaGodzin, { n: Math.round(m / 60) });
  return t.jutro;
}

/**
 * The one-sentence summary.
 * @param {any} kontekst
 * @param {number} agenci working agents
 * @param {string} wersja
 */
export function zdanieKontekstu(kontekst, agenci, wersja) {
  const t = teksty.kontekst;
  const czesci = [wersja ? wstaw(t.serwerDzialaWersja, { wersja }) : t.serwerDziala];
  czesci.push(agenci === 0 ? t.agentow0 : agenci === 1 ? t.agentow1 : wstaw(t.agentowN, { n: agenci }));
  const decyzje = liczba(kontekst?.openDecisions);
  const zatwierdzenia = liczba(kontekst?.pendingApprovals);
  const pilne = lista(kontekst?.unread?.urgentMail).length;
  if (decyzje > 0) czesci.push(wstaw(t.decyzjeDoPodjecia, { n: decyzje }));
  if (zatwierdzenia > 0) czesci.push(wstaw(t.zadaniaDoZatwierdzenia, { n: zatwierdzenia }));
  if (pilne > 0) czesci.push(wstaw(t.pilneWiadomosci, { n: pilne }));
  return czesci.join(' ');
}

/** @param {import('./ekran.js').Ekran} ekran */
export function montujKontekst(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.kontekst;
  /** @type {{ kontekst: any, koszt: any, zlecenia: any[] } | null} */
  let stan = null;
  /** @type {string} */
  let bladTytul = '';

  slot.innerHTML =
    '<section class="axo-kontekst">' +
    `<header class="axo-ekran__naglowek"><h2 class="axo-ekran__tytul">${zabezpiecz(t.tytul)}</h2>` +
    '<span class="axo-kontekst__stan"></span></header>' +
    '<div class="axo-kontekst__blad"></div>' +
    '<div class="axo-kontekst__tresc" aria-live="polite"></div></section>';
  const odznaka = /** @type {HTMLElement} */ (slot.querySelector('.axo-kontekst__stan'));
  const miejsceBledu = /** @type {HTMLElement} */ (slot.querySelector('.axo-kontekst__blad'));
  const tresc = /** @type {HTMLElement} */ (slot.querySelector('.axo-kontekst__tresc'));

  function rysujOdznake() {
    odznaka.innerHTML = sterownik.polaczenie === 'ok' ? plakietka('axo', t.naZywo) : plakietka('blad', t.rozlaczono);
  }

  function pracujacy() {
    const m = sterownik.migawka;
    if (m && m.activeAgents !== undefined && m.activeAgents !== null) return liczba(m.activeAgents);
    return (stan?.zlecenia ?? []).filter((z) => z && z.state === 'running').length;
  }

  /**
   * @param {string} wariant badge variant ('' for neutral)
   * @param {string} znak badge text
   * @param {string} wartosc
   * @param {string} opis
   */
  function kafel(wariant, znak, wartosc, opis) {
    return (
      '<li class="axo-karta axo-kontekst__kafel">' +
      plakietka(wariant, znak) +
      `<span class="axo-kontekst__wartosc axo-cyfry">${zabezpiecz(wartosc)}</span>` +
      `<span class="axo-kontekst__opis-kafla">${zabezpiecz(opis)}</span></li>`
    );
  }

  function wydarzenie(/** @type {any} */ w, /** @type {number} */ teraz) {
    const kiedy = w?.allDay === true ? t.calyDzien : godzina(w?.start);
    return (
      `<li class="axo-kontekst__wydarzenie">${ikona('kalendarz', true)}` +
      `<strong class="axo-kontekst__kiedy axo-cyfry">${zabezpiecz(kiedy)}</strong>` +
      `<span class="axo-kontekst__temat axo-ucinaj">${zabezpiecz(w?.summary ?? '')}</span>` +
      `<span class="axo-kontekst__za">${zabezpiecz(etykietaWzgledna(w?.start, teraz))}</span></li>`
    );
  }

  function agent(/** @type {any} */ z) {
    const koszt = typeof z.costUsd === 'number' ? `<span class="axo-kontekst__koszt axo-cyfry">${zabezpiecz(kwotaUsd(z.costUsd))}</span>` : '';
    return (
      '<li class="axo-kontekst__wiersz">' +
      `<span class="axo-kafel axo-kafel--axo">${ikona('agent', true)}</span>` +
      '<span class="axo-kontekst__dwa">' +
      `<span class="axo-kontekst__nazwa axo-ucinaj">${zabezpiecz(z.title || z.id || '')}</span>` +
      `<span class="axo-kontekst__rola axo-ucinaj">${zabezpiecz(z.role ?? '')}</span></span>${koszt}</li>`
    );
  }

  function pilna(/** @type {any} */ p) {
    return (
      `<li class="axo-kontekst__wiersz">${ikona('wiadomosc', true)}` +
      `<span class="axo-kontekst__nadawca axo-ucinaj">${zabezpiecz(p?.from || t.nieznanyNadawca)}</span>` +
      `${plakietka('uwaga', t.pilna)}</li>`
    );
  }

  function rysuj() {
    rysujOdznake();
    if (bladTytul) {
      miejsceBledu.innerHTML =
        `<div class="axo-komunikat axo-komunikat--blad axo-kontekst__alert" role="alert">${ikona('chmura-wyl')}` +
        `<div class="axo-komunikat__tresc"><p class="axo-komunikat__tytul">${zabezpiecz(bladTytul)}</p>` +
        `<p class="axo-komunikat__opis">${zabezpiecz(stan ? t.ostatniStan : t.blad.opis)}</p>` +
        `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="ponow">` +
        `${zabezpiecz(teksty.ogolne.sprobujPonownie)}</button></div></div>`;
    } else {
      miejsceBledu.textContent = '';
    }
    if (!stan) {
      tresc.innerHTML = bladTytul ? blokBledu(bladTytul, t.blad.opis) : szkielet();
      return;
    }
    const k = stan.kontekst ?? {};
    const agenci = pracujacy();
    const decyzje = liczba(k.openDecisions);
    const zatwierdzenia = liczba(k.pendingApprovals);
    const nieprzeczytane = k.unread && typeof k.unread === 'object' ? k.unread : {};
    const pilne = lista(nieprzeczytane.urgentMail);
    const koszt = stan.koszt;
    const kalendarz = k.calendar && typeof k.calendar === 'object' ? k.calendar : {};
    const wydarzenia = [...lista(kalendarz.now), ...lista(kalendarz.next24h)];
    const teraz = ekran.zegar.teraz();
    const pracujace = stan.zlecenia.filter((z) => z && z.state === 'running');

    const kafle = [
      decyzje > 0 ? kafel('decyzja', t.plakietkaDoPodjecia, String(decyzje), t.kafelDecyzje) : kafel('ok', t.plakietkaBrak, String(decyzje), t.kafelDecyzje),
      zatwierdzenia > 0
        ? kafel('uwaga', t.plakietkaCzeka, String(zatwierdzenia), t.kafelZatwierdzenia)
        : kafel('ok', t.plakietkaBrak, String(zatwierdzenia), t.kafelZatwierdzenia),
      agenci > 0 ? kafel('axo', t.plakietkaPracuja, String(agenci), t.kafelAgenci) : kafel('', t.plakietkaBezZadan, String(agenci), t.kafelAgenci),
      pilne.length > 0
        ? kafel('uwaga', wstaw(t.plakietkaPilne, { n: pilne.length }), String(liczba(nieprzeczytane.mail)), t.kafelPoczta)
        : kafel('', t.plakietkaPoczta, String(liczba(nieprzeczytane.mail)), t.kafelPoczta),
      kafel('', t.plakietkaTelefon, String(liczba(nieprzeczytane.phone)), t.kafelTelefon),
      kafel(
        'akcent',
        t.plakietkaDoba,
        koszt ? kwotaUsd(koszt.costUsd) : teksty.ogolne.brakDanych,
        wstaw(t.kafelKoszt, { n: koszt ? liczba(koszt.calls) : 0 }),
      ),
    ].join('');

    tresc.innerHTML =
      '<div class="axo-karta axo-kontekst__zdanie">' +
      `<h3 class="axo-kontekst__naglowek">${ikona('gwiazdka', true)}<span>${zabezpiecz(t.naglowek)}</span></h3>` +
      `<p class="axo-kontekst__tekst">${zabezpiecz(zdanieKontekstu(k, agenci, sterownik.wersjaRdzenia))}</p>` +
      '<div class="axo-kontekst__stopka">' +
      `<span>${zabezpiecz(wstaw(t.stopka, { godzina: godzina(k.generatedAt) }))}</span>` +
      `<button type="button" class="axo-przycisk axo-przycisk--cichy axo-przycisk--maly" data-akcja="odswiez">` +
      `${zabezpiecz(teksty.ogolne.odswiez)}</button></div></div>` +
      `<ul class="axo-kontekst__kafle">${kafle}</ul>` +
      `<h3 class="axo-nadtytul">${zabezpiecz(t.najblizej)}</h3>` +
      (wydarzenia.length
        ? `<ul class="axo-karta axo-lista axo-kontekst__kalendarz">${wydarzenia.map((w) => wydarzenie(w, teraz)).join('')}</ul>`
        : `<p class="axo-karta axo-kontekst__pusto">${zabezpiecz(t.brakWydarzen)}</p>`) +
      '<div class="axo-kontekst__kolumny">' +
      `<section class="axo-karta"><h3 class="axo-kontekst__naglowek">${zabezpiecz(t.agenci)}</h3>` +
      (pracujace.length
        ? `<ul class="axo-lista">${pracujace.map(agent).join('')}</ul>`
        : `<p class="axo-kontekst__pusto">${zabezpiecz(t.agentow0)}</p>`) +
      '</section>' +
      `<section class="axo-karta"><h3 class="axo-kontekst__naglowek">${zabezpiecz(t.pilne)}</h3>` +
      (pilne.length ? `<ul class="axo-lista">${pilne.map(pilna).join('')}</ul>` : `<p class="axo-kontekst__pusto">${zabezpiecz(t.brakPilnych)}</p>`) +
      '</section></div>';
  }

  async function wczytaj() {
    if (!stan) rysuj();
    const { klient } = sterownik;
    const [kontekst, koszt, zlecenia] = await ekran.pobierz('kontekst', (signal) =>
      Promise.allSettled([klient.kontekst({ signal }), klient.koszt(1, { signal }), klient.zlecenia({ signal })]),
    );
    if (kontekst.status === 'fulfilled') {
      stan = {
        kontekst: kontekst.value,
        koszt: koszt.status === 'fulfilled' ? koszt.value : null,
        zlecenia: zlecenia.status === 'fulfilled' ? lista(zlecenia.value?.items) : [],
      };
      bladTytul = '';
    } else {
      bladTytul = komunikatBledu(kontekst.reason, t.blad).tytul;
    }
    rysuj();
  }

  // A reload started while one runs replaces it: only the newest answer is drawn.
  const odswiez = () => void wczytaj();

  ekran.akcje(slot, { odswiez, ponow: odswiez });
  sterownik.nasluchuj((z) => {
    if (z && ZDARZENIA.has(z.type)) odswiez();
  }, ekran.sygnal);
  sterownik.naZmianie(rysujOdznake, ekran.sygnal);
  ekran.interwal(odswiez, ODSWIEZANIE_KONTEKSTU_MS);
  odswiez();
}

// @ts-check
// Mail: the user's messages as the core rated them, filtered by label and unread state; a
// message opens to its summary, its reply draft and the autonomy level of its category. A
// message whose content tried to command the assistant is handled as data only.

import { teksty, wstaw } from './teksty.js';
import { zabezpiecz, ikona, plakietka, pustyStan, szkielet, blokBleduZ, szczegoly } from './znaczniki.js';
import { dzienWzgledny, inicjaly } from './formaty.js';
import { animujListe } from './animacje.js';
import { tytulBledu } from '../rdzen/klient.js';

const ZDARZENIA = new Set(['queue.changed', 'mail.new', 'notify.created']);
const ETYKIETY = Object.freeze(['', 'urgent', 'important', 'info']);
const WARIANTY_POZIOMOW = ['', 'akcent', 'axo', 'axo'];
/** @type {Record<string, string>} */
const WARIANTY_SZKICOW = { pending_approval: 'decyzja', scheduled: 'akcent', sent: 'ok', failed: 'blad', blocked: 'blad' };
export const TLA_AWATAROW = Object.freeze([
  'linear-gradient(135deg,#754DF7,#1F6FD1)',
  'linear-gradient(135deg,#0B9483,#1F6FD1)',
  'linear-gradient(135deg,#7B3FE0,#C03A8A)',
  '#3F4350',
]);

/**
 * Index of the avatar background of a display name: h = h × 31 + the first UTF-16 unit of each
 * code point, kept as an unsigned 32-bit number; the background is h mod 4.
 * @param {unknown} nazwa
 */
export function indeksAwatara(nazwa) {
  let h = 0;
  for (const znak of String(nazwa ?? '')) h = (Math.imul(h, 31) + znak.charCodeAt(0)) >>> 0;
  return h % TLA_AWATAROW.length;
}

/** @param {any} w */
export const czyPolecenia = (w) =>
  Array.isArray(w?.reasons) && w.reasons.some((r) => /injection|polecen/i.test(String(r ?? '')));

/**
 * The effective autonomy level of a category: 1 without settings; the smaller of level and
 * lockedMaxLevel of its item; the default level for a category without one; drawn within 0..3.
 * @param {any} autonomia
 * @param {unknown} kategoria
 */
export function poziomKategorii(autonomia, kategoria) {
  let poziom = 1;
  if (autonomia && typeof autonomia === 'object') {
    const pozycja = Array.isArray(autonomia.items) ? autonomia.items.find((p) => p?.category === kategoria) : null;
    poziom = pozycja ? Math.min(Number(pozycja.level), Number(pozycja.lockedMaxLevel ?? pozycja.level)) : Number(autonomia.defaultLevel);
  }
  if (!Number.isFinite(poziom)) poziom = 1;
  return Math.min(3, Math.max(0, Math.trunc(poziom)));
}

/** @param {number} poziom */
function plakietkaPoziomu(poziom) {
  const t = teksty.wiadomosci;
  return plakietka(WARIANTY_POZIOMOW[poziom], wstaw(t.plakietkaPoziomu, { n: poziom, opis: t.poziomyOpis[poziom] }));
}

/** @param {import('./ekran.js').Ekran} ekran */
export function montujWiadomosci(ekran) {
  const { sterownik, slot } = ekran;
  const t = teksty.wiadomosci;
  let etykieta = '';
  let tylkoNowe = false;
  /** @type {number | null} */
  let wybrana = null;
  /** @type {any[]} */
  let wiadomosci = [];
  /** @type {any[]} */
  let szkice = [];
  /** @type {any} */
  let autonomia = null;
  let przygotowywanie = false;

  slot.innerHTML =
    '<section class="axo-ekran axo-wiadomosci">' +
    `<header class="axo-ekran__naglowek"><h2 class="axo-ekran__tytul">${zabezpiecz(t.tytul)}</h2>` +
    '<div class="axo-ekran__akcje">' +
    `<button type="button" class="axo-chip" data-akcja="nowe" aria-pressed="false">${zabezpiecz(t.tylkoNowe)}</button>` +
    `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="pobierz"` +
    ` aria-label="${zabezpiecz(t.pobierzAria)}" title="${zabezpiecz(t.pobierzAria)}">${zabezpiecz(t.pobierz)}</button></div></header>` +
    '<div class="axo-lista-szczegol" data-widok="lista">' +
    '<div class="axo-lista-szczegol__lista axo-wiadomosci__kolumna">' +
    `<div class="axo-segmenty" role="group" aria-label="${zabezpiecz(t.filtrAria)}">` +
    ETYKIETY.map((e) => `<button type="button" data-akcja="etykieta" data-etykieta="${e}" aria-pressed="${e === etykieta}">${zabezpiecz(t.etykiety[e])}</button>`).join('') +
    '</div><div class="axo-wiadomosci__lista" aria-live="polite"></div>' +
    `<div class="axo-komunikat axo-wiadomosci__ochrona">${ikona('ok')}<div class="axo-komunikat__tresc">` +
    `<p class="axo-komunikat__tytul">${zabezpiecz(t.ochronaTytul)}</p><p class="axo-komunikat__opis">${zabezpiecz(t.ochronaOpis)}</p></div></div></div>` +
    `<section class="axo-lista-szczegol__szczegol axo-wiadomosci__szczegol" aria-label="${zabezpiecz(t.tytul)}"></section></div></section>`;
  const uklad = /** @type {HTMLElement} */ (slot.querySelector('.axo-lista-szczegol'));
  const lista = /** @type {HTMLElement} */ (slot.querySelector('.axo-wiadomosci__lista'));
  const szczegol = /** @type {HTMLElement} */ (slot.querySelector('.axo-wiadomosci__szczegol'));

  /** @param {any} w */
  const nazwaNadawcy = (w) => String(w?.senderName || w?.sender || '');

  /** @param {any} w */
  function awatar(w) {
    if (czyPolecenia(w)) return `<span class="axo-awatar axo-wiadomosci__awatar--blad">${ikona('tarcza', true)}</span>`;
    return `<span class="axo-awatar axo-wiadomosci__awatar--${indeksAwatara(nazwaNadawcy(w))}">${zabezpiecz(inicjaly(nazwaNadawcy(w)))}</span>`;
  }

  /** @param {any} w */
  const plakietkaWiadomosci = (w) => (czyPolecenia(w) ? plakietka('blad', t.zablokowana) : plakietkaPoziomu(poziomKategorii(autonomia, w?.category)));

  /** @param {any} w */
  function przycisk(w) {
    return (
      `<li><button type="button" class="axo-wiersz axo-wiadomosci__wiersz" data-akcja="wybierz" data-id="${zabezpiecz(w?.id)}"` +
      `${Number(w?.id) === wybrana ? ' aria-current="true"' : ''}>${awatar(w)}<span class="axo-wiadomosci__opis">` +
      `<span class="axo-wiadomosci__gora"><span class="axo-wiadomosci__nadawca axo-ucinaj">${zabezpiecz(nazwaNadawcy(w))}</span>` +
      `<span class="axo-wiadomosci__czas">${zabezpiecz(dzienWzgledny(w?.receivedAt))}</span></span>` +
      `<span class="axo-wiadomosci__temat axo-ucinaj">${zabezpiecz(w?.subject || t.bezTematu)}</span>` +
      `<span class="axo-wiadomosci__plakietki">${plakietkaWiadomosci(w)}${w?.unread === true ? plakietka('decyzja', t.nowa, true) : ''}</span>` +
      '</span></button></li>'
    );
  }

  function rysujListe() {
    lista.removeAttribute('aria-busy');
    if (wiadomosci.length === 0) {
      const p = etykieta || tylkoNowe ? t.pustyFiltr : t.pusty;
      lista.innerHTML = pustyStan('wiadomosc', p.tytul, p.opis);
      return;
    }
    lista.innerHTML = `<ul class="axo-lista axo-karta axo-wiadomosci__wiersze">${wiadomosci.map(przycisk).join('')}</ul>`;
  }

  /** @param {any} w */
  function sekcjaSzkicu(w) {
    if (czyPolecenia(w)) {
      return `<div class="axo-komunikat axo-komunikat--uwaga" role="note">${ikona('tarcza')}<div class="axo-komunikat__tresc"><p class="axo-komunikat__tytul">${zabezpiecz(t.zignorowano.tytul)}</p><p class="axo-komunikat__opis">${zabezpiecz(t.zignorowano.opis)}</p></div></div>`;
    }
    const szkic = szkice.find((s) => Number(s?.messageId) === Number(w?.id));
    if (szkic?.state === 'summary_only') {
      return `<div class="axo-komunikat" role="note">${ikona('info')}<div class="axo-komunikat__tresc"><p class="axo-komunikat__tytul">${zabezpiecz(t.tylkoPodsumowanie.tytul)}</p><p class="axo-komunikat__opis">${zabezpiecz(t.tylkoPodsumowanie.opis)}</p></div></div>`;
    }
    if (szkic && szkic.id !== undefined && szkic.id !== null) {
      const stan = String(szkic.state ?? '');
      const nazwaStanu = Object.hasOwn(t.stanySzkicu, stan) ? t.stanySzkicu[stan] : stan;
      const zadanie = szkic.jobId !== undefined && szkic.jobId !== null && szkic.jobId !== '';
      let akcje = '';
      if (stan === 'pending_approval' && zadanie) {
        akcje =
          '<div class="axo-wiadomosci__przyciski">' +
          `<button type="button" class="axo-przycisk axo-przycisk--glowny" data-akcja="wyslij" data-zadanie="${zabezpiecz(szkic.jobId)}">${ikona('wyslij', true)}<span>${zabezpiecz(t.wyslij)}</span></button>` +
          `<button type="button" class="axo-przycisk axo-przycisk--cichy" data-akcja="odrzuc" data-zadanie="${zabezpiecz(szkic.jobId)}">${zabezpiecz(t.odrzuc)}</button></div>`;
      } else if (stan === 'scheduled' && zadanie) {
        akcje =
          `<div class="axo-wiadomosci__kolejka" role="status">${ikona('pauza', true)}<span><strong>${zabezpiecz(t.wKolejce)}</strong> ${zabezpiecz(t.wKolejceOpis)}</span>` +
          `<button type="button" class="axo-przycisk axo-przycisk--drugi axo-przycisk--maly" data-akcja="odrzuc" data-zadanie="${zabezpiecz(szkic.jobId)}">${zabezpiecz(teksty.ogolne.cofnij)}</button></div>`;
      }
      return (
        `<div class="axo-wiadomosci__szkic"><h4 class="axo-wiadomosci__naglowek">${zabezpiecz(t.szkicNaglowek)} ${plakietka(WARIANTY_SZKICOW[stan] ?? '', nazwaStanu)}</h4>` +
        `<p class="axo-wiadomosci__tresc-szkicu"></p>${akcje}<p class="axo-wiadomosci__podpis">${zabezpiecz(t.podpisInfo)}</p></div>`
      );
    }
    return (
      `<div class="axo-wiadomosci__szkic"><h4 class="axo-wiadomosci__naglowek">${zabezpiecz(t.szkicNaglowek)}</h4>` +
      `<button type="button" class="axo-przycisk axo-przycisk--glowny" data-akcja="przygotuj"${przygotowywanie ? ' disabled' : ''}>${ikona('edytuj', true)}<span>${zabezpiecz(t.przygotujSzkic)}</span></button></div>`
    );
  }

  function rysujSzczegol() {
    const w = wybrana === null ? null : wiadomosci.find((x) => Number(x?.id) === wybrana);
    uklad.dataset.widok = w ? 'szczegol' : 'lista';
    if (!w) {
      szczegol.innerHTML = pustyStan('wiadomosc', t.wybierz.tytul, t.wybierz.opis);
      return;
    }
    const poziom = poziomKategorii(autonomia, w.category);
    const kategoria = String(w.category ?? '');
    const nazwaEtykiety = Object.hasOwn(t.nazwyEtykiet, String(w.label ?? '')) ? t.nazwyEtykiet[w.label] : String(w.label ?? '');
    const powody = Array.isArray(w.reasons) ? w.reasons.map(String) : [];
    szczegol.innerHTML =
      '<div class="axo-wiadomosci__detal">' +
      `<button type="button" class="axo-przycisk axo-przycisk--cichy axo-przycisk--maly axo-wstecz" data-akcja="wstecz">${ikona('strzalka', true)}<span>${zabezpiecz(teksty.ogolne.wstecz)}</span></button>` +
      `<div class="axo-wiadomosci__glowka"><h3>${zabezpiecz(nazwaNadawcy(w))}</h3>${plakietkaWiadomosci(w)}</div>` +
      '<div class="axo-karta axo-wiadomosci__podsumowanie">' +
      `<p class="axo-nadtytul">${zabezpiecz(wstaw(t.podsumowanie, { konto: w.account ?? '', czas: dzienWzgledny(w.receivedAt) }))}</p>` +
      `<p class="axo-wiadomosci__temat-detal">${zabezpiecz(w.subject || t.bezTematu)}</p>` +
      (w.snippet ? `<p>${zabezpiecz(w.snippet)}</p>` : '') +
      `<p class="axo-wiadomosci__ocena">${plakietka(w.label === 'urgent' ? 'uwaga' : '', nazwaEtykiety)}<span>${zabezpiecz(wstaw(t.pewnosc, { n: Math.round(Number(w.confidence) * 100) }))}</span></p>` +
      (powody.length ? szczegoly(wstaw(t.powodySzczegoly, { powody: powody.join('; ') })) : '') +
      '</div>' +
      sekcjaSzkicu(w) +
      '<div class="axo-karta axo-wiadomosci__autonomia">' +
      `<p><strong>${zabezpiecz(kategoria)}</strong> ${zabezpiecz(wstaw(t.poziomKategorii, { n: poziom }))}</p>` +
      `<div class="axo-segmenty" role="group" aria-label="${zabezpiecz(wstaw(t.poziomAria, { kategoria }))}">` +
      t.poziomy.map((n, i) => `<button type="button" disabled aria-pressed="${i === poziom}"><strong>${i}</strong> ${zabezpiecz(n)}</button>`).join('') +
      '</div>' +
      (sterownik.tozsamosc?.poziom !== 'full' ? `<p class="axo-wiadomosci__podpis">${zabezpiecz(t.poziomTylkoOdczyt)}</p>` : '') +
      '</div></div>';
    // The draft is plain text with its line breaks (kept by the style sheet), never markup.
    const tresc = szczegol.querySelector('.axo-wiadomosci__tresc-szkicu');
    if (tresc) tresc.textContent = String(szkice.find((s) => Number(s?.messageId) === Number(w.id))?.body ?? '');
  }

  async function wczytaj() {
    lista.setAttribute('aria-busy', 'true');
    lista.innerHTML = szkielet();
    try {
      const [p, s, a] = await ekran.pobierz('wczytanie', (signal) =>
        Promise.all([
          sterownik.klient.poczta(etykieta || null, tylkoNowe, 50, { signal }),
          sterownik.klient.szkicePoczty(50, { signal }).catch(() => null),
          autonomia ? Promise.resolve(autonomia) : sterownik.klient.autonomia({ signal }).catch(() => null),
        ]),
      );
      wiadomosci = Array.isArray(p?.items) ? p.items : [];
      szkice = Array.isArray(s?.items) ? s.items : [];
      autonomia = a && typeof a === 'object' ? a : null;
      if (wybrana !== null && !wiadomosci.some((w) => Number(w?.id) === wybrana)) wybrana = null;
      rysujListe();
      animujListe(lista.querySelector('.axo-wiadomosci__wiersze'));
      rysujSzczegol();
    } catch (blad) {
      lista.removeAttribute('aria-busy');
      lista.innerHTML = blokBleduZ(blad, t.blad, 'ponow');
    }
  }

  /** @param {() => Promise<any>} wykonaj @param {string} sukces @param {string} zapas @param {boolean} przeladuj */
  async function dzialanie(klucz, wykonaj, sukces, zapas, przeladuj) {
    try {
      await ekran.pobierz(klucz, wykonaj);
    } catch (blad) {
      sterownik.toast(tytulBledu(blad, zapas), 'blad');
      return;
    }
    sterownik.toast(sukces);
    if (przeladuj) void wczytaj();
  }

  async function przygotuj() {
    const id = wybrana;
    if (id === null) return;
    przygotowywanie = true;
    rysujSzczegol();
    try {
      const szkic = await ekran.pobierz('szkic', (signal) => sterownik.klient.szkicOdpowiedzi(id, undefined, { signal }));
      szkice = [szkic, ...szkice.filter((s) => Number(s?.messageId) !== Number(szkic?.messageId))];
    } catch (blad) {
      if (ekran.zamontowany) sterownik.toast(tytulBledu(blad, t.szkicBlad), 'blad');
    }
    przygotowywanie = false;
    if (ekran.zamontowany) rysujSzczegol();
  }

  ekran.akcje(slot, {
    etykieta: (el) => {
      etykieta = el.dataset.etykieta ?? '';
      for (const b of slot.querySelectorAll('[data-akcja="etykieta"]')) b.setAttribute('aria-pressed', String(b === el));
      void wczytaj();
    },
    nowe: (el) => {
      tylkoNowe = !tylkoNowe;
      el.setAttribute('aria-pressed', String(tylkoNowe));
      void wczytaj();
    },
    wybierz: (el) => {
      wybrana = Number(el.dataset.id);
      rysujListe();
      rysujSzczegol();
    },
    wstecz: () => {
      wybrana = null;
      rysujListe();
      rysujSzczegol();
    },
    ponow: () => void wczytaj(),
    pobierz: () => void dzialanie('pobierz', (signal) => sterownik.klient.odswiezPoczte({ signal }), t.pobieranie, t.pobieranieBlad, false),
    przygotuj: () => void przygotuj(),
    wyslij: (el) =>
      void dzialanie('zadanie', (signal) => sterownik.klient.zatwierdzZadanie(Number(el.dataset.zadanie), { signal }), t.zatwierdzono, t.zatwierdzBlad, true),
    odrzuc: (el) =>
      void dzialanie('zadanie', (signal) => sterownik.klient.odrzucZadanie(Number(el.dataset.zadanie), { signal }), t.odrzucono, t.odrzucBlad, true),
  });
  sterownik.nasluchuj((/** @type {any} */ z) => {
    if (z && ZDARZENIA.has(z.type)) void wczytaj();
  }, ekran.sygnal);

  rysujSzczegol();
  void wczytaj();
}

// @ts-check
// The page's side of the command bridge: shell commands, shell events, the
// window operations and a fetch-like function over the shell's HTTP facility.
//
// A call is a DOM event "axo-most:wywolanie" on the window whose detail is the
// call as JSON text; the shell's relay (present only in app documents) takes
// it, and its answer arrives as "axo-most:odpowiedz". A call nobody takes is
// rejected at once. Shell events arrive through `window.__axoZdarzenie`. The shell may also
// write answers into the served document ahead (the data block "axo-odpowiedzi"): the
// document's first call of such a command without arguments takes its answer from there.

const WYWOLANIE = 'axo-most:wywolanie';
const ODPOWIEDZ = 'axo-most:odpowiedz';
const BRAK_MOSTU = 'Most powłoki jest niedostępny';

/** A failure answered by the shell; `message` is the shell's text as it stands. */
export class BladMostu extends Error {
  /** @param {string} tekst */
  constructor(tekst) {
    super(tekst);
    this.name = 'BladMostu';
  }
}

/**
 * The bridge of one window: the calls awaiting their answers, the event listeners and the last
 * call number. It is kept on the window, so every copy of this module in a document (the page's
 * bundle and a module loaded beside it) shares one bridge: one answer listener, one entry point
 * for shell events, call numbers that never collide.
 * @typedef {{
 *   oczekujace: Map<number, { rozwiaz: (wynik: any) => void, odrzuc: (blad: Error) => void }>,
 *   sluchacze: Map<string, Set<(ladunek: any) => void>>,
 *   licznik: number,
 *   zawczasu: Map<string, any>,
 * }} StanMostu
 */
const STAN = Symbol.for('axo-most');

/**
 * @param {StanMostu} stan
 * @param {Event} zdarzenie
 */
function naOdpowiedz(stan, zdarzenie) {
  const tekst = /** @type {CustomEvent} */ (zdarzenie).detail;
  if (typeof tekst !== 'string') return;
  /** @type {{ id?: number, ok?: boolean, wynik?: any, blad?: string }} */
  let odp;
  try {
    odp = JSON.parse(tekst);
  } catch {
    return;
  }
  const czekajacy = stan.oczekujace.get(Number(odp?.id));
  if (!czekajacy) return;
  stan.oczekujace.delete(Number(odp.id));
  if (odp.ok) czekajacy.rozwiaz(odp.wynik ?? null);
  else czekajacy.odrzuc(new BladMostu(String(odp.blad ?? BRAK_MOSTU)));
}

/**
 * Reports an error without stopping the caller (the page's error handler logs it).
 * @param {unknown} blad
 */
function zglosBlad(blad) {
  if (typeof globalThis.reportError === 'function') globalThis.reportError(blad);
  else
    queueMicrotask(() => {
      throw blad;
    });
}

/**
 * Delivers a shell event to its listeners; a listener's failure does not stop the others.
 * @param {StanMostu} stan
 * @param {string} nazwa
 * @param {any} ladunek
 */
function naZdarzenie(stan, nazwa, ladunek) {
  for (const funkcja of [...(stan.sluchacze.get(nazwa) ?? [])]) {
    try {
      funkcja(ladunek);
    } catch (blad) {
      zglosBlad(blad);
    }
  }
}

/**
 * The answers the shell wrote into the document ahead, by command name; none when the document
 * has no such block or it cannot be read (the calls then go to the shell).
 * @param {Window} okno
 * @returns {Map<string, any>}
 */
function odpowiedziZawczasu(okno) {
  const odpowiedzi = new Map();
  const blok = okno.document?.getElementById?.('axo-odpowiedzi');
  if (!blok) return odpowiedzi;
  try {
    const dane = JSON.parse(blok.textContent ?? '');
    if (dane && typeof dane === 'object' && !Array.isArray(dane)) {
      for (const [polecenie, wynik] of Object.entries(dane)) odpowiedzi.set(polecenie, wynik);
    }
  } catch {
    // unreadable: every call asks the shell
  }
  return odpowiedzi;
}

/**
 * The current window's bridge, connected to the window by the first copy that asks.
 * @returns {{ okno: Window, stan: StanMostu } | null}
 */
function podlacz() {
  const okno = /** @type {any} */ (globalThis.window);
  if (!okno) return null;
  /** @type {StanMostu | undefined} */
  let stan = okno[STAN];
  if (!stan) {
    const nowy = /** @type {StanMostu} */ ({
      oczekujace: new Map(),
      sluchacze: new Map(),
      licznik: 0,
      zawczasu: odpowiedziZawczasu(okno),
    });
    Object.defineProperty(okno, STAN, { value: nowy });
    okno.addEventListener(ODPOWIEDZ, (/** @type {Event} */ z) => naOdpowiedz(nowy, z));
    okno.__axoZdarzenie = (/** @type {string} */ nazwa, /** @type {any} */ ladunek) =>
      naZdarzenie(nowy, nazwa, ladunek);
    stan = nowy;
  }
  return { okno, stan };
}
podlacz();

/**
 * Calls a shell command (or platform operation) by name with named arguments.
 * Resolves with the result, rejects with `BladMostu` carrying the shell's text.
 * @param {string} komenda
 * @param {Record<string, unknown>} [argumenty]
 * @returns {Promise<any>}
 */
export function wywolaj(komenda, argumenty = {}) {
  const most = podlacz();
  if (!most) return Promise.reject(new BladMostu(BRAK_MOSTU));
  const { okno, stan } = most;
  if (stan.zawczasu.has(komenda) && Object.keys(argumenty).length === 0) {
    const wynik = stan.zawczasu.get(komenda);
    stan.zawczasu.delete(komenda);
    return Promise.resolve(wynik);
  }
  return new Promise((rozwiaz, odrzuc) => {
    const id = ++stan.licznik;
    stan.oczekujace.set(id, { rozwiaz, odrzuc });
    let wyslane;
    try {
      const detail = JSON.stringify({ id, polecenie: komenda, argumenty });
      // The relay cancels the event when it takes the call.
      wyslane = !okno.dispatchEvent(new CustomEvent(WYWOLANIE, { detail, cancelable: true }));
    } catch (blad) {
      stan.oczekujace.delete(id);
      odrzuc(blad instanceof Error ? blad : new BladMostu(String(blad)));
      return;
    }
    if (!wyslane) {
      stan.oczekujace.delete(id);
      odrzuc(new BladMostu(BRAK_MOSTU));
    }
  });
}

/**
 * Listens to a shell event; returns the function that stops listening.
 * @param {string} zdarzenie
 * @param {(ladunek: any) => void} funkcja
 * @returns {() => void}
 */
export function nasluchuj(zdarzenie, funkcja) {
  const sluchacze = podlacz()?.stan.sluchacze;
  if (!sluchacze) return () => {};
  let zbior = sluchacze.get(zdarzenie);
  if (!zbior) sluchacze.set(zdarzenie, (zbior = new Set()));
  const wpis = (/** @type {any} */ ladunek) => funkcja(ladunek);
  zbior.add(wpis);
  return () => {
    zbior.delete(wpis);
  };
}

export const minimalizuj = () => wywolaj('okno:minimalizuj');
export const przelaczMaksymalizacje = () => wywolaj('okno:przelacz_maksymalizacje');
/** Asks the window to close; the main window hides itself instead. */
export const zamknij = () => wywolaj('okno:zamknij');
/** @returns {Promise<boolean>} */
export const czyZmaksymalizowane = () => wywolaj('okno:czy_zmaksymalizowane');
/**
 * Starts moving the window with the pointer.
 * @param {number} [przycisk] the pressed button as in `MouseEvent.button` (0 = primary)
 */
export const zacznijPrzeciaganie = (przycisk = 0) =>
  wywolaj('okno:przeciagnij', { przycisk: Math.trunc(Number(przycisk) || 0) + 1 });

/** @param {Uint8Array} bajty */
function doBase64(bajty) {
  let tekst = '';
  for (let i = 0; i < bajty.length; i += 0x8000) {
    tekst += String.fromCharCode(...bajty.subarray(i, i + 0x8000));
  }
  return btoa(tekst);
}

/** @param {string} tekst */
function zBase64(tekst) {
  const binarny = atob(tekst);
  const bajty = new Uint8Array(binarny.length);
  for (let i = 0; i < binarny.length; i++) bajty[i] = binarny.charCodeAt(i);
  return bajty;
}

/** @param {unknown} cialo */
async function bajtyCiala(cialo) {
  if (cialo === undefined || cialo === null) return null;
  if (typeof cialo === 'string') return new TextEncoder().encode(cialo);
  if (cialo instanceof Uint8Array) return cialo;
  if (cialo instanceof ArrayBuffer) return new Uint8Array(cialo);
  if (ArrayBuffer.isView(cialo)) return new Uint8Array(cialo.buffer, cialo.byteOffset, cialo.byteLength);
  if (typeof Blob !== 'undefined' && cialo instanceof Blob) return new Uint8Array(await cialo.arrayBuffer());
  return new TextEncoder().encode(String(cialo));
}

/** @param {AbortSignal | undefined | null} sygnal */
function bladPrzerwania(sygnal) {
  const powod = sygnal?.reason;
  return powod instanceof Error ? powod : new DOMException('Żądanie przerwane', 'AbortError');
}

/**
 * A fetch over the shell's HTTP facility: the answer is a standard `Response`
 * whose body is pulled from the shell piece by piece. Supports `method`,
 * `headers`, `body` and `signal`; redirects are not followed.
 * @param {string} url absolute URL under the core address the shell holds
 * @param {{ method?: string, headers?: HeadersInit, body?: any, signal?: AbortSignal | null }} [opcje]
 * @returns {Promise<Response>}
 */
export async function pobierzPrzezPowloke(url, opcje = {}) {
  const sygnal = opcje.signal ?? null;
  if (sygnal?.aborted) throw bladPrzerwania(sygnal);
  /** @type {Promise<never>} */
  const przerwanie = new Promise((_, odrzuc) => {
    sygnal?.addEventListener('abort', () => odrzuc(bladPrzerwania(sygnal)), { once: true });
  });
  przerwanie.catch(() => {});
  const metoda = String(opcje.method ?? 'GET').toUpperCase();
  const naglowki = [...new Headers(opcje.headers ?? {}).entries()];
  const cialo = await bajtyCiala(opcje.body);
  if (sygnal?.aborted) throw bladPrzerwania(sygnal);
  /** @type {number | null} */
  let id = null;
  let skonczone = false;
  const anuluj = () => {
    if (id !== null && !skonczone) {
      skonczone = true;
      void wywolaj('http:anuluj', { id }).catch(() => {});
    }
  };
  const start = wywolaj('http:wyslij', {
    url: String(url),
    metoda,
    naglowki,
    cialo: cialo ? doBase64(cialo) : null,
  });
  sygnal?.addEventListener(
    'abort',
    () => {
      // The answer may still come after the abort: cancel it as soon as its id is known.
      start.then((o) => {
        id = o.id;
        anuluj();
      }, () => {});
    },
    { once: true },
  );
  /** @type {{ id: number, status: number, naglowki: [string, string][], cialo: boolean }} */
  const odp = await Promise.race([start, przerwanie]);
  id = odp.id;
  if (!odp.cialo) skonczone = true;
  if (odp.status < 200 || odp.status > 599) {
    // A Response cannot carry an informational status (101, 103).
    anuluj();
    throw new BladMostu(`Nieobsługiwany status odpowiedzi HTTP: ${odp.status}`);
  }

  const strumien = odp.cialo
    ? new ReadableStream({
        async pull(kontroler) {
          try {
            const kawalek = await Promise.race([wywolaj('http:czytaj', { id }), przerwanie]);
            const bajty = zBase64(kawalek.bajty);
            if (bajty.length > 0) kontroler.enqueue(bajty);
            if (kawalek.koniec) {
              skonczone = true;
              kontroler.close();
            }
          } catch (blad) {
            anuluj();
            kontroler.error(blad);
          }
        },
        cancel() {
          anuluj();
        },
      })
    : null;

  const odpowiedz = new Response(strumien, {
    status: odp.status,
    headers: new Headers(odp.naglowki.filter(([n]) => /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/.test(n))),
  });
  Object.defineProperty(odpowiedz, 'url', { value: String(url) });
  return odpowiedz;
}

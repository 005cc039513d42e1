// @ts-check
// The two helpers the small helper-window pages are built with: an element builder and the
// shell command caller. The command bridge is loaded on the first call only, so a page that
// never calls pays nothing for it.

/** @typedef {{ wywolaj: (komenda: string, argumenty?: Record<string, unknown>) => Promise<any>, nasluchuj: (zdarzenie: string, funkcja: (ladunek: any) => void) => () => void }} MostPomocniczy */

/**
 * Creates an element. An attribute whose value is undefined or false is left out, true sets it
 * empty, anything else is set as text; children that are null, undefined or false are skipped,
 * texts become text nodes, nodes are appended.
 * @param {string} znacznik
 * @param {Record<string, string | number | boolean | undefined | null>} [atrybuty]
 * @param {...(Node | string | null | undefined | false)} dzieci
 * @returns {HTMLElement}
 */
export function utworzElement(znacznik, atrybuty = {}, ...dzieci) {
  const element = document.createElement(znacznik);
  for (const [nazwa, wartosc] of Object.entries(atrybuty ?? {})) {
    if (wartosc === undefined || wartosc === false || wartosc === null) continue;
    element.setAttribute(nazwa, wartosc === true ? '' : String(wartosc));
  }
  for (const dziecko of dzieci) {
    if (dziecko === null || dziecko === undefined || dziecko === false) continue;
    element.append(typeof dziecko === 'string' ? document.createTextNode(dziecko) : dziecko);
  }
  return element;
}

/** @type {Promise<typeof import('../rdzen/most.js')> | null} */
let most = null;
const zaladujMost = () => (most ??= import('../rdzen/most.js'));

/**
 * Calls a shell command; the bridge is loaded on first use.
 * @param {string} komenda
 * @param {Record<string, unknown>} [argumenty]
 * @returns {Promise<any>}
 */
export async function wywolaj(komenda, argumenty = {}) {
  return (await zaladujMost()).wywolaj(komenda, argumenty);
}

/**
 * Listens to a shell event; returns the function that stops listening.
 * @param {string} zdarzenie
 * @param {(ladunek: any) => void} funkcja
 */
export function nasluchuj(zdarzenie, funkcja) {
  let zatrzymaj = () => {};
  let zatrzymano = false;
  zaladujMost().then((m) => {
    if (!zatrzymano) zatrzymaj = m.nasluchuj(zdarzenie, funkcja);
  });
  return () => {
    zatrzymano = true;
    zatrzymaj();
  };
}

/**
 * Starts moving the window with the pointer; failures are of no interest to the page.
 * @param {number} przycisk `MouseEvent.button`
 */
export function przeciagnijOkno(przycisk) {
  zaladujMost()
    .then((m) => m.zacznijPrzeciaganie(przycisk))
    .catch(() => {});
}

/** The bridge as the helper pages use it (tests hand their own). */
/** @type {MostPomocniczy} */
export const mostPomocniczy = { wywolaj, nasluchuj };

/**
 * Makes pressing the primary button on `obszar` (outside controls and selectable text) move
 * the window.
 * @param {HTMLElement} obszar
 * @param {(przycisk: number) => void} [przeciagnij]
 */
export function obszarPrzeciagania(obszar, przeciagnij = przeciagnijOkno) {
  obszar.setAttribute('data-okno-przeciaganie', '');
  obszar.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    const cel = /** @type {HTMLElement} */ (e.target);
    if (cel.closest?.('button, a, input, textarea, [data-zaznaczalny]')) return;
    przeciagnij(e.button);
  });
}

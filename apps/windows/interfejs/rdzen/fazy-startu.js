// @ts-check
// Phase marks of the page's start: a performance mark "axo:<name>" each. They cost next to
// nothing; the shell reads them once the first screen is painted and prints them only while
// the start is being measured.

/** @param {string} nazwa */
export function oznaczFaze(nazwa) {
  try {
    globalThis.performance?.mark?.(`axo:${nazwa}`);
  } catch {
    // a page without the performance timeline simply has no marks
  }
}

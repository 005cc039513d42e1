// @ts-check
// What the Node benchmarks share: their numeric options, the median, and the shell's page
// opened on its pairing screen.

/**
 * The number after `nazwa` on the command line, or `domyslna`.
 * @param {string} nazwa
 * @param {number} domyslna
 */
export function liczba(nazwa, domyslna) {
  const argumenty = process.argv.slice(2);
  const i = argumenty.indexOf(nazwa);
  return i >= 0 ? Number(argumenty[i + 1]) : domyslna;
}

/**
 * The middle value (the upper one of an even count).
 * @param {number[]} t
 */
export const mediana = (t) => [...t].sort((a, b) => a - b)[Math.floor(t.length / 2)];

/**
 * Starts the shell in the test world `s` and waits for its pairing screen; long-running page
 * scripts are allowed 30 minutes.
 * @param {import('../testy-e2e/srodowisko.js').Srodowisko} s
 * @param {{ width: number, height: number }} [rozmiar] the window's size, set before the wait
 */
export async function stronaParowania(s, rozmiar) {
  const p = await s.uruchomPowloke();
  await p.manage().setTimeouts({ script: 30 * 60 * 1000 });
  if (rozmiar) await p.manage().window().setRect(rozmiar);
  await p.wait(async () => (await p.executeScript('return !!document.getElementById("formularz-parowania")')) === true, 30000);
  return p;
}

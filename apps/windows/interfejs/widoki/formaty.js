// @ts-check
// Formatters for times, dates, money and avatar initials, by Polish conventions.

import { teksty } from './teksty.js';

/**
 * A Polish date formatter made at its first use: making one costs ICU's data the first time
 * (made when the module loaded, the three took about 17 ms of every start).
 * @param {Intl.DateTimeFormatOptions} opcje
 * @returns {() => Intl.DateTimeFormat}
 */
function przyPierwszymUzyciu(opcje) {
  /** @type {Intl.DateTimeFormat | null} */
  let format = null;
  return () => (format ??= new Intl.DateTimeFormat('pl-PL', opcje));
}

const formatDatyICzasu = przyPierwszymUzyciu({
  day: '2-digit',
  month: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  hour12: false,
});
const formatGodziny = przyPierwszymUzyciu({ hour: '2-digit', minute: '2-digit', hour12: false });
const formatDnia = przyPierwszymUzyciu({ day: '2-digit', month: '2-digit' });

/**
 * A timestamp text, a number of milliseconds or a date as a valid date, else null.
 * @param {unknown} wartosc
 * @returns {Date | null}
 */
export function naDate(wartosc) {
  if (wartosc === null || wartosc === undefined || wartosc === '') return null;
  let data;
  if (wartosc instanceof Date) data = new Date(wartosc.getTime());
  else if (typeof wartosc === 'string' || typeof wartosc === 'number') data = new Date(wartosc);
  else return null;
  return Number.isNaN(data.getTime()) ? null : data;
}

/**
 * Day, month and time: "14.12, 13:45"; "" for a missing or unreadable value.
 * @param {unknown} wartosc
 * @returns {string}
 */
export function dataICzas(wartosc) {
  const data = naDate(wartosc);
  return data ? formatDatyICzasu().format(data) : '';
}

/**
 * Hour and minute: "09:05"; "" for a missing or unreadable value.
 * @param {unknown} wartosc
 * @returns {string}
 */
export function godzina(wartosc) {
  const data = naDate(wartosc);
  return data ? formatGodziny().format(data) : '';
}

/**
 * The time for today, "wczoraj" for the previous local day, else day and month ("14.12").
 * @param {unknown} wartosc
 * @param {Date | string | number} [teraz]
 * @returns {string}
 */
export function dzienWzgledny(wartosc, teraz = new Date()) {
  const data = naDate(wartosc);
  const dzis = naDate(teraz) ?? new Date();
  if (!data) return '';
  // Calendar days compared through local midnight; rounding absorbs daylight-saving hours.
  const polnoc = (/** @type {Date} */ d) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const roznica = Math.round((polnoc(dzis) - polnoc(data)) / 86_400_000);
  if (roznica === 0) return formatGodziny().format(data);
  if (roznica === 1) return teksty.ogolne.wczoraj;
  return formatDnia().format(data);
}

/**
 * An amount in dollars: two decimals, a decimal comma, no grouping, then " USD".
 * @param {unknown} kwota
 * @returns {string}
 */
export function kwotaUsd(kwota) {
  const liczba = Number(kwota ?? 0);
  const wartosc = Number.isFinite(liczba) ? liczba : 0;
  // A tiny negative amount rounds to "-0.00"; show it as zero.
  const tekst = wartosc.toFixed(2) === '-0.00' ? '0.00' : wartosc.toFixed(2);
  return `${tekst.replace('.', ',')} USD`;
}

/**
 * Two capital letters for an avatar, from a display name or a bare mail address.
 * @param {unknown} tekst
 * @returns {string}
 */
export function inicjaly(tekst) {
  const nazwa = String(tekst ?? '').split(/[<>@.]/, 1)[0].trim();
  const slowa = nazwa.split(/\s+/).filter(Boolean);
  let wynik;
  if (slowa.length >= 2) wynik = [...slowa[0]][0] + [...slowa[1]][0];
  else if (slowa.length === 1) wynik = [...slowa[0]].slice(0, 2).join('');
  else return '?';
  return wynik.toLocaleUpperCase('pl-PL');
}

/**
 * A file size for download buttons: from 1 MiB up in MiB with one decimal ("12,4 MB"), below
 * that in whole KiB, at least 1 ("3 KB"); nothing for 0, a missing or an unreadable size.
 * @param {unknown} bajty
 * @returns {string}
 */
export function rozmiarPliku(bajty) {
  const n = typeof bajty === 'number' ? bajty : Number.NaN;
  if (!Number.isFinite(n) || n <= 0) return '';
  if (n >= 1_048_576) return `${(n / 1_048_576).toFixed(1).replace('.', ',')} MB`;
  return `${Math.max(1, Math.round(n / 1024))} KB`;
}

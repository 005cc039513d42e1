// @ts-check
// Content-security-policy violations of the page go to the shell's log, each kind once: a
// script smuggled into shown text is blocked by the policy, and the log says that it happened
// without filling up when the same content is shown again.

import { wywolaj } from './most.js';

/**
 * Starts logging violations seen by `dokument`.
 * @param {Document} dokument
 * @param {(wiersz: string) => unknown} [zapisz] writes one log line (the shell's log by default)
 * @returns {() => void} stops logging
 */
export function sledzNaruszeniaPolityki(dokument, zapisz = (wiersz) => wywolaj('zapisz_w_dzienniku', { wiersz }).catch(() => {})) {
  const zgloszone = new Set();
  /** @param {Event} zdarzenie */
  const przy = (zdarzenie) => {
    const z = /** @type {SecurityPolicyViolationEvent} */ (zdarzenie);
    const dyrektywa = String(z.effectiveDirective || z.violatedDirective || '?');
    // Only the scheme of what was blocked: the address itself may carry outside text.
    const zrodlo = String(z.blockedURI || '').split(':')[0].slice(0, 20) || '?';
    const klucz = `${dyrektywa} ${zrodlo}`;
    if (zgloszone.has(klucz)) return;
    zgloszone.add(klucz);
    zapisz(`naruszenie polityki treści: ${klucz}`);
  };
  dokument.addEventListener('securitypolicyviolation', przy);
  return () => dokument.removeEventListener('securitypolicyviolation', przy);
}

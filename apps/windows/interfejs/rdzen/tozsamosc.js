// @ts-check
// The device identity as the page holds it, and the store that keeps it in the
// shell. The page never sees key material: the two key "handles" are constant
// descriptors, and every signature is made by the shell.

import { wywolaj as wywolajMost } from './most.js';
import { oznaczFaze } from './fazy-startu.js';

const opisKlucza = (/** @type {'private' | 'public'} */ typ) =>
  Object.freeze({
    type: typ,
    extractable: false,
    algorithm: Object.freeze({ name: 'Ed25519' }),
    usages: Object.freeze([typ === 'private' ? 'sign' : 'verify']),
    magazyn: 'menedzer-poswiadczen',
  });

/** The descriptors standing for the shell-held key pair. */
export const KLUCZE_URZADZENIA = Object.freeze({ prywatny: opisKlucza('private'), publiczny: opisKlucza('public') });

/**
 * @typedef {{ klucze: typeof KLUCZE_URZADZENIA, kluczPubliczny: string, utworzono: string,
 *   deviceId?: string, nazwa?: string, poziom?: string }} TozsamoscUrzadzenia
 */

/** @param {unknown} w */
const niepusty = (w) => typeof w === 'string' && w !== '';

/** The identity store backed by the shell's commands. */
export class MagazynTozsamosciPowloki {
  /** @param {(komenda: string, argumenty?: Record<string, unknown>) => Promise<any>} [wywolaj] */
  constructor(wywolaj = wywolajMost) {
    this.wywolaj = wywolaj;
    /** @type {Promise<TozsamoscUrzadzenia | null> | null} a read started ahead, for the next `wczytaj` */
    this.zawczasu = null;
  }

  /**
   * Starts reading the identity now; the next `wczytaj` answers with this read. The secret
   * store's answer then overlaps the rest of the page's start instead of following it.
   */
  wczytajZawczasu() {
    const odczyt = this.odczytaj();
    odczyt.catch(() => {});
    this.zawczasu = odczyt;
  }

  /** @returns {Promise<TozsamoscUrzadzenia | null>} */
  async wczytaj() {
    const zawczasu = this.zawczasu;
    this.zawczasu = null;
    return await (zawczasu ?? this.odczytaj());
  }

  /**
   * @private
   * @returns {Promise<TozsamoscUrzadzenia | null>}
   */
  async odczytaj() {
    const r = await this.wywolaj('tozsamosc_wczytaj');
    oznaczFaze('tozsamosc');
    if (!r || typeof r !== 'object') return null;
    /** @type {TozsamoscUrzadzenia} */
    const t = {
      klucze: KLUCZE_URZADZENIA,
      kluczPubliczny: String(r.kluczPubliczny ?? ''),
      utworzono: String(r.utworzono ?? ''),
    };
    if (niepusty(r.deviceId)) t.deviceId = r.deviceId;
    if (niepusty(r.nazwa)) t.nazwa = r.nazwa;
    if (niepusty(r.poziom)) t.poziom = r.poziom;
    return t;
  }

  /** @param {Partial<TozsamoscUrzadzenia>} t */
  async zapisz(t) {
    await this.wywolaj('tozsamosc_zapisz', {
      deviceId: t.deviceId ?? null,
      nazwa: t.nazwa ?? null,
      poziom: t.poziom ?? null,
    });
  }

  async usun() {
    await this.wywolaj('tozsamosc_usun');
  }

  /**
   * Has the shell create the device key (after its consent check) or return
   * the existing one.
   * @returns {Promise<string>} the public key in Base64
   */
  async utworzKlucz() {
    return String(await this.wywolaj('klucz_utworz'));
  }
}

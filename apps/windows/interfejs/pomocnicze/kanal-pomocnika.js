// @ts-check
// The cursor helper's own realtime client: one WebSocket to the core, the challenge signed by
// the shell, reconnection with back-off, and nothing else (no event-stream fallback: the page
// finds a lost answer through the conversation history instead).

/** @typedef {'laczenie' | 'uwierzytelnianie' | 'polaczono' | 'offline' | 'odwolane'} StanKanalu */

/**
 * @typedef {object} OpcjeKanalu
 * @property {string} url the core address (http or https)
 * @property {(nonce: string) => Promise<{ deviceId: string, signature: string }>} podpisz
 * @property {(ramka: any) => void} naZdarzenie
 * @property {(stan: StanKanalu) => void} naStan
 * @property {(ramka: any) => void} [naLuke]
 * @property {(url: string) => WebSocket} [fabryka]
 * @property {(proba: number) => number} [opoznienie]
 * @property {(funkcja: () => void, ms: number) => unknown} [planuj]
 */

/** @param {number} proba */
export const opoznienieKanalu = (proba) => Math.min(30000, 1000 * 2 ** Math.min(proba, 5));

/** @param {string} adres */
export function adresKanalu(adres) {
  return `${String(adres).replace(/^http/, 'ws').replace(/\/+$/, '')}/ws`;
}

export class KanalPomocnika {
  /** @param {OpcjeKanalu} opcje */
  constructor(opcje) {
    this.opcje = opcje;
    /** @type {number | null} */
    this.lastEventId = null;
    /** @type {WebSocket | null} */
    this.gniazdo = null;
    this.zatrzymany = true;
    this.proba = 0;
  }

  start() {
    this.zatrzymany = false;
    this.polacz();
  }

  stop() {
    this.zatrzymany = true;
    const gniazdo = this.gniazdo;
    this.gniazdo = null;
    try {
      gniazdo?.close();
    } catch {
      // already closed
    }
  }

  /**
   * @param {object} ramka
   * @returns {boolean} whether it was sent
   */
  wyslij(ramka) {
    const gniazdo = this.gniazdo;
    if (!gniazdo || gniazdo.readyState !== 1) return false;
    try {
      gniazdo.send(JSON.stringify(ramka));
      return true;
    } catch {
      return false;
    }
  }

  polacz() {
    if (this.zatrzymany) return;
    this.opcje.naStan('laczenie');
    const url = adresKanalu(this.opcje.url);
    let gniazdo;
    try {
      gniazdo = this.opcje.fabryka ? this.opcje.fabryka(url) : new WebSocket(url);
    } catch {
      this.poZamknieciu(1006);
      return;
    }
    this.gniazdo = gniazdo;
    gniazdo.addEventListener('message', (e) => {
      if (this.gniazdo === gniazdo && !this.zatrzymany) this.naWiadomosc(gniazdo, e.data);
    });
    gniazdo.addEventListener('close', (e) => {
      if (this.gniazdo !== gniazdo || this.zatrzymany) return;
      this.gniazdo = null;
      this.poZamknieciu(/** @type {CloseEvent} */ (e).code);
    });
  }

  /** @param {number} kod */
  poZamknieciu(kod) {
    if (kod === 4403) {
      this.zatrzymany = true;
      this.opcje.naStan('odwolane');
      return;
    }
    this.opcje.naStan('offline');
    const ms = (this.opcje.opoznienie ?? opoznienieKanalu)(this.proba++);
    const planuj = this.opcje.planuj ?? ((f, t) => setTimeout(f, t));
    planuj(() => this.polacz(), ms);
  }

  /**
   * @param {WebSocket} gniazdo
   * @param {unknown} dane
   */
  naWiadomosc(gniazdo, dane) {
    let ramka;
    try {
      ramka = JSON.parse(String(dane));
    } catch {
      return;
    }
    if (!ramka || typeof ramka !== 'object') return;
    if (typeof ramka.seq === 'number' && (this.lastEventId === null || ramka.seq > this.lastEventId)) {
      this.lastEventId = ramka.seq;
    }
    switch (ramka.type) {
      case 'auth.challenge':
        this.odpowiedzNaWyzwanie(gniazdo, String(ramka.payload?.nonce ?? ''));
        return;
      case 'stream.ready':
        this.proba = 0;
        this.opcje.naStan('polaczono');
        return;
      case 'system.heartbeat':
        return;
      case 'error':
        if (ramka.payload?.code === 'E_RESUME_GAP') this.opcje.naLuke?.(ramka);
        this.opcje.naZdarzenie(ramka);
        return;
      default:
        this.opcje.naZdarzenie(ramka);
    }
  }

  /**
   * @param {WebSocket} gniazdo
   * @param {string} nonce
   */
  async odpowiedzNaWyzwanie(gniazdo, nonce) {
    this.opcje.naStan('uwierzytelnianie');
    let podpis;
    try {
      podpis = await this.opcje.podpisz(nonce);
    } catch {
      return;
    }
    if (this.gniazdo !== gniazdo || this.zatrzymany) return;
    /** @type {Record<string, unknown>} */
    const ramka = {
      type: 'auth.response',
      id: crypto.randomUUID(),
      sessionId: 'system',
      status: 'ok',
      timestamp: new Date().toISOString(),
      payload: { deviceId: podpis.deviceId, signature: podpis.signature },
    };
    if (this.lastEventId !== null) ramka.lastEventId = this.lastEventId;
    this.wyslij(ramka);
  }
}

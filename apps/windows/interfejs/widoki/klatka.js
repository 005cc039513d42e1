// @ts-check
// One place that schedules work for the next animation frame, so views that
// coalesce their drawing share the same fallback where frames are unavailable.

/**
 * Runs `fn` at the next animation frame of `okno` (or after about one frame
 * when the window has no frames) and returns a function that cancels it.
 * @param {Window | null | undefined} okno
 * @param {() => void} fn
 * @returns {() => void}
 */
export function zaplanujKlatke(okno, fn) {
  if (okno && typeof okno.requestAnimationFrame === 'function') {
    const id = okno.requestAnimationFrame(() => fn());
    return () => okno.cancelAnimationFrame(id);
  }
  const id = setTimeout(fn, 16);
  return () => clearTimeout(id);
}

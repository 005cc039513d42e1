// @ts-check
// Runs in the document head before the first paint: sets the theme so that no light frame
// flashes before a dark one. Loaded as a classic, synchronous script (not a module, which would
// be deferred). Text size and motion follow later, when the application applies all preferences.
(() => {
  let wybor;
  try {
    wybor = window.localStorage.getItem('axo-motyw');
  } catch {
    wybor = null;
  }
  let jasny = wybor === 'light';
  if (wybor === 'system') {
    try {
      jasny = window.matchMedia('(prefers-color-scheme: light)').matches;
    } catch {
      jasny = false;
    }
  }
  document.documentElement.setAttribute('data-theme', jasny ? 'light' : 'dark');
})();

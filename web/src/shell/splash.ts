// The boot splash painted by index.html: only main-boot paths show it; it fades out once the
// first view is ready (or after the entry module's fallback timer).

export const SPLASH_ID = 'lirn-boot-splash'
const FADE_MS = 220

export function isMainBootPath(path: string = typeof location === 'undefined' ? '/' : location.pathname): boolean {
  return path === '' || path === '/' || path === '/login' || /\/index\.html$/i.test(path)
}

function splashElement(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.getElementById(SPLASH_ID)
}

export function setSplashTheme(resolved: 'light' | 'dark'): void {
  splashElement()?.setAttribute('data-theme', resolved)
}

export function dismissBootSplash(): void {
  const splash = splashElement()
  if (!splash || splash.dataset.dismissing !== undefined) return
  splash.dataset.dismissing = ''
  splash.setAttribute('aria-busy', 'false')
  if (!isMainBootPath()) {
    splash.remove()
    return
  }
  splash.classList.add('lirn-boot-splash--hide')
  window.setTimeout(() => splash.remove(), FADE_MS)
}

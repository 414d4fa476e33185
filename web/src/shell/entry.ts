// The entry module of every window: theme first, the splash timer, then the application.
import { createApp } from 'vue'
import { ElMessage, ElMessageBox, ElNotification, provideGlobalConfig } from 'element-plus'
import zhCn from 'element-plus/es/locale/lang/zh-cn'
import 'element-plus/theme-chalk/dark/css-vars.css'
import './styles/tokens.css'
import './styles/global.css'
import './widgets/widgets.css'
import App from './App.vue'
import { fetchSettings, fetchVersion } from './api/api'
import { isDesktopShell, listen } from './desktop/desktop'
import { installErrorReporting, setErrorReportVersion } from './errorReporting'
import { createAppRouter } from './router'
import { dismissBootSplash, isMainBootPath } from './splash'
import { beginPreferenceRead, initTheme, isThemePreference, setThemePreference } from './theme'

const SPLASH_FALLBACK_MS = 45_000

const path = location.pathname
if (path.startsWith('/snip-overlay') || path.startsWith('/snip-pin')) {
  document.documentElement.style.background = '#111'
  document.body.style.background = '#111'
}

initTheme()

if (isMainBootPath()) setTimeout(dismissBootSplash, SPLASH_FALLBACK_MS)
else dismissBootSplash()

const applyReadPreference = beginPreferenceRead()
fetchSettings()
  .then(({ settings }) => {
    applyReadPreference(settings.ui_theme, { broadcast: false })
  })
  .catch(() => undefined)

if (isDesktopShell()) {
  listen('ui-theme-changed', (payload) => {
    const theme = payload && typeof payload === 'object' ? (payload as { theme?: unknown }).theme : undefined
    if (isThemePreference(theme)) setThemePreference(theme, { broadcast: false })
  }).catch(() => undefined)
}

const app = createApp(App)
installErrorReporting(app)
fetchVersion()
  .then((info) => setErrorReportVersion(info.version ?? ''))
  .catch(() => undefined)
app.use(createAppRouter())
// Dialogs sit at 3000; messages, notifications and dropdowns count up from there so they stay
// above an open dialog.
provideGlobalConfig({ locale: zhCn, zIndex: 3000 }, app, true)
app.use(ElMessage).use(ElMessageBox).use(ElNotification)
app.mount('#app')

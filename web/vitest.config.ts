import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config.ts'

export default mergeConfig(viteConfig, defineConfig({
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    passWithNoTests: false,
    // The widget library's style imports go through Vite, so modules that show toasts load in tests.
    server: { deps: { inline: ['element-plus'] } },
  },
}))

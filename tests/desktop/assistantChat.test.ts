// A streamed answer in the real host's sidebar, light and dark: the stand-in streams an answer with
// code in two languages piece by piece; the finished answer shows highlighted code in the theme's
// colours. Screenshots of both themes are kept.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { API, control, painted, signedInHost, waitFor, waitForStatus, withDesktop, type Host } from './harness'

const ANSWER = [
  '可以这样读取配置并打印：',
  '```python\nimport json\n\ndef load(path: str) -> dict:\n    """读取配置。"""\n    with open(path, encoding="utf-8") as f:\n        return json.load(f)\n```',
  'C 语言里的缓冲区长度通常写成宏：',
  '```c\n#include <stdio.h>\n#define MAX_PATH 260\nint main(void) {\n    char buf[MAX_PATH];\n    printf("%s\\n", buf);\n    return 0;\n}\n```',
  '- **注意**：路径要用绝对路径\n- 读取失败时给出清楚的错误',
].join('\n\n')

/** The answer in pieces of a few characters, 15 ms apart. */
function streamScript() {
  const pieces = ANSWER.match(/[\s\S]{1,8}/g)!
  return {
    steps: [
      ...pieces.map((delta) => ({ delayMs: 15, frame: { type: 'delta', delta } })),
      { delayMs: 50, frame: { type: 'done', answer: ANSWER, question: '怎么读配置', mode: 'daily', sources: [], refresh_projects: false } },
    ],
  }
}

async function askAndWait(host: Host): Promise<{ keyword: string; text: string }> {
  await control(API, 'POST', '/__stub/ai/chat-scripts', [streamScript()])
  await waitFor('the panel to take questions', () =>
    host.driver.execute<boolean>(`const b = document.querySelector('[data-test="chat-send"]'); return !!b && !b.disabled`),
  )
  await host.driver.execute(`
    const input = document.querySelector('[data-test="chat-input"]')
    input.value = '怎么读配置'
    input.dispatchEvent(new Event('input'))
    document.querySelector('[data-test="chat-send"]').click()`)
  // Streaming first: the answer is drawn in blocks while it grows.
  await waitFor('the answer to stream', () =>
    host.driver.execute<boolean>(`return !!document.querySelector('[data-test="chat-row"] .chat-markdown__block')`),
  )
  await waitFor('the finished answer', () =>
    host.driver.execute<boolean>(
      `const b = document.querySelector('[data-test="chat-send"]'); return !!b && !b.disabled && !!document.querySelector('[data-test="chat-row"] pre code .hljs-keyword')`,
    ),
  )
  await painted(host.driver)
  return host.driver.execute<{ keyword: string; text: string }>(`
    const rows = document.querySelectorAll('[data-test="chat-row"]')
    const answer = rows[rows.length - 1]
    return {
      keyword: getComputedStyle(answer.querySelector('pre code .hljs-keyword')).color,
      text: answer.querySelector('.chat-markdown').innerText,
    }`)
}

test('a streamed answer with highlighted code, light and dark', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop)
    const { state } = await control<{ state: { settings: Record<string, unknown> } }>(API, 'GET', '/__stub/ai')
    await control(API, 'PATCH', '/__stub/ai', { settings: { ...state.settings, llm_api_key: 'sk-test' } })
    await host.driver.execute(`location.reload()`)
    await waitForStatus(host, '就绪 · 共 0 个项目')

    const light = await askAndWait(host)
    assert.match(light.text, /import json/)
    assert.match(light.text, /MAX_PATH 260/)
    const symbols = await host.driver.execute<string[]>(
      `return [...document.querySelectorAll('pre code.language-c .hljs-symbol')].map((s) => s.textContent)`,
    )
    assert.ok(symbols.includes('MAX_PATH'), `C macros are marked: ${symbols.join(', ')}`)
    await desktop.screenshot('assistant-answer-light')

    await control(API, 'PATCH', '/__stub/state', { settings: { ui_theme: 'dark' } })
    await host.driver.execute(`localStorage.setItem('lirn-ui-theme', 'dark'); location.reload()`)
    await waitForStatus(host, '就绪 · 共 0 个项目')
    await waitFor('the dark theme', () => host.driver.execute<boolean>(`return document.documentElement.classList.contains('dark')`))
    const dark = await askAndWait(host)
    assert.equal(dark.text, light.text)
    assert.notEqual(dark.keyword, light.keyword, 'keywords take the dark theme colour')
    await desktop.screenshot('assistant-answer-dark')
    await host.stop()
  })
})

// A streamed answer in the real host's sidebar, light and dark: the stand-in streams an answer with
// code in two languages piece by piece; the finished answer shows highlighted code in the theme's
// colours. Screenshots of both themes are kept. An answer still streaming keeps its text painted
// when the main window's title bar is switched and the answer's start is scrolled back into view.
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { test } from 'node:test'
import { promisify } from 'node:util'
import {
  API,
  click,
  control,
  pageLoaded,
  painted,
  signedInHost,
  waitFor,
  waitForStatus,
  withDesktop,
  type Desktop,
  type Host,
} from './harness'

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

/** Scripts the stand-in's next answer and asks the question in the panel. */
async function ask(host: Host, question: string, script: unknown): Promise<void> {
  await control(API, 'POST', '/__stub/ai/chat-scripts', [script])
  await waitFor('the panel to take questions', () =>
    host.driver.execute<boolean>(`const b = document.querySelector('[data-test="chat-send"]'); return !!b && !b.disabled`),
  )
  await host.driver.execute(`
    const input = document.querySelector('[data-test="chat-input"]')
    input.value = ${JSON.stringify(question)}
    input.dispatchEvent(new Event('input'))
    document.querySelector('[data-test="chat-send"]').click()`)
}

async function askAndWait(host: Host): Promise<{ keyword: string; text: string }> {
  await ask(host, '怎么读配置', streamScript())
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

async function useKey(host: Host) {
  const { state } = await control<{ state: { settings: Record<string, unknown> } }>(API, 'GET', '/__stub/ai')
  await control(API, 'PATCH', '/__stub/ai', { settings: { ...state.settings, llm_api_key: 'sk-test' } })
  await host.driver.execute(`location.reload()`)
  await waitForStatus(host, '就绪 · 共 0 个项目')
}

test('a streamed answer with highlighted code, light and dark', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop)
    await useKey(host)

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

/** The share of dark (text) pixels on screen where the answer shows in the list. */
async function answerInk(desktop: Desktop, host: Host, shotName: string): Promise<number> {
  const shot = await desktop.screenshot(shotName)
  const window = await desktop.x.geometry(await host.windowTitled('Lirn 助手'))
  const box = await host.driver.execute<{ x: number; y: number; width: number; height: number }>(`
    const list = document.querySelector('[data-test="chat-list"]').getBoundingClientRect()
    const rows = document.querySelectorAll('[data-test="chat-row"]')
    const answer = rows[rows.length - 1].querySelector('.chat-markdown').getBoundingClientRect()
    const top = Math.max(list.top, answer.top)
    const bottom = Math.min(list.bottom, answer.bottom)
    return { x: Math.round(answer.left), y: Math.round(top), width: Math.round(answer.width), height: Math.round(bottom - top) }`)
  const crop = `${box.width}x${box.height}+${window.x + box.x}+${window.y + box.y}`
  const dark = ['-colorspace', 'Gray', '-threshold', '60%', '-negate', '-format', '%[fx:mean]', 'info:']
  const { stdout } = await promisify(execFile)('convert', [shot, '-crop', crop, '+repage', ...dark])
  return Number(stdout)
}

test('an answer still streaming stays painted after the title bar is switched and the list scrolled', async (t) => {
  await withDesktop(t, async (desktop) => {
    const host = await signedInHost(desktop)
    await useKey(host)
    // Far longer than the list: most of its blocks are out of view while it streams.
    const paragraphs = Array.from({ length: 60 }, (_, i) => `第 ${i + 1} 段：先读取配置，再调用**接口**处理，注意边界情况与错误处理。`)
    await ask(host, '长一点的回答', {
      steps: paragraphs.map((text) => ({ delayMs: 5, frame: { type: 'delta', delta: `${text}\n\n` } })),
      end: 'hold',
    })
    await waitFor('the whole answer streamed', () =>
      host.driver.execute<boolean>(
        `return [...document.querySelectorAll('.chat-markdown__block')].some((b) => b.textContent.includes('第 60 段'))`,
      ),
    )

    await painted(host.driver)
    assert.ok(
      await host.driver.execute<boolean>(`
        const list = document.querySelector('[data-test="chat-list"]').getBoundingClientRect()
        const blocks = document.querySelectorAll('.chat-markdown__block')
        const last = blocks[blocks.length - 1].getBoundingClientRect()
        return last.bottom <= list.bottom + 1 && last.bottom > list.top`),
      'the list keeps the end of the answer in view',
    )
    const before = await answerInk(desktop, host, 'assistant-streaming')

    // The title-bar switch of the debug tools (the main window changes its frame and its page's
    // layout), then the start of the answer scrolled into view.
    await click(host, '[data-test="open-debug-tools"]')
    await host.windowTitled('Lirn 调试')
    await host.use('debug-tools')
    await pageLoaded(host.driver)
    await click(host, '[data-test="custom-drag"]')
    await host.use('main')
    await waitFor('the main window without its own title bar', () =>
      host.driver.execute<boolean>(`return !document.querySelector('.app-shell--chrome')`),
    )
    await painted(host.driver)
    await host.driver.execute(`document.querySelector('[data-test="chat-list"]').scrollTop = 0`)
    await painted(host.driver)
    const after = await answerInk(desktop, host, 'assistant-streaming-after-title-bar-switch')
    assert.ok(
      await host.driver.execute<boolean>(`return !!document.querySelector('[data-test="chat-row"] [aria-busy="true"]')`),
      'the answer is still streaming',
    )
    assert.ok(before > 0.02 && after > before / 2, `the answer's text is painted in the list (dark share ${before} before, ${after} after)`)
    await host.stop()
  })
})

/**
 * The assistant's conversation in the main window against the stand-in's scripted chat streams:
 * an answer arrives piece by piece with its sources and is stored with the session; stopping keeps
 * what arrived; an error frame shows the fixed user text; a stream that closes early keeps what
 * arrived; a new chat during an answer is left alone by it; each chat mode keeps its own session;
 * the list keeps the end of a growing answer in view.
 */
import assert from 'node:assert/strict'
import { afterEach, describe, it } from 'node:test'
import type { Page } from 'playwright-core'
import { openPage, screenshot } from './support/browser'
import { API_ORIGIN } from './support/env'
import { issuedSession, SESSION_KEY, statusLine, useSuite } from './support/session'
import { waitFor } from './support/wait'

const suite = useSuite('assistant-chat')
let page: Page | undefined

interface StoredSession {
  id: string
  mode: string
  title: string
  messages: Array<{ role: string; content: string }>
  llm_history: Array<{ role: string; content: string }>
}
interface AiState {
  settings: Record<string, unknown>
  sessions: StoredSession[]
  activeIds: Record<string, string>
  chatRequests: Array<Record<string, unknown>>
  settingsWrites: Array<Record<string, unknown>>
}

async function ai(method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${API_ORIGIN}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  assert.ok(response.ok, `${method} ${path}: ${response.status}`)
  return response.json()
}
const aiState = async () => ((await ai('GET', '/__stub/ai')) as { state: AiState }).state
const script = (...scripts: unknown[]) => ai('POST', '/__stub/ai/chat-scripts', scripts)
const delta = (text: string, delayMs = 0) => ({ delayMs, frame: { type: 'delta', delta: text } })

async function mainWindow(chatMode = 'daily'): Promise<Page> {
  const session = await issuedSession(suite.standIn)
  await suite.standIn.api.patchState({ settings: { user_identity: 'student' } })
  const { settings } = await aiState()
  await ai('PATCH', '/__stub/ai', { settings: { ...settings, llm_api_key: 'sk-test', chat_mode: chatMode } })
  page = await openPage(suite.browser, { storage: { [SESSION_KEY]: JSON.stringify(session) } })
  await page.goto(`${suite.site.origin}/`)
  await waitFor('the main view to be ready', async () => (await statusLine(page!)).startsWith('就绪'))
  await panelReady(page)
  return page
}

/** The panel takes questions once it has shown its mode's session. */
const panelReady = (p: Page) => p.locator('[data-test="chat-send"]:not([disabled])').waitFor({ timeout: 15_000 })

async function ask(p: Page, question: string): Promise<void> {
  await p.locator('[data-test="chat-input"]').fill(question)
  await p.locator('[data-test="chat-input"]').press('Enter')
}

const rows = (p: Page) => p.locator('[data-test="chat-row"]')
const lastAnswer = (p: Page) => rows(p).last().locator('[data-test="chat-bubble"]')
/** The answer's own text (its Markdown), without the sources under it. */
async function answerText(p: Page): Promise<string> {
  const markdown = lastAnswer(p).locator('.chat-markdown').first()
  return (await markdown.count()) ? (await markdown.innerText()).trim() : ''
}

async function storedSession(mode: string): Promise<StoredSession> {
  const state = await aiState()
  return state.sessions.find((s) => s.id === state.activeIds[mode])!
}

async function chooseMode(p: Page, label: string): Promise<void> {
  await p.locator('[data-test="chat-mode"]').click()
  await p.locator('.el-select-dropdown__item:visible', { hasText: label }).click()
}

/** Folds the sidebar (the panel goes) and unfolds it again (a new panel). */
async function refold(p: Page): Promise<void> {
  await p.locator('[data-test="ai-sidebar-fold"]').click()
  await waitFor('the panel gone', async () => (await p.locator('[data-test="ai-panel"]').count()) === 0)
  await p.locator('[data-test="ai-sidebar-fold"]').click()
  await panelReady(p)
}

afterEach(async (t) => {
  if (page) await screenshot(page, t.name).catch(() => undefined)
  await page?.close()
  page = undefined
  await suite.standIn.api.reset()
})

describe('assistant chat', () => {
  it('streams an answer piece by piece with its sources and stores the turn', async () => {
    const p = await mainWindow('library')
    const sources = [
      { source_kind: 'library', title: 'a.md', path: '文档/说明/readme.md', highlight: '说明' },
      { source_kind: 'glossary', title: '周报', path: '名词库/周报' },
    ]
    const answer = '第一段，**重点**。\n\n第二段结尾。\n\n参考来源：\n- 文档/说明/readme.md'
    await script({
      steps: [
        { frame: { type: 'meta', phase: 'searching_files', sources: [] } },
        { delayMs: 300, frame: { type: 'meta', phase: 'files', sources } },
        delta('第一段，', 300),
        delta('**重点**。', 400),
        delta('\n\n第二段', 400),
        delta('结尾。\n\n参考来源：\n- 文档/说明/readme.md', 400),
        { delayMs: 400, frame: { type: 'done', answer, question: '说明在哪', mode: 'library', sources, refresh_projects: false } },
      ],
    })
    await ask(p, '说明在哪')
    await waitFor('the retrieval status', async () =>
      (await p.locator('[data-test="stream-status"]').allInnerTexts()).some((t) => t.includes('已找到 1 条本地资料，正在补充…')),
    )
    // The text grows while the stream runs: seen in at least two lengths before the end.
    const seen = new Set<string>()
    await waitFor('the answer to grow piece by piece', async () => {
      const text = await answerText(p)
      if (text) seen.add(text)
      return seen.size >= 2 && text.includes('第一段，重点。')
    }, 15_000, 20)
    assert.ok([...seen].some((t) => t === '第一段，'), `an early piece was shown alone: ${[...seen].join(' | ')}`)
    await panelReady(p)
    const final = lastAnswer(p)
    assert.equal(await final.locator('strong').innerText(), '重点')
    // With sources the answer's own reference section gives way to the list of sources.
    assert.deepEqual(await final.locator('[data-test="chat-sources"] li').allInnerTexts(), ['文档/说明/readme.md', '名词库 · 周报'])
    assert.equal(await final.locator('.chat-markdown', { hasText: '参考来源' }).count(), 0)

    await final.locator('[data-test="chat-sources"] button').click()
    await waitFor('the reveal', async () => ((await suite.standIn.api.state<{ reveals: string[] }>()).reveals).includes('文档/说明/readme.md'))

    const stored = await waitFor('the stored turn', async () => {
      const s = await storedSession('library')
      return s.messages.length === 2 ? s : false
    })
    assert.deepEqual(stored.messages, [
      { role: 'user', content: '说明在哪' },
      { role: 'assistant', content: answer },
    ])
    assert.equal(stored.title, '说明在哪')
    const [request] = (await aiState()).chatRequests
    assert.deepEqual(request, { question: '说明在哪', mode: 'library', include_projects: true })
  })

  it('stop keeps what arrived, marks it stopped, and the daily model context keeps the turn', async () => {
    const p = await mainWindow('daily')
    await script({ steps: [delta('已经写了一半'), delta('，还在写', 200)], end: 'hold' })
    await ask(p, '写一首诗')
    await waitFor('the partial answer', async () => (await answerText(p)).includes('还在写'))
    await p.locator('[data-test="chat-stop"]').click()
    await waitFor('the stopped answer', async () => (await answerText(p)) === '已经写了一半，还在写\n\n（已停止回答）')
    await panelReady(p)
    const stored = await waitFor('the stored stop', async () => {
      const s = await storedSession('daily')
      return s.messages.length === 2 ? s : false
    })
    assert.equal(stored.messages[1]!.content, '已经写了一半，还在写\n\n（已停止回答）')
    assert.deepEqual(stored.llm_history, [
      { role: 'user', content: '写一首诗' },
      { role: 'assistant', content: '已经写了一半，还在写' },
    ])

    // The next question carries that context.
    await ask(p, '继续')
    await waitFor('the second request', async () => (await aiState()).chatRequests.length === 2)
    assert.deepEqual((await aiState()).chatRequests[1]!.history, stored.llm_history)
  })

  it('an error frame and a failure before the stream show the fixed texts', async () => {
    const p = await mainWindow('knowledge')
    const { settings } = await aiState()
    await ai('PATCH', '/__stub/ai', { settings: { ...settings, ima_client_id: 'c', ima_api_key: 'k', knowledge_base_id: 'kb-1' } })
    await p.reload()
    await panelReady(p)
    await script(
      { steps: [delta('半句'), { delayMs: 100, frame: { type: 'error', message: 'upstream 502 Bad Gateway' } }] },
      { steps: [], failStatus: 429, failDetail: 'ai_proxy_rate_limited' },
    )
    await ask(p, '问题一')
    await waitFor('the error text', async () => (await answerText(p)) === '出错了：Lirn 云端 AI 暂时不可用，请稍后重试')
    await panelReady(p)
    await ask(p, '问题二')
    await waitFor('the rate-limit text', async () => (await answerText(p)) === '出错了：Lirn 云端 AI 请求过于频繁，请稍后再试')
    const stored = await waitFor('both failures stored', async () => {
      const s = await storedSession('knowledge')
      return s.messages.length === 4 ? s : false
    })
    assert.equal(stored.messages[3]!.content, '出错了：Lirn 云端 AI 请求过于频繁，请稍后再试')
    assert.ok(!('history' in (await aiState()).chatRequests[0]!), 'no model context outside the daily mode')
  })

  it('a long code line scrolls sideways while the answer streams and after it ended', async () => {
    const p = await mainWindow('daily')
    const line = (name: string) => `const ${name} = '${'长'.repeat(120)}'`
    await script({ steps: [delta(`先看：\n\n\`\`\`ts\n${line('done')}\n\`\`\`\n\n再看：\n\n\`\`\`ts\n${line('open')}`)], end: 'hold' })
    await ask(p, '长代码')
    const code = (name: string) => lastAnswer(p).locator('pre code', { hasText: `const ${name}` })
    const scrollsSideways = async (name: string) => {
      const box = (await code(name).boundingBox())!
      await p.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
      // How far the line is scrolled, whichever of the code and its frame is the scroller.
      const offset = () => code(name).evaluate((el) => el.scrollLeft + el.parentElement!.scrollLeft)
      const before = await offset()
      await waitFor(`the ${name} line to scroll`, async () => {
        await p.mouse.wheel(120, 0)
        return (await offset()) > before
      }, 15_000)
    }
    // A closed fence (highlighted) and the one still open, both while the answer streams.
    await waitFor('both code blocks', async () => (await code('open').count()) === 1 && (await code('done').count()) === 1, 15_000)
    await scrollsSideways('done')
    await scrollsSideways('open')
    await p.locator('[data-test="chat-stop"]').click()
    await panelReady(p)
    await scrollsSideways('done')
  })

  it('the list sits at its top while short and keeps the end of a growing answer in view', async () => {
    const p = await mainWindow('daily')
    const list = p.locator('[data-test="chat-list"]')
    const paragraph = (n: number) => `第 ${n} 段：先读取配置，再调用接口处理，注意边界情况与错误处理。`
    await script(
      { steps: [delta('短回答。'), { frame: { type: 'done', answer: '短回答。', question: '短', mode: 'daily', sources: [] } }] },
      { steps: Array.from({ length: 80 }, (_, i) => delta(`${paragraph(i + 1)}\n\n`, 50)), end: 'hold' },
    )
    await ask(p, '短')
    await waitFor('the short answer', async () => (await answerText(p)) === '短回答。')
    await panelReady(p)
    const frame = (await list.boundingBox())!
    assert.ok((await rows(p).first().boundingBox())!.y - frame.y < 24, 'a short conversation starts at the top of the list')

    /** The newest block's bottom is inside the list's view; gives the answer's text then. */
    const endInView = async () => {
      const last = (await p.locator('.chat-markdown__block').last().boundingBox())!
      const bottom = last.y + last.height
      return bottom <= frame.y + frame.height + 1 && bottom > frame.y ? answerText(p) : false
    }
    const paragraphs = (text: string) => text.split('\n').filter(Boolean).length
    await ask(p, '长')
    const early = await waitFor('the answer to grow with its end in view', async () => {
      const text = await endInView()
      return text && paragraphs(text) >= 10 ? text : false
    }, 20_000, 20)
    assert.ok(await list.evaluate((el) => el.scrollHeight > el.clientHeight), 'the answer is longer than the list')
    // Scrolled to the top by hand while the answer goes on, the list goes back to its end.
    await list.evaluate((el) => (el.scrollTop = 0))
    await waitFor('the list back at the end of a longer answer', async () => {
      const text = await endInView()
      return !!text && paragraphs(text) > paragraphs(early) + 2
    }, 20_000, 20)
  })

  it('a stream that closes without its end keeps what arrived and says so', async () => {
    const p = await mainWindow('daily')
    await script({ steps: [delta('只收到这些')] })
    await ask(p, '断线测试')
    await waitFor('the interrupted answer', async () => (await answerText(p)) === '只收到这些\n\n（回答中断，连接已关闭）')
    await panelReady(p)
    const stored = await waitFor('the stored answer', async () => {
      const s = await storedSession('daily')
      return s.messages.length === 2 ? s : false
    })
    assert.equal(stored.messages[1]!.content, '只收到这些\n\n（回答中断，连接已关闭）')
  })

  it('a session loaded from the history during an answer stops it and nothing is saved over either session', async () => {
    const stored = { role: 'user', content: '历史问题' }
    const reply = { role: 'assistant', content: '历史回答' }
    await ai('PATCH', '/__stub/ai', {
      sessions: [
        { id: 's1', title: '历史对话', mode: 'daily', messages: [stored, reply], llm_history: [stored, reply], updated_at: '2026-01-01T09:00:00' },
        { id: 's2', title: '', mode: 'daily', messages: [], llm_history: [], updated_at: '2026-01-02T09:00:00' },
      ],
      activeIds: { daily: 's2' },
      nextSessionId: 3,
    })
    const p = await mainWindow('daily')
    await script({ steps: [delta('正在回答的内容')], end: 'hold' })
    await ask(p, '新问题')
    await waitFor('the answer to stream', async () => (await answerText(p)).includes('正在回答的内容'))
    await p.locator('button[title="聊天记录"]').click()
    await p.locator('[data-test="history-item"]', { hasText: '历史对话' }).click()
    await p.locator('[data-test="history-open"]').click()
    await waitFor('the loaded session', async () => {
      const texts = await rows(p).allInnerTexts()
      return texts.length === 2 && texts[0]!.includes('历史问题') && texts[1]!.includes('历史回答')
    })
    await panelReady(p)
    // The loaded session answers the next question with its own context.
    await ask(p, '接着问')
    await waitFor('the next answer', async () => (await answerText(p)).includes('这是一个示例回答'))
    await panelReady(p)
    const state = await waitFor('the next turn stored', async () => {
      const st = await aiState()
      return st.sessions.find((s) => s.id === 's1')!.messages.length === 4 ? st : false
    })
    assert.deepEqual(state.chatRequests[1]!.history, [stored, reply])
    assert.deepEqual(state.sessions.find((s) => s.id === 's2')!.messages, [], 'the stopped answer was saved nowhere')
    assert.deepEqual(
      state.sessions.find((s) => s.id === 's1')!.messages.map((m) => m.content),
      ['历史问题', '历史回答', '接着问', state.sessions.find((s) => s.id === 's1')!.messages[3]!.content],
    )
    assert.equal((await rows(p).allInnerTexts()).some((t) => t.includes('正在回答的内容')), false)
  })

  it('folding and unfolding shows a loaded session as stored, so no turn asked meanwhile is lost', async () => {
    const stored = { role: 'user', content: '历史问题' }
    const reply = { role: 'assistant', content: '历史回答' }
    await ai('PATCH', '/__stub/ai', {
      sessions: [
        { id: 's1', title: '历史对话', mode: 'daily', messages: [stored, reply], llm_history: [stored, reply], updated_at: '2026-01-01T09:00:00' },
        { id: 's2', title: '', mode: 'daily', messages: [], llm_history: [], updated_at: '2026-01-02T09:00:00' },
      ],
      activeIds: { daily: 's2' },
      nextSessionId: 3,
    })
    const p = await mainWindow('daily')
    await p.locator('button[title="聊天记录"]').click()
    await p.locator('[data-test="history-item"]', { hasText: '历史对话' }).click()
    await p.locator('[data-test="history-open"]').click()
    await waitFor('the loaded session', async () => (await rows(p).count()) === 2)
    await panelReady(p)
    await ask(p, '第二问')
    await waitFor('the second answer', async () => (await answerText(p)).includes('第二问'))
    await panelReady(p)
    await waitFor('the second turn stored', async () => (await aiState()).sessions.find((s) => s.id === 's1')!.messages.length === 4)

    await refold(p)
    await waitFor('the session as stored, with the turn asked after loading it', async () => {
      const texts = await rows(p).allInnerTexts()
      return texts.length === 4 && texts[2]!.includes('第二问')
    })
    await ask(p, '第三问')
    await waitFor('the third answer', async () => (await answerText(p)).includes('第三问'))
    const state = await waitFor('the third turn stored', async () => {
      const st = await aiState()
      return st.sessions.find((s) => s.id === 's1')!.messages.length === 6 ? st : false
    })
    const s1 = state.sessions.find((s) => s.id === 's1')!
    assert.deepEqual(s1.messages.slice(0, 3).map((m) => m.content), ['历史问题', '历史回答', '第二问'])
    assert.deepEqual(state.chatRequests.at(-1)!.history, s1.llm_history.slice(0, 4), 'the model is sent every earlier turn')
  })

  it('folding and unfolding after a mode switch shows the switched mode and its session', async () => {
    const turn = (content: string, role = 'user') => ({ role, content })
    await ai('PATCH', '/__stub/ai', {
      sessions: [
        { id: 's1', title: '日常对话', mode: 'daily', messages: [turn('日常问题'), turn('日常回答', 'assistant')], llm_history: [], updated_at: '2026-01-01T09:00:00' },
        { id: 's2', title: '资料库对话', mode: 'library', messages: [turn('资料库问题'), turn('资料库回答', 'assistant')], llm_history: [], updated_at: '2026-01-01T09:00:00' },
      ],
      activeIds: { daily: 's1', library: 's2' },
      nextSessionId: 3,
    })
    const p = await mainWindow('daily')
    await p.locator('button[title="聊天记录"]').click()
    await p.locator('[data-test="history-item"]', { hasText: '日常对话' }).click()
    await p.locator('[data-test="history-open"]').click()
    await waitFor('the daily session', async () => (await rows(p).allInnerTexts()).some((t) => t.includes('日常问题')))
    await chooseMode(p, '资料库')
    await waitFor('the library session', async () => (await rows(p).allInnerTexts()).some((t) => t.includes('资料库问题')))
    await waitFor('the mode stored', async () => (await aiState()).settings.chat_mode === 'library')

    await refold(p)
    await waitFor('the library session again', async () => (await rows(p).allInnerTexts()).some((t) => t.includes('资料库问题')))
    assert.equal(await p.locator('[data-test="chat-mode"] .el-select__selected-item:not(.is-hidden)').first().innerText(), '资料库')
    assert.equal(await p.locator('[data-test="chat-send"]').innerText(), '提问')
  })

  it('a new chat that cannot be created leaves the old session untouched by the next turn', async () => {
    const turn = (content: string, role = 'user') => ({ role, content })
    const old = [turn('旧问题'), turn('旧回答', 'assistant')]
    await ai('PATCH', '/__stub/ai', {
      sessions: [{ id: 's1', title: '旧对话', mode: 'daily', messages: old, llm_history: old, updated_at: '2026-01-01T09:00:00' }],
      activeIds: { daily: 's1' },
      nextSessionId: 2,
    })
    const p = await mainWindow('daily')
    await waitFor('the old session', async () => (await rows(p).count()) === 2)
    await suite.standIn.api.addFault({ method: 'POST', path: '/api/ai/sessions', times: 1, status: 500, body: { detail: '会话文件只读' } })
    await p.locator('button[title="新建对话"]').click()
    await p.locator('.el-message', { hasText: '会话文件只读' }).waitFor()
    await panelReady(p)
    await ask(p, '新问题')
    await waitFor('the answer', async () => (await answerText(p)).includes('新问题'))
    await panelReady(p)
    const stored = (await aiState()).sessions.find((s) => s.id === 's1')!
    assert.deepEqual(stored.messages, old, 'the old session keeps its turns')
    assert.deepEqual((await aiState()).chatRequests.at(-1)!.history, [], 'the new conversation starts without the old context')
  })

  it('a recommendation that arrives while the first session loads is shown with it and stays', async () => {
    await suite.standIn.api.patchState({
      projectStore: {
        pending: {
          signal: { id: 'sig-1', scene_key: 'weekly', display_text: '该写周报了', project_ids: [], actions: [{ id: 'dismiss', label: '先不写' }] },
          boost_project_ids: [],
        },
      },
    })
    // The first session answers late, after the poll has handed the recommendation over.
    await suite.standIn.api.addFault({ method: 'GET', path: '/api/ai/sessions/active', delayMs: 2500, times: 1 })
    const p = await mainWindow('daily')
    const acks = async () => (await suite.standIn.api.state<{ projectStore: { acks: Array<{ kind: string }> } }>()).projectStore.acks
    await waitFor('the recommendation acknowledged as shown', async () => (await acks()).some((a) => a.kind === 'shown'))
    await waitFor('the recommendation in the chat', async () => (await rows(p).allInnerTexts()).some((t) => t.includes('该写周报了')))
    assert.equal((await acks()).filter((a) => a.kind === 'shown').length, 1)
    assert.equal(await p.locator('[data-test="recommend-actions"]').count(), 1)
  })

  it('switching the mode and back shows each mode\'s own session', async () => {
    const p = await mainWindow('daily')
    await ask(p, '日常问题')
    await waitFor('the daily answer', async () => (await answerText(p)).includes('这是一个示例回答'))
    await panelReady(p)
    await waitFor('the daily turn stored', async () => (await storedSession('daily')).messages.length === 2)

    await chooseMode(p, '资料库')
    await waitFor('the library session', async () => (await aiState()).activeIds.library !== undefined)
    await waitFor('the empty library conversation', async () => (await rows(p).count()) === 0)
    assert.equal(await p.locator('[data-test="chat-send"]').innerText(), '提问')
    await ask(p, '资料库问题')
    await waitFor('the library answer', async () => (await answerText(p)).includes('这是一个示例回答'))
    await panelReady(p)

    await chooseMode(p, '日常')
    await waitFor('the daily conversation again', async () => {
      const texts = await rows(p).allInnerTexts()
      return texts.length === 2 && texts[0]!.includes('日常问题')
    })
    const state = await aiState()
    assert.equal(state.settings.chat_mode, 'daily')
    assert.deepEqual(
      state.settingsWrites.map((w) => w.chat_mode),
      ['library', 'daily'],
    )
    assert.equal((await storedSession('library')).messages[0]!.content, '资料库问题')
  })
})

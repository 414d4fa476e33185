// The stand-in's toolbox: a few system tools with their command phrases, and a desktop
// classification whose preview, AI suggestion, apply and undo work on a scripted desktop.
import { fail, ok, type Router } from './http'

type Json = Record<string, unknown>

export interface ToolboxState {
  tools: Array<{ id: string; name: string; description: string; aliases: string[] }>
  runs: Json[]
  desktopRoot: string
  entries: Json[]
  suggestedKeep: string[]
  autoArrange: boolean
  lastUndo: { moves: Json[] } | null
  applies: Json[]
}

export function seedToolbox(): ToolboxState {
  return {
    tools: [
      { id: 'desktop_smart_classify', name: '桌面智能分类', description: '把桌面顶层的快捷方式归入分类文件夹', aliases: ['整理桌面'] },
      { id: 'desktop_bottom_dock', name: '桌面底栏', description: '把桌面图标排成底栏', aliases: [] },
      { id: 'clean_temp', name: '清理临时文件', description: '删除系统临时目录中的过期文件', aliases: ['清理一下', '清临时文件', '清缓存'] },
    ],
    runs: [],
    desktopRoot: 'C:\\Users\\demo\\Desktop',
    entries: [
      { path: 'C:\\Users\\demo\\Desktop\\微信.lnk', name: '微信.lnk', kind: 'file', action: 'move', category_id: 'chat', category_name: '社交', dest_path: 'C:\\Users\\demo\\Desktop\\社交\\微信.lnk' },
      { path: 'C:\\Users\\demo\\Desktop\\VS Code.lnk', name: 'VS Code.lnk', kind: 'file', action: 'move', category_id: 'shortcuts', category_name: '快捷方式', dest_path: 'C:\\Users\\demo\\Desktop\\快捷方式\\VS Code.lnk' },
      { path: 'C:\\Users\\demo\\Desktop\\回收站.lnk', name: '回收站.lnk', kind: 'file', action: 'keep', category_id: '', category_name: '', dest_path: '', reason: 'keep_names' },
      { path: 'C:\\Users\\demo\\Desktop\\报告', name: '报告', kind: 'dir', action: 'keep_entry', category_id: '', category_name: '', dest_path: '' },
    ],
    suggestedKeep: ['VS Code.lnk'],
    autoArrange: true,
    lastUndo: null,
    applies: [],
  }
}

function isObject(value: unknown): value is Json {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

export function createToolbox() {
  let state = seedToolbox()
  return {
    register(routes: Router, control: Router) {
      routes
        .add('GET', '/api/toolbox/tools', () => ok({ tools: state.tools }))
        .add('POST', '/api/toolbox/run', (req) => {
          const body = isObject(req.body) ? req.body : {}
          const tool = state.tools.find((t) => t.id === body.tool_id)
          if (!tool) return fail(404, `未知工具：${String(body.tool_id ?? '')}`)
          state.runs.push(body)
          const align = typeof body.align === 'string' ? `（${body.align}）` : ''
          return ok({ message: `「${tool.name}」已完成${align}` })
        })
        .add('PUT', '/api/toolbox/tools/:id/aliases', (req) => {
          const tool = state.tools.find((t) => t.id === req.params.id)
          if (!tool) return fail(404, `未知工具：${req.params.id}`)
          const list = isObject(req.body) && Array.isArray(req.body.aliases) ? req.body.aliases : null
          if (!list) return fail(400, '缺少 aliases')
          tool.aliases = [...new Set(list.map((a) => String(a).trim()).filter(Boolean))]
          return ok({ aliases: tool.aliases })
        })
        .add('GET', '/api/toolbox/desktop-classify/settings', () =>
          ok({ auto_arrange_after_classify: state.autoArrange, has_last_undo: !!state.lastUndo?.moves.length }),
        )
        .add('POST', '/api/toolbox/desktop-classify/preview', () => ok({ desktop_root: state.desktopRoot, entries: state.entries }))
        .add('POST', '/api/toolbox/desktop-classify/suggest', () =>
          ok({ suggested_keep_names: state.suggestedKeep, note: state.suggestedKeep.length ? '常用的开发工具建议留在桌面' : '' }),
        )
        .add('POST', '/api/toolbox/desktop-classify/apply', (req) => {
          const body = isObject(req.body) ? req.body : {}
          state.applies.push(body)
          const keep = new Set(Array.isArray(body.keep_names) ? body.keep_names.map(String) : [])
          const moved = state.entries.filter((e) => e.kind === 'file' && e.action === 'move' && !keep.has(String(e.name)))
          state.lastUndo = { moves: moved.map((e) => ({ from: e.path, to: e.dest_path })) }
          const byCategory: Record<string, number> = {}
          for (const e of moved) byCategory[String(e.category_name)] = (byCategory[String(e.category_name)] ?? 0) + 1
          return ok({ success_count: moved.length, failure_count: 0, last_undo: state.lastUndo, summary: { by_category: byCategory } })
        })
        .add('POST', '/api/toolbox/desktop-classify/cancel-pending', () => ok())
        .add('POST', '/api/toolbox/desktop-classify/undo', () => {
          const count = state.lastUndo?.moves.length ?? 0
          state.lastUndo = null
          return ok({ success_count: count, failure_count: 0 })
        })
      control
        .add('GET', '/__stub/toolbox', () => ok(state))
        .add('PUT', '/__stub/toolbox', (req) => {
          if (!isObject(req.body)) return fail(400, 'a JSON object is needed')
          Object.assign(state, req.body)
          return ok(state)
        })
    },
    reset() {
      state = seedToolbox()
    },
  }
}

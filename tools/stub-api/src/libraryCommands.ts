// The stand-in's library commands typed in the chat: category management ("新增周报类",
// "删除旧资料类", "列出类目") and the request to update the weekly-report index. Texts it does not
// understand are refused with the fixed texts the front end tells apart from failures.
import { fail, ok, type Router } from './http'

type Json = Record<string, unknown>

const ADD = /^(?:请)?(?:帮我)?(?:新增|增加|添加|新建)(?:一个)?[「“"]?(.+?)[」”"]?(?:类目|分类|类)$/
const REMOVE = /^(?:请)?(?:帮我)?(?:删除|移除|去掉)(?:一个)?[「“"]?(.+?)[」”"]?(?:类目|分类|类)$/
const LIST = /(?:列出|显示|查看|有哪些).{0,16}(?:类目|分类)/
const WEEKLY = /(?:更新|刷新|同步).{0,12}(?:周报|周学习总结|学习总结)|(?:周报|周学习总结|学习总结).{0,8}(?:更新|刷新|同步)/

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.map(String) : [])

function message(body: unknown): string {
  return body && typeof body === 'object' ? String((body as Json).message ?? '').trim() : ''
}

export function registerLibraryCommands(routes: Router, library: () => Json, weeklySync: () => Json): void {
  function categories(): string[] {
    const settings = library()
    return [...new Set([...texts(settings.preset_categories), ...texts(settings.custom_categories)])]
  }
  function setCustom(custom: string[]): string[] {
    const settings = library()
    settings.custom_categories = custom
    settings.categories = categories()
    return settings.categories as string[]
  }

  routes
    .add('POST', '/api/library/taxonomy-chat', (req) => {
      const text = message(req.body)
      const custom = texts(library().custom_categories)
      const added = ADD.exec(text)?.[1]?.trim()
      if (added) {
        if (categories().includes(added)) return ok({ reply: `类目「${added}」已存在`, success: false, intent: 'add_category', categories: categories() })
        return ok({ reply: `已新增类目「${added}」`, success: true, intent: 'add_category', categories: setCustom([...custom, added]) })
      }
      const removed = REMOVE.exec(text)?.[1]?.trim()
      if (removed) {
        if (!custom.includes(removed)) return ok({ reply: `没有可删除的自定义类目「${removed}」`, success: false, intent: 'remove_category', categories: categories() })
        return ok({ reply: `已删除类目「${removed}」`, success: true, intent: 'remove_category', categories: setCustom(custom.filter((c) => c !== removed)) })
      }
      if (LIST.test(text)) return ok({ reply: `当前类目：${categories().join('、')}`, success: true, intent: 'list_categories', categories: categories() })
      return fail(400, `无法识别为类目管理指令：${text}`)
    })
    .add('POST', '/api/library/weekly-index-chat', (req) => {
      const text = message(req.body)
      if (!WEEKLY.test(text)) return fail(400, `无法识别为更新周报索引指令：${text}`)
      const numbers = weeklySync()
      return ok({ reply: `已更新周报索引：匹配 ${numbers.matched ?? 0} 个，更新 ${numbers.upserted ?? 0} 个，移除 ${numbers.removed ?? 0} 个` })
    })
}

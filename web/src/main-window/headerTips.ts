// The tips the main window's header shows, in rotation or for the region under the pointer.
export type HeaderTipId = 'default' | 'drag_doc' | 'learning' | 'sidebar' | 'new_project'
export type HeaderTipZone = 'project_list' | 'learning' | 'doc_center' | 'sidebar' | 'new_project'

export interface HeaderTip {
  id: HeaderTipId
  text: string
}

export const headerTips: Readonly<Record<HeaderTipId, HeaderTip>> = {
  default: { id: 'default', text: '项目环境一键启动' },
  drag_doc: { id: 'drag_doc', text: '拖住项目标题，放到「文档中心」可快速打开' },
  learning: { id: 'learning', text: '先定「学习目标」，再生成带清单的学习项目' },
  sidebar: { id: 'sidebar', text: '左侧助手可查本地资料库，也能整理文件夹进项目' },
  new_project: { id: 'new_project', text: '点「+」新建项目，绑定根目录，并勾选要启动的程序' },
}

export const headerTipRotation: readonly HeaderTipId[] = ['default', 'drag_doc', 'learning', 'sidebar', 'new_project']

const ZONE_TIPS: Record<HeaderTipZone, HeaderTipId> = {
  project_list: 'drag_doc',
  learning: 'learning',
  doc_center: 'drag_doc',
  sidebar: 'sidebar',
  new_project: 'new_project',
}

export function headerTipFor(state: { dragging: boolean; zone: string | null; rotationIndex: number }): HeaderTip {
  if (state.dragging) return headerTips.drag_doc
  if (state.zone) return headerTips[ZONE_TIPS[state.zone as HeaderTipZone] ?? 'default'] ?? headerTips.default
  const n = headerTipRotation.length
  return headerTips[headerTipRotation[((state.rotationIndex % n) + n) % n]!]
}

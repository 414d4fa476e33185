import { afterEach, describe, expect, it, vi } from 'vitest'
import { base64ToBytes, bytesToBase64 } from './base64'
import * as clipboard from './clipboard'
import * as dialog from './dialog'
import * as fs from './fs'
import * as globalShortcut from './globalShortcut'
import { Image } from './image'
import * as notification from './notification'
import * as path from './path'
import { installFakeBridge, type FakeBridge } from './testing'

let fake: FakeBridge
afterEach(() => fake.uninstall())

const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff])

describe('plugin calls', () => {
  const cases: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
    ['fs.writeFile', () => fs.writeFile('/d/a.png', png), 'fs:write_file', { path: '/d/a.png', data: 'iVBORwD/' }],
    ['fs.writeTextFile append', () => fs.writeTextFile('/d/a.md', '# 标题', { append: true }), 'fs:write_text_file', { path: '/d/a.md', data: '# 标题', options: { append: true } }],
    ['fs.mkdir', () => fs.mkdir('/d/x', { recursive: true }), 'fs:mkdir', { path: '/d/x', options: { recursive: true } }],
    ['fs.rename', () => fs.rename('/d/a', '/d/b'), 'fs:rename', { oldPath: '/d/a', newPath: '/d/b' }],
    ['fs.copyFile', () => fs.copyFile('/d/a', '/d/b'), 'fs:copy_file', { fromPath: '/d/a', toPath: '/d/b' }],
    ['dialog.open', () => dialog.open({ directory: true, title: '选择文件夹' }), 'dialog:open', { options: { directory: true, title: '选择文件夹' } }],
    ['dialog.save', () => dialog.save({ filters: [{ name: 'PNG 图片', extensions: ['png'] }] }), 'dialog:save', { options: { filters: [{ name: 'PNG 图片', extensions: ['png'] }] } }],
    ['clipboard.writeImage', () => clipboard.writeImage(png), 'clipboard:write_image', { image: 'iVBORwD/' }],
    ['path.resolveDirectory', () => path.documentDir(), 'path:resolve_directory', { directory: 'Document' }],
    ['path.basename', () => path.basename('/a/b.md', '.md'), 'path:basename', { path: '/a/b.md', ext: '.md' }],
    ['path.join', () => path.join('/a', 'b'), 'path:join', { paths: ['/a', 'b'] }],
    ['notification.sendNotification text', () => notification.sendNotification('完成'), 'notification:notify', { options: { title: '完成' } }],
    ['image.fromBytes', () => Image.fromBytes(png), 'image:from_bytes', { bytes: 'iVBORwD/' }],
  ]

  it.each(cases)('%s sends its key and arguments', async (_, run, cmd, args) => {
    fake = installFakeBridge('main')
    fake.handle(cmd, () => null)
    await run()
    expect(fake.calls).toEqual([{ cmd, args }])
  })

  it('carries bytes as Base64 both ways, large ones included', () => {
    const big = new Uint8Array(70_000).map((_, i) => (i * 7) & 0xff)
    // Compared by hand: a deep equality over 70,000 elements is slow enough to time out on a busy
    // machine.
    const back = base64ToBytes(bytesToBase64(big))
    expect(back.length).toBe(big.length)
    expect(back.findIndex((value, i) => value !== big[i])).toBe(-1)
    expect(bytesToBase64(new Uint8Array())).toBe('')
  })

  it('reads a text file line by line until the host answers null', async () => {
    fake = installFakeBridge('main')
    const lines = ['一', '', 'three']
    fake.handle('fs:read_text_file_lines', () => 9)
    fake.handle('fs:read_text_file_lines_next', () => lines.shift() ?? null)
    const read: string[] = []
    for await (const line of await fs.readTextFileLines('/d/a.txt')) read.push(line)
    expect(read).toEqual(['一', '', 'three'])
    expect(fake.callsOf('fs:read_text_file_lines_next').every((args) => args.rid === 9)).toBe(true)
  })
})

describe('global shortcuts', () => {
  it('routes each press to the handler of its shortcut and forgets unregistered ones', async () => {
    fake = installFakeBridge('main')
    fake.handle('global-shortcut:register', () => null)
    fake.handle('global-shortcut:unregister', () => null)
    const f2 = vi.fn()
    const other = vi.fn()
    await globalShortcut.register('F2', f2)
    await globalShortcut.register(['Ctrl+Shift+A'], other)
    fake.emit('lirn://global-shortcut', { shortcut: 'F2', id: 1, state: 'Pressed' }, 'main')
    await globalShortcut.unregister('F2')
    fake.emit('lirn://global-shortcut', { shortcut: 'F2', id: 1, state: 'Released' }, 'main')

    expect(f2.mock.calls).toEqual([[{ shortcut: 'F2', id: 1, state: 'Pressed' }]])
    expect(other).not.toHaveBeenCalled()
    expect(fake.callsOf('event:listen')).toHaveLength(1)
    expect(fake.callsOf('global-shortcut:register')).toEqual([{ shortcuts: ['F2'] }, { shortcuts: ['Ctrl+Shift+A'] }])
  })

  it('keeps no handler when the host refuses the shortcut', async () => {
    fake = installFakeBridge('main')
    fake.handle('global-shortcut:register', () => {
      throw 'HotKey already registered'
    })
    const handler = vi.fn()
    await expect(globalShortcut.register('F3', handler)).rejects.toBe('HotKey already registered')
    fake.emit('lirn://global-shortcut', { shortcut: 'F3', id: 2, state: 'Pressed' }, 'main')
    expect(handler).not.toHaveBeenCalled()
  })
})

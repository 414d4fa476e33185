import { afterEach, describe, expect, it } from 'vitest'
import { installFakeBridge, type FakeBridge } from '../../framework/testing'
import {
  isAbsoluteWindowsPath,
  joinWindowsPath,
  launchTargetDefaultPathForTests as defaultPath,
  pickLaunchTarget,
  resolveWindowsPath,
  toBackslashes,
} from './nativeDialog'

let host: FakeBridge | undefined
afterEach(() => {
  host?.uninstall()
  host = undefined
})

describe('launch-target dialogs', () => {
  it('offers the programs of this desktop when picking a program, then every file', async () => {
    host = installFakeBridge('main')
    host.handle('dialog:open', () => '/opt/tools/run')
    expect(await pickLaunchTarget('app', '/opt/tools/old')).toBe('/opt/tools/run')
    expect(host.callsOf('dialog:open')).toEqual([
      {
        options: {
          title: '选择程序',
          directory: false,
          multiple: false,
          defaultPath: '/opt/tools',
          filters: [
            { name: '可执行文件', extensions: ['AppImage', 'desktop'], executable: true },
            { name: '所有文件', extensions: ['*'] },
          ],
        },
      },
    ])
  })
})

describe('Windows path helpers', () => {
  it.each([
    ['C:\\x', true],
    [' d:/x ', true],
    ['\\\\server\\share', true],
    ['C:', false],
    ['x/y', false],
    ['/home/u', false],
  ])('isAbsoluteWindowsPath(%j) = %s', (text, expected) => {
    expect(isAbsoluteWindowsPath(text)).toBe(expected)
  })

  it.each<[string[], string]>([
    [['D:\\a', 'b/c'], 'D:\\a\\b\\c'],
    [['x', 'E:/y'], 'E:\\y'],
    [['D:\\a', 'E:\\b', 'c'], 'E:\\b\\c'],
    [['D:\\lib\\', 'x'], 'D:\\lib\\x'],
    [['X:', ' a ', '', 'b\\\\c'], 'X:\\a\\b\\c'],
    [['', ' '], ''],
    [['/home/u/lib/', 'cat\\f.txt'], '/home/u/lib/cat/f.txt'],
  ])('joinWindowsPath(%j) = %j', (parts, expected) => {
    expect(joinWindowsPath(...parts)).toBe(expected)
  })

  it('resolves relative values against the base and keeps absolute ones', () => {
    expect(resolveWindowsPath('D:\\lib', 'cat/f.exe')).toBe('D:\\lib\\cat\\f.exe')
    expect(resolveWindowsPath('D:\\lib', 'E:/tools/x.exe')).toBe('E:\\tools\\x.exe')
    expect(resolveWindowsPath('D:\\lib', '  ')).toBe('')
    expect(toBackslashes(' a/b/c ')).toBe('a\\b\\c')
  })

  it.each<[string, string, string | undefined]>([
    ['app', 'C:/Tools/x.exe', 'C:\\Tools'],
    ['txt', 'C:\\list.txt', undefined],
    ['folder', 'D:/work', 'D:\\work'],
    ['scan', 'relative/dir', undefined],
    ['app', '/opt/tools/x', '/opt/tools'],
  ])('a %s dialog for %j opens in %j', (kind, current, expected) => {
    expect(defaultPath(kind, current)).toBe(expected)
  })
})

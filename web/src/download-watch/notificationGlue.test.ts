import { afterEach, describe, expect, it, vi } from 'vitest'
import { installFakeBridge, type FakeBridge } from '../framework/testing'
import { formatDownloadSize, hostRaisesToasts, listenDownloadActivation, listenDownloadDetected, sendDownloadNotification } from './notificationGlue'

describe('download-watch notification glue', () => {
  let fake: FakeBridge | null = null
  afterEach(() => {
    fake?.uninstall()
    fake = null
  })

  it('asks the host whether it raises notifications, whatever the user agent says', async () => {
    const agent = vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Windows NT 10.0; Win64; x64)')
    expect(hostRaisesToasts()).toBe(false) // a plain browser: no host
    fake = installFakeBridge('main', {})
    fake.handle('notification:notify', () => null)
    expect(hostRaisesToasts()).toBe(false)
    expect(await sendDownloadNotification('a.zip', '1.0 KB', '/dl/a.zip')).toBe(true)
    fake.uninstall()
    agent.mockReturnValue('Mozilla/5.0 (X11; Linux x86_64)')
    fake = installFakeBridge('main', { nativeNotifications: true })
    expect(hostRaisesToasts()).toBe(true)
    expect(await sendDownloadNotification('a.zip', '1.0 KB', '/dl/a.zip')).toBe(false)
    expect(fake.callsOf('notification:notify')).toEqual([])
    agent.mockRestore()
  })

  it('passes host reports with a path on, and activations with their target', async () => {
    fake = installFakeBridge('main', { nativeNotifications: true })
    fake.handle('focus_main_window', () => null)
    const detected: unknown[] = []
    const activated: (string | undefined)[] = []
    await listenDownloadDetected((p) => detected.push(p))
    await listenDownloadActivation((p) => activated.push(p))
    fake.emit('download-watch-shell-detected', { path: '', name: 'x' })
    fake.emit('download-watch-shell-detected', { path: '/dl/a.zip', name: 'a.zip', size_bytes: 3, background_notified: true })
    fake.emit('download-watch-notification-activate', '/dl/a.zip')
    fake.emit('download-watch-notification-activate', '')
    await vi.waitFor(() => expect(activated).toHaveLength(2))
    expect(detected).toEqual([{ path: '/dl/a.zip', name: 'a.zip', size_bytes: 3, background_notified: true }])
    expect(activated).toEqual(['/dl/a.zip', undefined])
    await vi.waitFor(() => expect(fake!.callsOf('focus_main_window')).toHaveLength(2))
  })

  it('size texts', () => {
    expect([0, 1023, 1024, 1536, 1048575, 1048576].map(formatDownloadSize)).toEqual(['0 B', '1023 B', '1.0 KB', '1.5 KB', '1024.0 KB', '1.0 MB'])
  })
})

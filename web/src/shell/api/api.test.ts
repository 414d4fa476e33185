import { describe, expect, it } from 'vitest'
import { ApiRequestError, apiUrl, friendlyAiError, isServiceUnavailable, parseApiError, plainRequestError } from './api'

function response(status: number, body: string, statusText = ''): Response {
  return new Response(body, { status, statusText })
}

describe('parseApiError', () => {
  it.each([
    ['text detail with a code', 400, 'Bad Request', { detail: '配置无效', code: 'bad_config' }, '配置无效', 'bad_config', undefined],
    [
      'object detail with only msg, top-level code and path',
      401,
      'Unauthorized',
      { detail: { msg: '请先登录 Lirn 账号', code: 'nested' }, code: 'account_required', config_path: '/d/settings.json' },
      '请先登录 Lirn 账号',
      'account_required',
      '/d/settings.json',
    ],
    ['object detail prefers its detail over msg', 500, 'X', { detail: { detail: 'inner', msg: 'm', code: 'c' } }, 'inner', 'c', undefined],
    ['empty detail falls back to the status text', 503, 'Service Unavailable', { detail: '', config_path: '' }, 'Service Unavailable', undefined, undefined],
  ])('%s', async (_name, status, statusText, body, message, code, configPath) => {
    const error = await parseApiError(response(status, JSON.stringify(body), statusText))
    expect(error).toBeInstanceOf(ApiRequestError)
    expect(error.name).toBe('ApiRequestError')
    expect(error.message).toBe(message)
    expect(error.status).toBe(status)
    expect(error.code).toBe(code)
    expect(error.configPath).toBe(configPath)
  })

  it('builds "请求失败 (<status>)" from an empty status text and a body that is not JSON', async () => {
    const error = await parseApiError(response(502, '<html>oops</html>'))
    expect(error.message).toBe('请求失败 (502)')
    expect(isServiceUnavailable(error)).toBe(false)
    expect(isServiceUnavailable(await parseApiError(response(503, '')))).toBe(true)
  })

  it('plain form reads only a text detail', async () => {
    expect((await plainRequestError(response(500, JSON.stringify({ detail: { msg: 'x' } }), 'Internal'))).message).toBe('Internal')
    expect((await plainRequestError(response(500, JSON.stringify({ detail: '坏了' }), 'Internal'))).message).toBe('坏了')
    expect((await plainRequestError(response(503, 'nope'))).message).toBe('请求失败 (503)')
  })
})

describe('friendlyAiError', () => {
  it.each([
    ['需要：请先登录 LIRN 账号', '请先登录 Lirn 账号后再使用 AI'],
    ['登录会话尚未同步，请稍候', '登录会话尚未同步到本地服务，请稍候重试或打开设置刷新'],
    ['lirn cloud 地址未配置', 'Lirn 云端服务未配置，请联系管理员或稍后重试'],
    ['请先完成 LLM 配置：或使用 Lirn 账号登录', '请先登录 Lirn 账号后再使用 AI'],
    ['请先完成 LLM 配置：或使用 lirn 账号登录', '请先完成 LLM 配置：或使用 lirn 账号登录'],
    ['upstream timed out', 'Lirn 云端 AI 暂时不可用，请稍后重试'],
    ['HTTP 503 from proxy', 'Lirn 云端 AI 暂时不可用，请稍后重试'],
    ['server said http 429', 'Lirn 云端 AI 请求过于频繁，请稍后再试'],
    ['code 429 returned', 'Lirn 云端 AI 请求过于频繁，请稍后再试'],
    ['error 14290', 'error 14290'],
    ['connect ECONNREFUSED 127.0.0.1:1', 'LLM 不可用：connect ECONNREFUSED 127.0.0.1:1'],
    ['其他错误', '其他错误'],
  ])('%s', (message, expected) => {
    expect(friendlyAiError(new Error(message))).toBe(expected)
  })

  it('a value that is not an error gives the generic text', () => {
    expect(friendlyAiError('boom')).toBe('请求失败')
  })
})

describe('apiUrl', () => {
  it('uses the loopback origin outside the development server', () => {
    expect(apiUrl('/api/settings')).toBe('http://127.0.0.1:8765/api/settings')
  })
})

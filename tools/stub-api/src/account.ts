// The stand-in for the outside account service: sign-in, registration, token refresh, the
// current account, health and the release feed.
import { randomBytes } from 'node:crypto'
import { fail, ok, Router, type Answer, type FaultRule, type Request } from './http'
import { addCommonControl, type Service } from './service'
import { deepMerge, seedAccount, type AccountState, type AccountUser } from './state'

function isObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

const token = (kind: string) => `${kind}-${randomBytes(12).toString('hex')}`

function expiry(ms: number): string {
  return new Date(Date.now() + ms).toISOString().replace(/\.\d+Z$/, 'Z')
}

export function createAccountService(options: { faults: FaultRule[]; requestLog: string | null; reseed: (state: AccountState) => void }) {
  let state = seedAccount()
  const routes = new Router()
  const control = new Router()
  const service: Service = { name: 'account', routes, control, faults: options.faults, calls: [], requestLog: options.requestLog }

  function issue(user: AccountUser): Answer {
    const access = token('at')
    const refresh = token('rt')
    state.accessTokens[access] = user.account_id
    state.refreshTokens[refresh] = user.account_id
    return ok({
      account_id: user.account_id,
      email: user.email,
      access_token: access,
      refresh_token: refresh,
      access_expires_at: expiry(3600_000),
      refresh_expires_at: expiry(30 * 24 * 3600_000),
    })
  }

  function health() {
    const registered = state.users.length
    return {
      open_registration_limit: state.openRegistrationLimit,
      registered_users: registered,
      open_registration_remaining: Math.max(0, state.openRegistrationLimit - registered),
    }
  }

  const credentialsError = () => fail(401, { message: '邮箱或密码错误', code: 'invalid_credentials' })

  routes
    .add('POST', '/v1/auth/login', (req: Request) => {
      const body = isObject(req.body) ? req.body : {}
      const user = state.users.find((u) => u.email === String(body.email ?? ''))
      if (!user || user.password !== String(body.password ?? '')) return credentialsError()
      return issue(user)
    })
    .add('POST', '/v1/auth/register', (req) => {
      const body = isObject(req.body) ? req.body : {}
      const email = String(body.email ?? '').trim()
      const password = String(body.password ?? '')
      const invite = body.invite_code === undefined ? '' : String(body.invite_code).trim()
      if (!email.includes('@')) return fail(400, { message: '邮箱格式不正确', code: 'invalid_email' })
      if (password.length < 8) return fail(400, { message: '密码至少 8 位', code: 'weak_password' })
      if (state.users.some((u) => u.email === email)) return fail(409, { message: '该邮箱已注册', code: 'email_taken' })
      const open = health().open_registration_remaining > 0
      if (!open && !state.whitelist.includes(email) && !state.inviteCodes.includes(invite)) {
        return fail(403, { message: '名额已满，需要邀请码或白名单邮箱', code: 'invite_required' })
      }
      const user: AccountUser = { account_id: `acct-${randomBytes(4).toString('hex')}`, email, password }
      state.users.push(user)
      return issue(user)
    })
    .add('POST', '/v1/auth/refresh', (req) => {
      const refresh = isObject(req.body) ? String(req.body.refresh_token ?? '') : ''
      const accountId = state.refreshTokens[refresh]
      const user = state.users.find((u) => u.account_id === accountId)
      if (!accountId || !user) return fail(401, { message: '登录已过期，请重新登录', code: 'invalid_refresh_token' })
      delete state.refreshTokens[refresh] // rotated on use
      return issue(user)
    })
    .add('GET', '/v1/auth/me', (req) => {
      const header = String(req.headers.authorization ?? '')
      const match = /^Bearer\s+(\S+)$/.exec(header)
      const accountId = match ? state.accessTokens[match[1]!] : undefined
      const user = state.users.find((u) => u.account_id === accountId)
      if (!user) return fail(401, { message: '访问令牌无效', code: 'invalid_access_token' })
      return ok({ account_id: user.account_id, email: user.email })
    })
    .add('GET', '/v1/health', () => ok(health()))
    .add('GET', '/v1/releases/latest', () => (state.release ? ok(state.release) : fail(404, 'no release')))

  addCommonControl(service)
  control
    .add('GET', '/__stub/state', () => ok({ state, health: health() }))
    .add('PATCH', '/__stub/state', (req) => {
      if (!isObject(req.body)) return fail(400, 'a JSON object is needed')
      deepMerge(state as unknown as Record<string, unknown>, req.body)
      return ok({ state })
    })
    .add('POST', '/__stub/reset', () => {
      state = seedAccount()
      options.reseed(state)
      service.faults.length = 0
      service.calls.length = 0
      return ok()
    })
    .add('POST', '/__stub/account/expire-access', () => {
      state.accessTokens = {}
      return ok()
    })
    .add('POST', '/__stub/account/revoke-refresh', () => {
      state.refreshTokens = {}
      return ok()
    })
    .add('POST', '/__stub/account/session', (req) => {
      // Issues a session for a known user without a sign-in (tests that start signed in).
      const email = isObject(req.body) ? String(req.body.email ?? '') : ''
      const user = state.users.find((u) => u.email === email)
      return user ? issue(user) : fail(404, 'unknown user')
    })

  return {
    service,
    get state() {
      return state
    },
  }
}

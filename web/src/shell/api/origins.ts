// Build settings that name the two services the front end talks to. Tests build the front end
// with other values (web/.env.browser-test); nothing else in the code base spells these origins.

const DEFAULT_API_ORIGIN = 'http://127.0.0.1:8765'
const LOCAL_CLOUD_ORIGIN = 'http://127.0.0.1:8787'

function stripTrailingSlashes(value: string): string {
  return value.trim().replace(/\/+$/, '')
}

/** Origin of the local back end `lirn-api`. */
export const apiOrigin: string =
  stripTrailingSlashes(import.meta.env.VITE_LIRN_API_ORIGIN ?? '') || DEFAULT_API_ORIGIN

/** Origin of the account service; an empty setting means the local development service. */
export const cloudOrigin: string =
  stripTrailingSlashes(import.meta.env.VITE_LIRN_CLOUD_ORIGIN ?? '') || LOCAL_CLOUD_ORIGIN

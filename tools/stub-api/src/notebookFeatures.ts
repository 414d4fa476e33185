// Notebooks, the document centre and the glossary of the stand-in, registered together, with a
// control route that reads or replaces their state.
import { createDocCenter, type StubProject } from './docCenter'
import { createGlossary } from './glossary'
import { fail, ok, type Router } from './http'
import { createNotebooks } from './notebooks'

function isObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

export function createNotebookFeatures(dataDir: string, projects: () => StubProject[] | undefined) {
  const notebooks = createNotebooks(dataDir)
  const glossary = createGlossary()
  const docCenter = createDocCenter(dataDir, { projects, pagesOf: notebooks.pagesOf, writable: notebooks.writable })
  const snapshot = () => ({ notebooks: notebooks.state, glossary: glossary.state, docCenter: docCenter.state })

  return {
    register(routes: Router, control: Router) {
      notebooks.register(routes)
      glossary.register(routes)
      docCenter.register(routes)
      control
        .add('GET', '/__stub/notebook-features', () => ok(snapshot()))
        .add('PUT', '/__stub/notebook-features', (req) => {
          if (!isObject(req.body)) return fail(400, 'a JSON object is needed')
          const body = req.body
          if (isObject(body.notebooks)) notebooks.reset(body.notebooks)
          if (isObject(body.glossary)) glossary.reset(body.glossary)
          if (isObject(body.docCenter)) docCenter.reset(body.docCenter)
          return ok(snapshot())
        })
    },
    reset() {
      notebooks.reset()
      glossary.reset()
      docCenter.reset()
    },
  }
}

/** Project records as the back end stores them, for seeding the stand-in in end-to-end tests. */

export function launchItem(label: string, target: string, enabled = true) {
  return { label, target, enabled, global_launch: false }
}

export function projectRecord(id: string, name: string, fields: Record<string, unknown> = {}) {
  return {
    id,
    name,
    description: '',
    icon: 'folder',
    pinned: false,
    sort_order: 0,
    folders: [],
    websites: [],
    applications: [],
    auto_scan_folders: [],
    txt_config_files: [],
    scan_blacklist_ids: [],
    type: 'work',
    plan_id: null,
    root_path: '',
    tags: [],
    ...fields,
  }
}

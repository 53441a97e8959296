// What the page knows: the blacklist as read and as edited, the installed
// apps, the freezer's state and the manager's labels. One object, shared by
// the page's modules; none of them touches the document here.

export const page = {
  busy: false,
  // The blacklist as read: file, missing, no-folder or refused; null before
  // (or when it couldn't be read at all).
  file: null,
  path: null,
  maxBytes: null,
  token: null,
  loadedNames: [],
  entries: [],            // { name }: the list being edited, in order
  counts: new Map(),      // name -> how many entries hold it
  dirty: null,            // cached: the list differs from the one read
  apps: null,             // Map name -> { name, uid, kind } from the package list, or null
  appList: [],            // the apps to search, sorted
  state: null,            // Map name -> [state elements] for the saved file, or null
  savedNames: null,       // Set of the names in the saved file
  labels: new Map(),      // name -> { label, system } from the manager
  sameLabels: new Set(),  // names whose label looks like another installed app's
  api: null,
  labelsLoading: false,
  query: '',
  showSystem: false,
};

export function isEditable() {
  return page.file === 'file' || page.file === 'missing' || page.file === 'no-folder';
}

export function isDirty() {
  if (page.dirty === null) {
    const { entries, loadedNames } = page;
    page.dirty = entries.length !== loadedNames.length || entries.some((entry, i) => entry.name !== loadedNames[i]);
  }
  return page.dirty;
}

export function setEntries(names) {
  page.entries = names.map((name) => ({ name }));
  page.counts = new Map();
  for (const name of names) page.counts.set(name, (page.counts.get(name) ?? 0) + 1);
  page.dirty = null;
}

export function inList(name) {
  return page.counts.has(name);
}

// Takes `entry` out of the list: whether it was there.
export function removeFromList(entry) {
  const at = page.entries.indexOf(entry);
  if (at < 0) return false;
  page.entries.splice(at, 1);
  const left = page.counts.get(entry.name) - 1;
  if (left === 0) page.counts.delete(entry.name);
  else page.counts.set(entry.name, left);
  page.dirty = null;
  return true;
}

export function appendToList(name) {
  page.entries.push({ name });
  page.counts.set(name, 1);
  page.dirty = null;
}

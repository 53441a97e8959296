// What the page knows: the blacklist as read and as edited, the installed
// apps, the freezer's state, the manager's labels and the search. This module
// is its only writer: the others read it through `page`, whose fields can't
// be assigned, and change it through the named changes below, so that what
// follows from a change (the dirty flag, the names the state was read for)
// follows from it in one place. None of it touches the document.

const known = {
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
  dirty: null,            // cached: the list differs from the one read; null until asked again
  apps: null,             // Map name -> { name, uid, kind } from the package list, or null
  appList: [],            // the apps to search, sorted
  state: null,            // Map name -> [state elements] for the saved file, or null
  savedNames: null,       // Set of the names in the saved file
  labels: new Map(),      // name -> { label, looks, system } from the manager (labels.js: keptLabel)
  sameLabels: new Set(),  // names whose label looks like another installed app's
  otherNames: new Set(),  // names whose label looks like another installed app's package name
  api: null,
  labelsLoading: false,
  query: '',
  showSystem: false,
};

// The fields, to read: assigning one throws (modules run in strict mode).
export const page = Object.freeze(Object.defineProperties({},
  Object.fromEntries(Object.keys(known).map((key) => [key, { get: () => known[key], enumerable: true }]))));

export function isEditable() {
  return known.file === 'file' || known.file === 'missing' || known.file === 'no-folder';
}

export function isDirty() {
  if (known.dirty === null) {
    const { entries, loadedNames } = known;
    known.dirty = entries.length !== loadedNames.length || entries.some((entry, i) => entry.name !== loadedNames[i]);
  }
  return known.dirty;
}

export function inList(name) {
  return known.counts.has(name);
}

function setEntries(names) {
  known.entries = names.map((name) => ({ name }));
  known.counts = new Map();
  for (const name of names) known.counts.set(name, (known.counts.get(name) ?? 0) + 1);
  known.dirty = null;
}

// Read: the blacklist as the backend read it ({ file, path, maxBytes,
// token, names }), and the package list's apps (a Map) or null. The list
// being edited starts again from the file; the freezer's state is unknown
// until state() tells it.
export function read(blacklist, apps) {
  known.file = blacklist.file;
  known.path = blacklist.path ?? null;
  known.maxBytes = blacklist.maxBytes ?? null;
  known.token = blacklist.token ?? null;
  known.loadedNames = blacklist.names ?? [];
  setEntries(blacklist.file === 'file' ? known.loadedNames : []);
  known.apps = apps;
  known.state = null;
}

// Reading again: what the page knew of the freezer is dropped while it waits.
export function reading() {
  known.state = null;
}

// Saved: the file holds the list as edited now, under `token`, whatever
// follows (the next save goes over it, even where the page can't read it
// again). The state read before was of the old file.
export function saved(token) {
  known.token = token;
  known.file = 'file';
  known.loadedNames = known.entries.map((entry) => entry.name);
  known.dirty = false;
  known.savedNames = new Set(known.loadedNames);
  known.state = null;
}

// State: the freezer's state as the backend told it ({ token, apps }), or
// null where it couldn't be read. It is kept only for the file the page
// read (the same token): whether it was.
export function state(answer) {
  known.state = null;
  if (answer === null) return false;
  known.savedNames = new Set(known.file === 'file' ? known.loadedNames : []);
  if (answer.token !== known.token) return false;
  const byName = new Map();
  for (const item of answer.apps) {
    if (!byName.has(item.name)) byName.set(item.name, []);
    byName.get(item.name).push(item);
  }
  known.state = byName;
  return true;
}

// Takes `entry` out of the list: whether it was there.
export function removeFromList(entry) {
  const at = known.entries.indexOf(entry);
  if (at < 0) return false;
  known.entries.splice(at, 1);
  const left = known.counts.get(entry.name) - 1;
  if (left === 0) known.counts.delete(entry.name);
  else known.counts.set(entry.name, left);
  known.dirty = null;
  return true;
}

export function appendToList(name) {
  known.entries.push({ name });
  known.counts.set(name, 1);
  known.dirty = null;
}

export function setBusy(busy) {
  known.busy = busy;
}

// The manager's package API is being asked for labels (or no longer is).
export function labelsAsked(api) {
  known.api = api;
  known.labelsLoading = true;
}

// Labels that came in: [name, { label, looks, system }] pairs.
export function labelsCame(found) {
  for (const [name, info] of found) known.labels.set(name, info);
}

// All labels are in: `sameLabel` and `otherName` name the apps whose label
// looks like another's label or another's package name.
export function labelsDone({ sameLabel, otherName }) {
  known.labelsLoading = false;
  known.sameLabels = sameLabel;
  known.otherNames = otherName;
}

// The search: the apps sorted as it shows them, its text, and whether it
// shows the system apps.
export function appsSorted(list) {
  known.appList = list;
}

export function searchFor(query) {
  known.query = query;
}

export function showSystemApps(show) {
  known.showSystem = show;
}

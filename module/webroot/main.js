// The page: the blacklist with what the freezer does with each app now,
// adding and removing apps, saving, and running the tool. All device work is
// the backend's (device.js); the page only shows and edits. Whatever comes
// from the device or the manager (names, labels, the tool's output,
// messages) reaches the page as text (textContent), never as HTML.

import { BridgeTimeout, hasBridge, packageApi } from './bridge.js';
import {
  DeviceError, MAX_OUTPUT, readApps, readBlacklist, readState, runTool, saveBlacklist, TOOL_PATH,
} from './device.js';
import { Pager } from './pager.js';
import { displayName, isPackageName } from './quote.js';

// Rows per page.
const NAMES_PER_PAGE = 100;
const RESULTS_PER_PAGE = 50;
// A label is any text its app chose: shown cut, beside the package name.
const MAX_LABEL = 64;
// The manager may list no apps right after the page opens, while it loads
// them: asked again this often, this many times.
const LABEL_RETRIES = 10;
const LABEL_RETRY_MS = 500;
// Labels asked for at once.
const LABEL_BATCH = 100;

const page = {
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
  api: null,
  labelsLoading: false,
  query: '',
  showSystem: false,
};

const $ = (id) => document.getElementById(id);

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A message of text parts; { quoted } parts are outside text (the tool's
// words about the file, which quote the file) and are isolated, so that
// their bidirectional characters can't turn the rest around.
function say(id, parts, tone = '') {
  const node = $(id);
  const list = typeof parts === 'string' ? [parts] : parts;
  node.replaceChildren(...list.map((part) => (typeof part === 'string' ? part : element('bdi', 'quoted', part.quoted))));
  node.dataset.tone = tone;
  node.hidden = node.textContent === '';
}

function isEditable() {
  return page.file === 'file' || page.file === 'missing' || page.file === 'no-folder';
}

function isDirty() {
  if (page.dirty === null) {
    const { entries, loadedNames } = page;
    page.dirty = entries.length !== loadedNames.length || entries.some((entry, i) => entry.name !== loadedNames[i]);
  }
  return page.dirty;
}

function setEntries(names) {
  page.entries = names.map((name) => ({ name }));
  page.counts = new Map();
  for (const name of names) page.counts.set(name, (page.counts.get(name) ?? 0) + 1);
  page.dirty = null;
}

function inList(name) {
  return page.counts.has(name);
}

function updateControls() {
  const bridge = hasBridge();
  const idle = bridge && !page.busy;
  const editable = idle && isEditable();
  $('save').disabled = !editable || !(isDirty() || page.file !== 'file');
  $('reload').disabled = !idle;
  $('refresh').disabled = !idle;
  $('search').disabled = !editable || page.apps === null;
  $('show-system').disabled = !editable || page.apps === null;
  $('typed').disabled = !editable;
  $('add-typed').disabled = !editable;
  for (const button of document.querySelectorAll('#names button, #results button')) {
    button.disabled = !editable || button.dataset.added === 'yes';
  }
  for (const button of document.querySelectorAll('#actions button[data-action]')) button.disabled = !idle;
  say('dirty-state', bridge && isEditable() && isDirty() ? 'Changed, not saved yet.' : '');
}

// --- What each row says ---

function cutLabel(label) {
  const chars = Array.from(label.trim());
  return chars.length > MAX_LABEL ? `${chars.slice(0, MAX_LABEL).join('')}…` : chars.join('');
}

function plural(n, one, many) {
  return `${n.toLocaleString('en')} ${n === 1 ? one : many}`;
}

// One copy of an app (a user's) as the freezer holds it now.
function copyText({ processes, frozen }) {
  if (processes === 0) return 'not running';
  if (frozen === 0) return `running, ${plural(processes, 'process', 'processes')}`;
  if (frozen >= processes) return 'frozen';
  return `partly frozen, ${frozen} of ${processes}`;
}

function copiesText(copies) {
  if (copies.length === 1 && copies[0].user === 0) return copyText(copies[0]);
  return copies.map((copy) => `user ${copy.user}: ${copyText(copy)}`).join('; ');
}

// What a package-list line's element of the state says, and its tone.
function elementText(item) {
  const uid = displayName(item.uid);
  switch (item.kind) {
    case 'system':
      return [`system app, uid ${uid}: never frozen (${copiesText(item.copies ?? [])})`, 'system'];
    case 'invalid-uid':
      return [`listed with an invalid uid ${uid}: left alone`, 'system'];
    default: {
      const copies = item.copies ?? [];
      const frozen = copies.some((copy) => copy.processes > 0 && copy.frozen >= copy.processes);
      const running = copies.some((copy) => copy.processes > copy.frozen);
      return [`uid ${uid}: ${copiesText(copies)}`, running ? 'running' : frozen ? 'frozen' : 'idle'];
    }
  }
}

// The state lines of a blacklisted name: [text, tone] each.
function stateLines(name) {
  const saved = page.state !== null && page.state.has(name);
  if (saved) return page.state.get(name).map(elementText);
  const app = page.apps?.get(name);
  const lines = [];
  if (page.state !== null && !page.savedNames?.has(name)) lines.push(['not saved yet', 'idle']);
  if (app === undefined) {
    if (page.apps !== null) lines.push(['not installed', 'missing']);
  } else if (app.kind === 'system') {
    lines.push([`system app, uid ${displayName(app.uid)}: never frozen`, 'system']);
  } else if (app.kind === 'invalid-uid') {
    lines.push([`listed with an invalid uid ${displayName(app.uid)}: left alone`, 'system']);
  } else {
    lines.push([`installed, uid ${app.uid}`, 'idle']);
  }
  return lines;
}

function iconFor(name) {
  const source = page.api !== null && page.apps?.has(name) ? page.api.icon(name) : null;
  if (source === null) return element('span', 'icon');
  const image = element('img', 'icon');
  image.alt = '';
  image.loading = 'lazy';
  image.decoding = 'async';
  image.width = 40;
  image.height = 40;
  image.addEventListener('error', () => image.replaceWith(element('span', 'icon')), { once: true });
  image.src = source;
  return image;
}

// Label (when the manager tells one) and package name, each isolated.
function nameBlock(name) {
  const block = document.createDocumentFragment();
  const label = page.labels.get(name)?.label;
  if (label) block.append(element('bdi', 'label', cutLabel(label)));
  const shown = element('bdi', 'name', displayName(name));
  block.append(shown);
  if (!isPackageName(name)) block.append(element('span', 'mark', name === '' ? 'an empty name' : 'not a package name'));
  return block;
}

function renderEntry(entry) {
  const { name } = entry;
  const item = element('li', 'entry');
  const text = element('div', 'entry-text');
  text.append(nameBlock(name));
  for (const [line, tone] of stateLines(name)) {
    const state = element('span', 'state', line);
    state.dataset.tone = tone;
    text.append(state);
  }
  const remove = element('button', 'remove', 'Remove');
  remove.type = 'button';
  remove.disabled = page.busy || !isEditable();
  remove.setAttribute('aria-label', `Remove ${displayName(name)}`);
  remove.addEventListener('click', () => removeEntry(entry));
  item.append(iconFor(name), text, remove);
  return item;
}

function renderResult(app) {
  const added = inList(app.name);
  const button = element('button', 'result');
  button.type = 'button';
  const text = element('span', 'entry-text');
  text.append(nameBlock(app.name));
  let said = `uid ${displayName(app.uid)}`;
  if (app.kind === 'system') said = `system app, uid ${displayName(app.uid)}: never frozen`;
  if (app.kind === 'invalid-uid') said = `listed with an invalid uid ${displayName(app.uid)}: left alone`;
  const state = element('span', 'state', added ? 'in the blacklist' : said);
  state.dataset.tone = app.kind === 'app' ? 'idle' : 'system';
  text.append(state);
  button.append(iconFor(app.name), text);
  button.dataset.added = added ? 'yes' : 'no';
  button.disabled = added || page.busy || !isEditable();
  button.setAttribute('aria-label', `Add ${displayName(app.name)}`);
  button.addEventListener('click', () => add(app.name));
  const item = element('li', 'result-item');
  item.append(button);
  return item;
}

const names = new Pager({
  list: $('names'), nav: $('names-pages'), size: NAMES_PER_PAGE, renderRow: renderEntry, what: 'the blacklist',
  empty: () => (isEditable() ? 'No apps in the blacklist.' : ''),
});
const results = new Pager({
  list: $('results'), nav: $('results-pages'), size: RESULTS_PER_PAGE, renderRow: renderResult, what: 'the search results',
  empty: () => (page.apps === null ? '' : 'No installed app matches.'),
});

// --- Search over the installed apps ---

function searchKey(app) {
  const label = page.labels.get(app.name)?.label ?? '';
  return `${label}\n${app.name}`.toLowerCase();
}

function isHidden(app) {
  return app.kind === 'system' || page.labels.get(app.name)?.system === true;
}

// The apps in the order the search shows them: by label, then by name.
function sortApps() {
  const collator = new Intl.Collator('en', { sensitivity: 'base' });
  const sortKey = (app) => page.labels.get(app.name)?.label || app.name;
  page.appList = [...(page.apps?.values() ?? [])].map((app) => ({ ...app, key: searchKey(app), hidden: isHidden(app) }));
  page.appList.sort((a, b) => collator.compare(sortKey(a), sortKey(b)) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

function renderResults({ toStart = false } = {}) {
  const query = page.query;
  const matches = page.appList.filter((app) => (page.showSystem || !app.hidden) && (query === '' || app.key.includes(query)));
  results.set(matches, { toStart });
}

function onSearch() {
  page.query = $('search').value.trim().toLowerCase();
  renderResults({ toStart: true });
}

// --- Editing ---

function changed() {
  page.dirty = null;
  say('save-state', '');
  names.render();
  results.render();
  updateControls();
}

function removeEntry(entry) {
  const at = page.entries.indexOf(entry);
  if (at < 0) return;
  page.entries.splice(at, 1);
  const left = page.counts.get(entry.name) - 1;
  if (left === 0) page.counts.delete(entry.name);
  else page.counts.set(entry.name, left);
  say('add-state', ['Removed ', { quoted: displayName(entry.name) }, '. Save to keep it so.']);
  changed();
}

function add(name) {
  if (name === '') return;
  if (inList(name)) {
    say('add-state', [{ quoted: displayName(name) }, ' is in the blacklist already.']);
    return;
  }
  page.entries.push({ name });
  page.counts.set(name, 1);
  say('add-state', ['Added ', { quoted: displayName(name) }, '. Save to keep it.']);
  changed();
}

// --- Reading ---

// Lets the page show what changed before a command holds the bridge: a
// manager's bridge may keep the page's thread until the command is done.
function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function failureWords(error) {
  if (error instanceof BridgeTimeout) {
    return `No answer: ${error.message}. The buttons work again; try once more, or reopen the page.`;
  }
  if (error instanceof DeviceError) return error.message;
  return `The root manager's bridge failed: ${error}`;
}

async function withBusy(task) {
  page.busy = true;
  updateControls();
  await nextFrame();
  try {
    await task();
  } catch (error) {
    say('notice', [{ quoted: failureWords(error) }], 'error');
  } finally {
    page.busy = false;
    names.render();
    results.render();
    updateControls();
  }
}

function showFile(read) {
  page.path = read.path;
  page.maxBytes = read.maxBytes;
  $('path').textContent = read.path ?? '';
  page.file = read.file;
  page.token = read.token ?? null;
  switch (read.file) {
    case 'file':
      say('file-state', '');
      break;
    case 'missing':
    case 'no-folder':
      say('file-state', 'There is no blacklist yet: saving creates it.');
      break;
    default:
      say('file-state', ['The blacklist can\'t be read, so this page leaves it as it is: ', { quoted: read.message ?? '' },
        '. Correct it (or remove it) in a file manager, then reload.'], 'error');
  }
}

async function loadState() {
  const state = await readState();
  page.state = new Map();
  for (const item of state.apps) {
    if (!page.state.has(item.name)) page.state.set(item.name, []);
    page.state.get(item.name).push(item);
  }
  page.savedNames = new Set(page.file === 'file' ? page.loadedNames : []);
  if (state.token !== page.token) {
    // The state of another file than the one shown.
    page.state = null;
    say('state-summary', 'The blacklist changed on the device since this page read it: reload to see it.', 'error');
    return;
  }
  if (!state.packagesReadable) {
    say('state-summary', 'The package list can\'t be read, so no app\'s state is known.', 'error');
    return;
  }
  let frozen = 0;
  let running = 0;
  for (const item of state.apps) {
    if (item.kind !== 'app') continue;
    for (const copy of item.copies ?? []) {
      if (copy.processes > 0 && copy.frozen >= copy.processes) frozen++;
      else if (copy.processes > 0) running++;
    }
  }
  say('state-summary', state.apps.length === 0 ? '' : `Now: ${plural(frozen, 'copy', 'copies')} of apps frozen, ` +
    `${plural(running, 'copy', 'copies')} running unfrozen.`, running > 0 ? 'running' : '');
}

async function load({ apps = true } = {}) {
  say('notice', '');
  page.state = null;
  const read = await readBlacklist();
  showFile(read);
  page.loadedNames = read.names;
  setEntries(read.file === 'file' ? read.names : []);
  names.set(page.entries);
  if (apps || page.apps === null) {
    const answer = await readApps();
    if (answer.readable) {
      page.apps = new Map(answer.apps.map((app) => [app.name, app]));
      say('packages-state', '');
    } else {
      page.apps = null;
      say('packages-state', ['The package list can\'t be read, so the apps\' states and the search are missing: ',
        { quoted: answer.message ?? '' }], 'error');
    }
    sortApps();
    renderResults();
  }
  if (page.file !== null) await stateOrSay();
  names.render();
}

// The list can be edited without the state: a failure to read it is said
// where the state goes.
async function stateOrSay() {
  try {
    await loadState();
  } catch (error) {
    if (!(error instanceof DeviceError)) throw error;
    page.state = null;
    say('state-summary', ['The freezer\'s state can\'t be read: ', { quoted: error.message }], 'error');
  }
}

// Labels and icons from the manager, where it describes the apps; the page
// works without them.
async function loadLabels() {
  const api = packageApi();
  if (api === null || page.apps === null || page.labelsLoading) return;
  page.api = api;
  page.labelsLoading = true;
  try {
    await askLabels(api);
  } finally {
    page.labelsLoading = false;
  }
  sortApps();
  renderResults();
  names.render();
}

async function askLabels(api) {
  let known = [];
  for (let attempt = 0; attempt <= LABEL_RETRIES; attempt++) {
    try {
      known = api.names();
    } catch {
      known = [];
    }
    if (known.length > 0 || attempt === LABEL_RETRIES) break;
    await sleep(LABEL_RETRY_MS);
  }
  if (known.length === 0) {
    say('labels-state', 'The root manager listed no apps, so they are shown by package name.');
    return;
  }
  const wanted = known.filter((name) => page.apps.has(name));
  for (let i = 0; i < wanted.length; i += LABEL_BATCH) {
    let found;
    try {
      found = api.info(wanted.slice(i, i + LABEL_BATCH));
    } catch {
      break;
    }
    for (const [name, info] of found) page.labels.set(name, info);
    // The page stays responsive while a long list comes in.
    await nextFrame();
  }
}

// --- Saving ---

async function save() {
  const token = page.file === 'file' ? page.token : null;
  const result = await saveBlacklist(token, page.entries.map((entry) => entry.name));
  if (result.saved) {
    await load({ apps: false });
    say('add-state', '');
    say('save-state', ['Saved to ', { quoted: page.path ?? '' }, '.'], 'ok');
    return;
  }
  switch (result.reason) {
    case 'changed':
      say('save-state', 'Not saved: the blacklist changed on the device since this page read it. ' +
        'Reload to see it, then make the change again.', 'error');
      break;
    case 'too-large':
      say('save-state', [`Not saved: the list would be larger than the ${(page.maxBytes ?? 0).toLocaleString('en')} bytes the tool reads: `,
        { quoted: result.message ?? '' }], 'error');
      break;
    default:
      say('save-state', ['Not saved: ', { quoted: result.message ?? result.reason ?? 'no reason given' }], 'error');
  }
}

// --- Running the tool ---

// What the exit status means, as the tool's README tells it. Whether each
// app is frozen is the list's to say: it is read again after the run.
function statusWords(status) {
  if (status === null) return 'no exit status came back.';
  switch (status) {
    case 0: return 'the tool ran to its end (exit status 0). The list shows what is frozen now.';
    case 1: return 'the tool stopped early or couldn\'t save a file (exit status 1); its output says why.';
    case 2: return 'the tool refused its options (exit status 2).';
    case 126: return `${TOOL_PATH} can't be run (exit status 126).`;
    case 127: return `${TOOL_PATH} isn't there (exit status 127): is the module installed?`;
    default:
      if (status > 128 && status < 160) return `the tool was killed by signal ${status - 128} (exit status ${status}).`;
      return `the tool ended with exit status ${status}.`;
  }
}

async function act(action, label) {
  say('run-state', `${label}: running…`);
  const result = await runTool(action);
  say('run-state', `${label}: ${statusWords(result.status)}`, result.status === 0 ? 'ok' : 'error');
  $('run-details').hidden = false;
  $('run-summary').textContent = `The tool's output (${result.status === null ? 'no exit status' : `exit status ${result.status}`})`;
  say('run-cut', result.cut ? `Only the last ${MAX_OUTPUT / 1024} KiB of the output are shown.` : '');
  $('run-output').textContent = result.output;
  await stateOrSay();
}

function start() {
  if (!hasBridge()) {
    say('notice', 'This page was opened without a root manager\'s bridge, so it can\'t read the blacklist or run ' +
      'slxhelper. Open it from the module in KernelSU or APatch, or with a WebUI app on Magisk.', 'error');
    updateControls();
    return;
  }
  $('save').addEventListener('click', () => withBusy(save));
  $('reload').addEventListener('click', () => withBusy(async () => {
    say('save-state', '');
    say('add-state', '');
    await load();
  }).then(() => {
    if (page.labels.size === 0) loadLabels();
  }));
  $('refresh').addEventListener('click', () => withBusy(async () => {
    say('notice', '');
    await stateOrSay();
  }));
  $('search').addEventListener('input', onSearch);
  $('show-system').addEventListener('change', () => {
    page.showSystem = $('show-system').checked;
    renderResults({ toStart: true });
  });
  const addTyped = () => {
    add($('typed').value.trim());
    $('typed').value = '';
  };
  $('add-typed').addEventListener('click', addTyped);
  $('typed').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') addTyped();
  });
  for (const button of document.querySelectorAll('#actions button[data-action]')) {
    button.addEventListener('click', () => withBusy(() => act(button.dataset.action, button.textContent)));
  }
  // The labels come after: the list and the buttons don't wait for them.
  withBusy(load).then(loadLabels);
}

start();

// The page: the blacklist with each name's state, adding and removing names,
// saving, and running the tool. Whatever comes from the device (names,
// package names, the tool's output, messages) reaches the page as text
// (textContent), never as HTML.

import { hasBridge } from './bridge.js';
import { BLACKLIST_PATH, MAX_BYTES, newEntry, parseBlacklist, serializeBlacklist } from './blacklist.js';
import { askTool, readDevice, runTool, saveBlacklist, TOOL_PATH } from './device.js';
import { PACKAGES_PATH, parsePackages, stateOf } from './packages.js';
import { displayName } from './quote.js';

// How many search results are shown at once.
const MAX_RESULTS = 50;

const page = {
  busy: false,
  // file: the blacklist was read and parses; missing / no-folder: there is
  // none yet; invalid: it can't be read or doesn't parse, and is left alone.
  fileKind: null,
  loadedBytes: null,      // the file as read, which a save must find unchanged
  loadedNames: [],
  entries: [],            // { name, raw }
  others: [],             // the other members, as they stood
  packages: null,         // Map, or null when the list can't be read
};

const $ = (id) => document.getElementById(id);

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function say(id, text, tone = '') {
  const node = $(id);
  node.textContent = text;
  node.dataset.tone = tone;
  node.hidden = text === '';
}

function isEditable() {
  return page.fileKind === 'file' || page.fileKind === 'missing' || page.fileKind === 'no-folder';
}

function isDirty() {
  const names = page.entries.map((entry) => entry.name);
  return names.length !== page.loadedNames.length || names.some((name, i) => name !== page.loadedNames[i]);
}

function updateControls() {
  const bridge = hasBridge();
  const idle = bridge && !page.busy;
  const editable = idle && isEditable();
  $('save').disabled = !editable || !(isDirty() || page.fileKind !== 'file');
  $('reload').disabled = !idle;
  $('search').disabled = !editable || page.packages === null;
  $('typed').disabled = !editable;
  $('add-typed').disabled = !editable;
  for (const button of document.querySelectorAll('#names button, #results button')) {
    button.disabled = !editable || button.dataset.added === 'yes';
  }
  for (const button of document.querySelectorAll('#actions button')) button.disabled = !idle;
  say('dirty-state', bridge && isEditable() && isDirty() ? 'Changed, not saved yet.' : '');
}

function stateText(state) {
  switch (state.kind) {
    case 'installed': return `installed, uid ${state.uid}`;
    case 'system': return `system app, uid ${state.uid}: never frozen`;
    case 'bad-uid': return `listed with an invalid uid ${displayName(state.uid)}: left alone`;
    default: return 'not installed';
  }
}

function renderNames() {
  const list = $('names');
  list.replaceChildren();
  for (const entry of page.entries) {
    const shown = displayName(entry.name);
    const item = element('li', 'entry');
    const text = element('div', 'entry-text');
    text.append(element('span', 'name', shown));
    if (page.packages !== null) {
      const state = stateOf(entry.name, page.packages);
      const badge = element('span', 'state', stateText(state));
      badge.dataset.kind = state.kind;
      text.append(badge);
    }
    const remove = element('button', 'remove', 'Remove');
    remove.type = 'button';
    remove.setAttribute('aria-label', `Remove ${shown}`);
    remove.addEventListener('click', () => {
      page.entries = page.entries.filter((other) => other !== entry);
      say('save-state', '');
      say('add-state', `Removed ${shown}. Save to keep it so.`);
      renderNames();
      renderResults();
    });
    item.append(text, remove);
    list.append(item);
  }
  if (page.entries.length === 0 && isEditable()) {
    list.append(element('li', 'empty', 'No apps in the blacklist.'));
  }
  updateControls();
}

function inList(name) {
  return page.entries.some((entry) => entry.name === name);
}

function renderResults() {
  const list = $('results');
  list.replaceChildren();
  const query = $('search').value.trim().toLowerCase();
  if (query === '' || page.packages === null) {
    updateControls();
    return;
  }
  const matches = [...page.packages.values()]
    .filter((found) => found.name.toLowerCase().includes(query))
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const found of matches.slice(0, MAX_RESULTS)) {
    const state = stateOf(found.name, page.packages);
    const button = element('button', 'result');
    button.type = 'button';
    button.append(element('span', 'name', displayName(found.name)));
    const added = inList(found.name);
    button.append(element('span', 'state', added ? 'in the blacklist' : stateText(state)));
    button.dataset.added = added ? 'yes' : 'no';
    button.addEventListener('click', () => add(found.name));
    const item = element('li');
    item.append(button);
    list.append(item);
  }
  if (matches.length === 0) list.append(element('li', 'empty', 'No installed app matches.'));
  if (matches.length > MAX_RESULTS) {
    list.append(element('li', 'empty', `${matches.length - MAX_RESULTS} more: type more of the name.`));
  }
  updateControls();
}

function add(name) {
  if (name === '') return;
  if (inList(name)) {
    say('add-state', `${displayName(name)} is in the blacklist already.`);
    return;
  }
  page.entries = [...page.entries, newEntry(name)];
  say('save-state', '');
  say('add-state', `Added ${displayName(name)}. Save to keep it.`);
  renderNames();
  renderResults();
}

// Lets the page show what changed before a command holds the bridge: a
// manager's bridge may keep the page's thread until the command is done.
function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

async function withBusy(task) {
  page.busy = true;
  updateControls();
  await nextFrame();
  try {
    await task();
  } catch (error) {
    say('notice', `The root manager's bridge failed: ${error}`, 'error');
  } finally {
    page.busy = false;
    updateControls();
  }
}

async function load() {
  const read = await readDevice();
  if (read.failure !== undefined) {
    page.fileKind = 'invalid';
    page.entries = [];
    say('file-state', `The device couldn't be read: ${read.failure}`, 'error');
    renderNames();
    return;
  }
  page.packages = read.packages === null ? null : parsePackages(read.packages);
  say('packages-state', page.packages === null ? `${PACKAGES_PATH} can't be read: the apps' states and the search are missing.` : '',
    'error');

  const { kind, bytes } = read.blacklist;
  page.loadedBytes = null;
  page.others = [];
  page.entries = [];
  if (kind === 'missing' || kind === 'no-folder') {
    page.fileKind = kind;
    say('file-state', 'There is no blacklist yet: saving creates it.');
  } else {
    const parsed = kind === 'file' ? parseBlacklist(bytes) : { ok: false, message: `${BLACKLIST_PATH} is not a regular file` };
    if (parsed.ok) {
      page.fileKind = 'file';
      page.loadedBytes = bytes;
      page.entries = parsed.entries;
      page.others = parsed.others;
      say('file-state', '');
    } else {
      page.fileKind = 'invalid';
      // The tool's own words where it has them: what the next run would end with.
      const message = (await askTool()) ?? parsed.message;
      say('file-state', `The blacklist can't be read, so this page leaves it as it is: ${message}. ` +
        'Correct it (or remove it) in a file manager, then reload.', 'error');
    }
  }
  page.loadedNames = page.entries.map((entry) => entry.name);
  renderNames();
  renderResults();
}

async function save() {
  const text = serializeBlacklist(page.entries, page.others);
  if (text.length > MAX_BYTES) {
    say('save-state', `Not saved: the list would be ${text.length} bytes, more than the ${MAX_BYTES} the tool reads.`, 'error');
    return;
  }
  const old = page.fileKind === 'file' ? page.loadedBytes : null;
  const result = await saveBlacklist(old, text);
  if (result.saved) {
    await load();
    say('add-state', '');
    say('save-state', `Saved to ${BLACKLIST_PATH}.`, 'ok');
  } else if (result.changed) {
    say('save-state', 'Not saved: the blacklist changed on the device since this page read it. ' +
      'Reload to see it, then make the change again.', 'error');
  } else {
    say('save-state', `Not saved: ${result.failure}`, 'error');
  }
}

// The exit status in words, as the tool's README tells them.
function statusWords(status) {
  if (status === null) return 'no exit status came back.';
  switch (status) {
    case 0: return 'everything asked was done (exit status 0).';
    case 1: return 'not everything was done (exit status 1): a file couldn\'t be read, parsed or saved; the output says which.';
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
  $('run-output').textContent = '';
  const result = await runTool(action);
  say('run-state', `${label}: ${statusWords(result.status)}`, result.status === 0 ? 'ok' : 'error');
  $('run-output').textContent = result.output;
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
  }));
  $('search').addEventListener('input', renderResults);
  const addTyped = () => {
    add($('typed').value.trim());
    $('typed').value = '';
  };
  $('add-typed').addEventListener('click', addTyped);
  $('typed').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') addTyped();
  });
  for (const button of document.querySelectorAll('#actions button')) {
    button.addEventListener('click', () => withBusy(() => act(button.dataset.action, button.textContent)));
  }
  withBusy(load);
}

start();

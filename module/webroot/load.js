// Reading what the page shows from the device: the blacklist, the installed
// apps and the freezer's state, each through the backend.

import { DeviceError, readApps, readBlacklist, readState } from './device.js';
import { $, say } from './dom.js';
import { page, setEntries } from './model.js';
import { sortApps } from './search.js';
import { showEntries, showNames, showResults } from './view.js';
import { summaryLine } from './wording.js';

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
  const [summary, tone] = summaryLine(state.apps);
  say('state-summary', summary, tone);
}

// The blacklist, and the apps unless `apps` is false and they were read
// already, then the state.
export async function load({ apps = true } = {}) {
  say('notice', '');
  page.state = null;
  const read = await readBlacklist();
  showFile(read);
  page.loadedNames = read.names;
  setEntries(read.file === 'file' ? read.names : []);
  showEntries();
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
    showResults();
  }
  if (page.file !== null) await stateOrSay();
  showNames();
}

// The list can be edited without the state: a failure to read it is said
// where the state goes.
export async function stateOrSay() {
  try {
    await loadState();
  } catch (error) {
    if (!(error instanceof DeviceError)) throw error;
    page.state = null;
    say('state-summary', ['The freezer\'s state can\'t be read: ', { quoted: error.message }], 'error');
  }
}

// Reading what the page shows from the device: the blacklist, the installed
// apps and the freezer's state, all through the backend in one command.

import { DeviceError, openAll, readState } from './device.js';
import { $, say } from './dom.js';
import { page, setEntries } from './model.js';
import { sortApps } from './search.js';
import { t } from './texts.js';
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
      say('file-state', t('file.none'));
      break;
    default:
      say('file-state', t('file.refused', { quoted: read.message ?? '' }), 'error');
  }
}

// Whether the tool can run at all: it stops at once without the host
// module's settings, whatever the blacklist holds.
function showSettings(state) {
  switch (state.settings) {
    case 'missing':
      say('host-state', t('host.missing'), 'error');
      break;
    case 'no-folder':
      say('host-state', t('host.noFolder'), 'error');
      break;
    case 'refused':
      say('host-state', t('host.refused', { quoted: state.settingsMessage ?? '' }), 'error');
      break;
    default:
      say('host-state', '');
  }
}

// The freezer's state as the backend told it, or the DeviceError that came
// in its place: the list can be edited without the state, and a failure to
// read it is said where the state goes.
export function showState(state) {
  if (state instanceof DeviceError) {
    page.state = null;
    say('state-summary', t('state.failed', { quoted: state.message }), 'error');
    return;
  }
  showSettings(state);
  page.state = new Map();
  for (const item of state.apps) {
    if (!page.state.has(item.name)) page.state.set(item.name, []);
    page.state.get(item.name).push(item);
  }
  page.savedNames = new Set(page.file === 'file' ? page.loadedNames : []);
  if (state.token !== page.token) {
    // The state of another file than the one shown.
    page.state = null;
    say('state-summary', t('state.otherFile'), 'error');
    return;
  }
  if (!state.packagesReadable) {
    say('state-summary', t('state.noPackages'), 'error');
    return;
  }
  const [summary, tone] = summaryLine(state.apps);
  say('state-summary', summary, tone);
}

function showApps(answer) {
  if (answer.readable) {
    page.apps = new Map(answer.apps.map((app) => [app.name, app]));
    say('packages-state', '');
  } else {
    page.apps = null;
    say('packages-state', t('packages.failed', { quoted: answer.message ?? '' }), 'error');
  }
  sortApps();
  showResults();
}

// The blacklist, the apps and the state.
export async function load() {
  say('notice', '');
  page.state = null;
  const { read, apps, state } = await openAll();
  showFile(read);
  page.loadedNames = read.names;
  setEntries(read.file === 'file' ? read.names : []);
  showEntries();
  showApps(apps);
  showState(state);
  showNames();
}

// The state read again.
export async function stateOrSay() {
  try {
    showState(await readState());
  } catch (error) {
    if (!(error instanceof DeviceError)) throw error;
    showState(error);
  }
}

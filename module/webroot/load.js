// Reading what the page shows from the device: the blacklist, the installed
// apps and the freezer's state, all through the backend in one command.

import { DeviceError, openAll, readState } from './device.js';
import { $, say } from './dom.js';
import { page, read as readDone, reading, state as stateDone } from './model.js';
import { sortApps } from './search.js';
import { t } from './texts.js';
import { showEntries, showNames, showResults } from './view.js';
import { summaryLine } from './wording.js';

function showFile(read) {
  $('path').textContent = read.path ?? '';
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
    stateDone(null);
    say('state-summary', t('state.failed', { quoted: state.message }), 'error');
    return;
  }
  showSettings(state);
  if (!stateDone(state)) {
    // The state of another file than the one shown.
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

// The package list's apps by name, or null where it couldn't be read.
const appsOf = (answer) => (answer.readable ? new Map(answer.apps.map((app) => [app.name, app])) : null);

function showApps(answer) {
  if (answer.readable) say('packages-state', '');
  else say('packages-state', t('packages.failed', { quoted: answer.message ?? '' }), 'error');
  sortApps();
  showResults();
}

// The blacklist, the apps and the state.
export async function load() {
  say('notice', '');
  reading();
  const { read, apps, state } = await openAll();
  readDone(read, appsOf(apps));
  showFile(read);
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

// The page: the blacklist with what the freezer does with each app now,
// adding and removing apps, saving, and running the tool. All device work is
// the backend's (device.js); the page only shows and edits. This module
// wires the controls to the work and keeps them disabled while it runs.

import { BridgeTimeout, hasBridge } from './bridge.js';
import { DeviceError } from './device.js';
import { $, nextFrame, say } from './dom.js';
import { add, removeEntry } from './edit.js';
import { loadLabels } from './labels.js';
import { load, stateOrSay } from './load.js';
import { page, setBusy, showSystemApps } from './model.js';
import { act } from './run.js';
import { save } from './save.js';
import { setQuery } from './search.js';
import { chooseLanguage, setLanguage, t, translateDocument } from './texts.js';
import { initLists, renderLists, showResults, updateControls } from './view.js';

function failureWords(error) {
  if (error instanceof BridgeTimeout) {
    return t('bridge.timeout', error.seconds);
  }
  if (error instanceof DeviceError) return error.message;
  return t('bridge.failed', String(error));
}

async function withBusy(task) {
  setBusy(true);
  updateControls();
  await nextFrame();
  try {
    await task();
  } catch (error) {
    say('notice', [{ quoted: failureWords(error) }], 'error');
  } finally {
    setBusy(false);
    renderLists();
    updateControls();
  }
}

function start() {
  // The phone's languages, in the order the user prefers them.
  setLanguage(chooseLanguage(navigator.languages?.length ? navigator.languages : [navigator.language]));
  translateDocument(document);
  initLists({ remove: removeEntry, add });
  if (!hasBridge()) {
    say('notice', t('bridge.none'), 'error');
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
  $('search').addEventListener('input', () => {
    setQuery($('search').value);
    showResults({ toStart: true });
  });
  $('show-system').addEventListener('change', () => {
    showSystemApps($('show-system').checked);
    showResults({ toStart: true });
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

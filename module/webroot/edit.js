// Editing the blacklist on the page: adding a name, removing an entry. The
// change is the page's until it is saved.

import { say } from './dom.js';
import { appendToList, inList, removeFromList } from './model.js';
import { displayName } from './quote.js';
import { t } from './texts.js';
import { renderLists, updateControls } from './view.js';

function changed() {
  say('save-state', '');
  renderLists();
  updateControls();
}

export function removeEntry(entry) {
  if (!removeFromList(entry)) return;
  say('add-state', t('edit.removed', { quoted: displayName(entry.name) }));
  changed();
}

export function add(name) {
  if (name === '') return;
  if (inList(name)) {
    say('add-state', t('edit.already', { quoted: displayName(name) }));
    return;
  }
  appendToList(name);
  say('add-state', t('edit.added', { quoted: displayName(name) }));
  changed();
}

// Editing the blacklist on the page: adding a name, removing an entry. The
// change is the page's until it is saved.

import { say } from './dom.js';
import { appendToList, inList, removeFromList } from './model.js';
import { displayName } from './quote.js';
import { renderLists, updateControls } from './view.js';

function changed() {
  say('save-state', '');
  renderLists();
  updateControls();
}

export function removeEntry(entry) {
  if (!removeFromList(entry)) return;
  say('add-state', ['Removed ', { quoted: displayName(entry.name) }, '. Save to keep it so.']);
  changed();
}

export function add(name) {
  if (name === '') return;
  if (inList(name)) {
    say('add-state', [{ quoted: displayName(name) }, ' is in the blacklist already.']);
    return;
  }
  appendToList(name);
  say('add-state', ['Added ', { quoted: displayName(name) }, '. Save to keep it.']);
  changed();
}

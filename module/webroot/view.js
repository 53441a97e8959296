// The page's two lists, each shown a page at a time, and which controls
// can be used now.

import { hasBridge } from './bridge.js';
import { $, say } from './dom.js';
import { isDirty, isEditable, page } from './model.js';
import { Pager } from './pager.js';
import { renderEntry, renderResult } from './rows.js';
import { matches } from './search.js';
import { t } from './texts.js';

// Rows per page.
const NAMES_PER_PAGE = 100;
const RESULTS_PER_PAGE = 50;

let names = null;
let results = null;

// The lists, with what their rows' buttons do: remove(entry), add(name).
export function initLists({ remove, add }) {
  names = new Pager({
    list: $('names'), nav: $('names-pages'), size: NAMES_PER_PAGE, renderRow: (entry) => renderEntry(entry, remove),
    what: t('list.blacklist'), empty: () => (isEditable() ? t('list.empty') : ''),
  });
  results = new Pager({
    list: $('results'), nav: $('results-pages'), size: RESULTS_PER_PAGE, renderRow: (app) => renderResult(app, add),
    what: t('list.results'), empty: () => (page.apps === null ? '' : t('results.empty')),
  });
}

// The blacklist as edited now, from its first page.
export function showEntries() {
  names.set(page.entries);
}

export function showNames() {
  names.render();
}

export function showResults({ toStart = false } = {}) {
  results.set(matches(), { toStart });
}

export function renderLists() {
  names.render();
  results.render();
}

export function updateControls() {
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
  say('dirty-state', bridge && isEditable() && isDirty() ? t('dirty') : '');
}

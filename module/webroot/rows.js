// The rows of the two lists as elements: a blacklisted name with its state
// and a Remove button, and an installed app found by the search, which is
// itself the button that adds it. Labels and names are isolated (bdi).

import { element } from './dom.js';
import { isEditable, inList, page } from './model.js';
import { displayName, isPackageName } from './quote.js';
import { t } from './texts.js';
import { cutLabel, resultLine, stateLines } from './wording.js';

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
  if (!isPackageName(name)) block.append(element('span', 'mark', t(name === '' ? 'mark.empty' : 'mark.notPackage')));
  // Any app can take any label: one that looks like another's label, or
  // another's package name, is marked.
  if (label && page.sameLabels.has(name)) block.append(element('span', 'mark', t('mark.sameLabel')));
  if (label && page.otherNames.has(name)) block.append(element('span', 'mark', t('mark.otherName')));
  return block;
}

export function renderEntry(entry, onRemove) {
  const { name } = entry;
  const item = element('li', 'entry');
  const text = element('div', 'entry-text');
  text.append(nameBlock(name));
  for (const [line, tone] of stateLines(name)) {
    const state = element('span', 'state', line);
    state.dataset.tone = tone;
    text.append(state);
  }
  const remove = element('button', 'remove', t('remove'));
  remove.type = 'button';
  remove.disabled = page.busy || !isEditable();
  remove.setAttribute('aria-label', t('remove.label', displayName(name)));
  remove.addEventListener('click', () => onRemove(entry));
  item.append(iconFor(name), text, remove);
  return item;
}

export function renderResult(app, onAdd) {
  const added = inList(app.name);
  const button = element('button', 'result');
  button.type = 'button';
  const text = element('span', 'entry-text');
  text.append(nameBlock(app.name));
  const [line, tone] = resultLine(app, added);
  const state = element('span', 'state', line);
  state.dataset.tone = tone;
  text.append(state);
  button.append(iconFor(app.name), text);
  button.dataset.added = added ? 'yes' : 'no';
  button.disabled = added || page.busy || !isEditable();
  button.setAttribute('aria-label', t('add.label', displayName(app.name)));
  button.addEventListener('click', () => onAdd(app.name));
  const item = element('li', 'result-item');
  item.append(button);
  return item;
}

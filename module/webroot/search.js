// The search over the installed apps: by label or package name, sorted by
// label, the system apps hidden unless asked for.

import { appsSorted, page, searchFor } from './model.js';
import { language } from './texts.js';

function searchKey(app) {
  const label = page.labels.get(app.name)?.label ?? '';
  return `${label}\n${app.name}`.toLowerCase();
}

function isHidden(app) {
  return app.kind === 'system' || page.labels.get(app.name)?.system === true;
}

// The apps in the order the search shows them: by label as the page's
// language orders words, then by name.
export function sortApps() {
  const collator = new Intl.Collator(language(), { sensitivity: 'base' });
  const sortKey = (app) => page.labels.get(app.name)?.label || app.name;
  const list = [...(page.apps?.values() ?? [])].map((app) => ({ ...app, key: searchKey(app), hidden: isHidden(app) }));
  list.sort((a, b) => collator.compare(sortKey(a), sortKey(b)) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  appsSorted(list);
}

// The apps the search shows now.
export function matches() {
  const { query } = page;
  return page.appList.filter((app) => (page.showSystem || !app.hidden) && (query === '' || app.key.includes(query)));
}

export function setQuery(text) {
  searchFor(text.trim().toLowerCase());
}

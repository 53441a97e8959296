// What each row says: the words for an app's state in the freezer and for
// an installed app, and the tone each is shown in.

import { page } from './model.js';
import { displayName } from './quote.js';

// A label is any text its app chose: shown cut, beside the package name.
const MAX_LABEL = 64;

export function cutLabel(label) {
  const chars = Array.from(label.trim());
  return chars.length > MAX_LABEL ? `${chars.slice(0, MAX_LABEL).join('')}…` : chars.join('');
}

export function plural(n, one, many) {
  return `${n.toLocaleString('en')} ${n === 1 ? one : many}`;
}

// One copy of an app (a user's) as the freezer holds it now.
function copyText({ processes, frozen }) {
  if (processes === 0) return 'not running';
  if (frozen === 0) return `running, ${plural(processes, 'process', 'processes')}`;
  if (frozen >= processes) return 'frozen';
  return `partly frozen, ${frozen} of ${processes}`;
}

function copiesText(copies) {
  if (copies.length === 1 && copies[0].user === 0) return copyText(copies[0]);
  return copies.map((copy) => `user ${copy.user}: ${copyText(copy)}`).join('; ');
}

// What a package-list line's element of the state says, and its tone.
function elementText(item) {
  const uid = displayName(item.uid);
  switch (item.kind) {
    case 'system':
      return [`system app, uid ${uid}: never frozen (${copiesText(item.copies ?? [])})`, 'system'];
    case 'invalid-uid':
      return [`listed with an invalid uid ${uid}: left alone`, 'system'];
    default: {
      const copies = item.copies ?? [];
      const frozen = copies.some((copy) => copy.processes > 0 && copy.frozen >= copy.processes);
      const running = copies.some((copy) => copy.processes > copy.frozen);
      return [`uid ${uid}: ${copiesText(copies)}`, running ? 'running' : frozen ? 'frozen' : 'idle'];
    }
  }
}

// The state lines of a blacklisted name: [text, tone] each.
export function stateLines(name) {
  const saved = page.state !== null && page.state.has(name);
  if (saved) return page.state.get(name).map(elementText);
  const app = page.apps?.get(name);
  const lines = [];
  if (page.state !== null && !page.savedNames?.has(name)) lines.push(['not saved yet', 'idle']);
  if (app === undefined) {
    if (page.apps !== null) lines.push(['not installed', 'missing']);
  } else if (app.kind === 'system') {
    lines.push([`system app, uid ${displayName(app.uid)}: never frozen`, 'system']);
  } else if (app.kind === 'invalid-uid') {
    lines.push([`listed with an invalid uid ${displayName(app.uid)}: left alone`, 'system']);
  } else {
    lines.push([`installed, uid ${app.uid}`, 'idle']);
  }
  return lines;
}

// What a search result says of an installed app: [text, tone].
export function resultLine(app, added) {
  let said = `uid ${displayName(app.uid)}`;
  if (app.kind === 'system') said = `system app, uid ${displayName(app.uid)}: never frozen`;
  if (app.kind === 'invalid-uid') said = `listed with an invalid uid ${displayName(app.uid)}: left alone`;
  return [added ? 'in the blacklist' : said, app.kind === 'app' ? 'idle' : 'system'];
}

// The summary of the state: how many copies of apps are frozen, how many run.
export function summaryLine(apps) {
  let frozen = 0;
  let running = 0;
  for (const item of apps) {
    if (item.kind !== 'app') continue;
    for (const copy of item.copies ?? []) {
      if (copy.processes > 0 && copy.frozen >= copy.processes) frozen++;
      else if (copy.processes > 0) running++;
    }
  }
  return [apps.length === 0 ? '' : `Now: ${plural(frozen, 'copy', 'copies')} of apps frozen, ` +
    `${plural(running, 'copy', 'copies')} running unfrozen.`, running > 0 ? 'running' : ''];
}

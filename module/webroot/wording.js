// What each row says: the words for an app's state in the freezer and for
// an installed app, and the tone each is shown in.

import { page } from './model.js';
import { displayName } from './quote.js';
import { t, tn } from './texts.js';

// A label is any text its app chose: shown cut, beside the package name.
const MAX_LABEL = 64;

export function cutLabel(label) {
  const chars = Array.from(label.trim());
  return chars.length > MAX_LABEL ? `${chars.slice(0, MAX_LABEL).join('')}…` : chars.join('');
}

// What one copy of an app (a user's) is doing now: not-running, running,
// partly (some of its groups frozen) or frozen. A copy is frozen only when
// every one of its process groups is.
function copyState({ processes, frozen }) {
  if (processes === 0) return 'not-running';
  if (frozen === 0) return 'running';
  return frozen >= processes ? 'frozen' : 'partly';
}

// Whether processes of the copy still run.
const isRunning = (copy) => ['running', 'partly'].includes(copyState(copy));

function copyText(copy) {
  switch (copyState(copy)) {
    case 'not-running': return t('copy.notRunning');
    case 'running': return tn('copy.running', copy.processes);
    case 'frozen': return t('copy.frozen');
    default: return t('copy.partly', copy.frozen, copy.processes);
  }
}

function copiesText(copies) {
  if (copies.length === 1 && copies[0].user === 0) return copyText(copies[0]);
  return copies.map((copy) => t('copy.user', String(copy.user), copyText(copy))).join(t('copy.separator'));
}

// What the package list makes of an app the tool leaves alone, whatever its
// copies do: [text, tone]; null for an app it freezes and thaws.
function leftAloneLine(kind, uid) {
  if (kind === 'system') return [t('app.system', displayName(uid)), 'system'];
  if (kind === 'invalid-uid') return [t('app.invalidUid', displayName(uid)), 'system'];
  return null;
}

// What a package-list line's element of the state says, and its tone.
function elementText(item) {
  const copies = item.copies ?? [];
  const alone = leftAloneLine(item.kind, item.uid);
  if (alone !== null) return item.kind === 'system' ? [t('app.systemCopies', alone[0], copiesText(copies)), alone[1]] : alone;
  const tone = copies.some(isRunning) ? 'running' : copies.some((copy) => copyState(copy) === 'frozen') ? 'frozen' : 'idle';
  return [t('app.copies', displayName(item.uid), copiesText(copies)), tone];
}

// The state lines of a blacklisted name: [text, tone] each.
export function stateLines(name) {
  const saved = page.state !== null && page.state.has(name);
  if (saved) return page.state.get(name).map(elementText);
  const app = page.apps?.get(name);
  const lines = [];
  if (page.state !== null && !page.savedNames?.has(name)) lines.push([t('app.notSaved'), 'idle']);
  if (app === undefined) {
    if (page.apps !== null) lines.push([t('app.notInstalled'), 'missing']);
  } else {
    lines.push(leftAloneLine(app.kind, app.uid) ?? [t('app.installed', displayName(app.uid)), 'idle']);
  }
  return lines;
}

// What a search result says of an installed app: [text, tone].
export function resultLine(app, added) {
  const alone = leftAloneLine(app.kind, app.uid);
  const tone = alone === null ? 'idle' : 'system';
  if (added) return [t('app.inList'), tone];
  return [alone?.[0] ?? t('app.uid', displayName(app.uid)), tone];
}

// The summary of the state: how many copies of apps are frozen, how many run.
export function summaryLine(apps) {
  let frozen = 0;
  let running = 0;
  for (const item of apps) {
    if (item.kind !== 'app') continue;
    for (const copy of item.copies ?? []) {
      if (copyState(copy) === 'frozen') frozen++;
      else if (isRunning(copy)) running++;
    }
  }
  return [apps.length === 0 ? '' : t('summary', tn('copies', frozen), tn('copies', running)), running > 0 ? 'running' : ''];
}

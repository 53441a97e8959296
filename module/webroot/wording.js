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
    case 'not-running': return 'not running';
    case 'running': return `running, ${plural(copy.processes, 'process', 'processes')}`;
    case 'frozen': return 'frozen';
    default: return `partly frozen, ${copy.frozen} of ${copy.processes}`;
  }
}

function copiesText(copies) {
  if (copies.length === 1 && copies[0].user === 0) return copyText(copies[0]);
  return copies.map((copy) => `user ${copy.user}: ${copyText(copy)}`).join('; ');
}

// What the package list makes of an app the tool leaves alone, whatever its
// copies do: [text, tone]; null for an app it freezes and thaws.
function leftAloneLine(kind, uid) {
  if (kind === 'system') return [`system app, uid ${displayName(uid)}: never frozen`, 'system'];
  if (kind === 'invalid-uid') return [`listed with an invalid uid ${displayName(uid)}: left alone`, 'system'];
  return null;
}

// What a package-list line's element of the state says, and its tone.
function elementText(item) {
  const copies = item.copies ?? [];
  const alone = leftAloneLine(item.kind, item.uid);
  if (alone !== null) return item.kind === 'system' ? [`${alone[0]} (${copiesText(copies)})`, alone[1]] : alone;
  const tone = copies.some(isRunning) ? 'running' : copies.some((copy) => copyState(copy) === 'frozen') ? 'frozen' : 'idle';
  return [`uid ${displayName(item.uid)}: ${copiesText(copies)}`, tone];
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
  } else {
    lines.push(leftAloneLine(app.kind, app.uid) ?? [`installed, uid ${displayName(app.uid)}`, 'idle']);
  }
  return lines;
}

// What a search result says of an installed app: [text, tone].
export function resultLine(app, added) {
  const alone = leftAloneLine(app.kind, app.uid);
  const tone = alone === null ? 'idle' : 'system';
  if (added) return ['in the blacklist', tone];
  return [alone?.[0] ?? `uid ${displayName(app.uid)}`, tone];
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
  return [apps.length === 0 ? '' : `Now: ${plural(frozen, 'copy', 'copies')} of apps frozen, ` +
    `${plural(running, 'copy', 'copies')} running unfrozen.`, running > 0 ? 'running' : ''];
}

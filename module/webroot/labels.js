// The installed apps' labels and icons from the manager, where it describes
// them; the page works without them.

import { packageApi } from './bridge.js';
import { nextFrame, say } from './dom.js';
import { labelsAsked, labelsCame, labelsDone, page } from './model.js';
import { sortApps } from './search.js';
import { t } from './texts.js';
import { showNames, showResults } from './view.js';

// The manager may list no apps right after the page opens, while it loads
// them: asked again this often, this many times.
const LABEL_RETRIES = 10;
const LABEL_RETRY_MS = 500;
// Labels asked for at once.
const LABEL_BATCH = 100;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function loadLabels() {
  const api = packageApi();
  if (api === null || page.apps === null || page.labelsLoading) return;
  labelsAsked(api);
  try {
    await askLabels(api);
  } finally {
    labelsDone(alikeLabels(page.labels, page.apps?.keys() ?? []));
  }
  sortApps();
  showResults();
  showNames();
}

// Bidirectional controls (embeddings, overrides, isolates): with them a
// label could turn itself, or the words after it, around. Labels are
// compared and shown without them.
const BIDI_CONTROLS = /[\u202a-\u202e\u2066-\u2069]/g;
const RLO = '\u202e';
const ENDS_OVERRIDE = new Set(['\u202a', '\u202b', '\u202c', '\u202d', '\u2066', '\u2067', '\u2068', '\u2069']);

// What a right-to-left override makes of a label drawn as it was meant: the
// letters after it, up to the next control, in the opposite order.
function overridden(label) {
  let shown = '';
  let run = null;
  for (const char of label) {
    if (char === RLO) {
      if (run !== null) shown += run;
      run = '';
    } else if (run !== null && ENDS_OVERRIDE.has(char)) {
      shown += run;
      run = null;
    } else if (run !== null) {
      run = char + run;
    } else {
      shown += char;
    }
  }
  return (run === null ? shown : shown + run).replace(BIDI_CONTROLS, '');
}

// Letters of other scripts drawn like Latin ones, each with the Latin letter
// it passes for: the capitals are folded before the case is (Cyrillic В
// passes for B, its small в for no Latin letter), the small letters after.
const lookalikes = (from, to) => new Map(Array.from(from, (char, i) => [char, to[i]]));
const CAPITALS = lookalikes('АВЕЅІЈКМНОРСТХΑΒΕΖΗΙΚΜΝΟΡΤΥΧ', 'ABESIJKMHOPCTXABEZHIKMNOPTYX');
const SMALL = lookalikes('аеорсухіјѕοαειкνρτυχ', 'aeopcyxijsoaeikvptux');
const fold = (text, table) => Array.from(text, (char) => table.get(char) ?? char).join('');

// A text as the eye reads it: what no one sees (format characters, marks
// stacked on letters, spaces) left out, compatibility forms (full-width
// letters) folded, look-alike letters of other scripts taken for the Latin
// ones, and the case folded too.
function seenAs(text) {
  const plain = text.normalize('NFKD').replace(/[\p{Cf}\p{M}\p{Z}\s]/gu, '').normalize('NFKC');
  return fold(fold(plain, CAPITALS).toLowerCase(), SMALL);
}

// A label as the page keeps it: shown without bidirectional controls, and
// `looks`, what it may pass for: itself, and where it holds an override
// what the override would have shown.
export function keptLabel(label) {
  const looks = new Set([seenAs(label.replace(BIDI_CONTROLS, '')), seenAs(overridden(label))]);
  looks.delete('');
  return { label: label.replace(BIDI_CONTROLS, ''), looks };
}

// The apps whose label looks like another's (`sameLabel`: both are marked)
// or like another installed app's package name (`otherName`); the package
// names beside them tell them apart.
export function alikeLabels(labels, installed) {
  const byLook = new Map();
  for (const [name, { looks }] of labels) {
    for (const look of looks) byLook.set(look, [...(byLook.get(look) ?? []), name]);
  }
  const names = new Map();
  for (const name of installed) names.set(seenAs(name), [...(names.get(seenAs(name)) ?? []), name]);
  const sameLabel = new Set();
  const otherName = new Set();
  for (const [name, { looks }] of labels) {
    for (const look of looks) {
      if (byLook.get(look).some((other) => other !== name)) sameLabel.add(name);
      if (names.get(look)?.some((other) => other !== name)) otherName.add(name);
    }
  }
  return { sameLabel, otherName };
}

async function askLabels(api) {
  let known = [];
  for (let attempt = 0; attempt <= LABEL_RETRIES; attempt++) {
    try {
      known = api.names();
    } catch {
      known = [];
    }
    if (known.length > 0 || attempt === LABEL_RETRIES) break;
    await sleep(LABEL_RETRY_MS);
  }
  if (known.length === 0) {
    say('labels-state', t('labels.none'));
    return;
  }
  const wanted = known.filter((name) => page.apps.has(name));
  for (let i = 0; i < wanted.length; i += LABEL_BATCH) {
    let found;
    try {
      found = api.info(wanted.slice(i, i + LABEL_BATCH));
    } catch {
      break;
    }
    labelsCame([...found].map(([name, { label, system }]) => [name, { ...keptLabel(label), system }]));
    // The page stays responsive while a long list comes in.
    await nextFrame();
  }
}

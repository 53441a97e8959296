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
    labelsDone(sameLabels(page.labels));
  }
  sortApps();
  showResults();
  showNames();
}

// A label as the eye reads it: what no one sees (format characters, marks
// stacked on letters, spaces) left out, compatibility forms (full-width
// letters) folded, and the case too.
function seenAs(label) {
  return label.normalize('NFKD').replace(/[\p{Cf}\p{M}\p{Z}\s]/gu, '').normalize('NFKC').toLowerCase();
}

// The apps whose label looks like another's: both are marked, and the
// package names beside them tell them apart.
function sameLabels(labels) {
  const byLabel = new Map();
  for (const [name, { label }] of labels) {
    const seen = seenAs(label ?? '');
    if (seen === '') continue;
    byLabel.set(seen, [...(byLabel.get(seen) ?? []), name]);
  }
  return new Set([...byLabel.values()].filter((names) => names.length > 1).flat());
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
    labelsCame(found);
    // The page stays responsive while a long list comes in.
    await nextFrame();
  }
}

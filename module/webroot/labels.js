// The installed apps' labels and icons from the manager, where it describes
// them; the page works without them.

import { packageApi } from './bridge.js';
import { nextFrame, say } from './dom.js';
import { page } from './model.js';
import { sortApps } from './search.js';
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
  page.api = api;
  page.labelsLoading = true;
  try {
    await askLabels(api);
  } finally {
    page.labelsLoading = false;
  }
  sortApps();
  showResults();
  showNames();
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
    say('labels-state', 'The root manager listed no apps, so they are shown by package name.');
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
    for (const [name, info] of found) page.labels.set(name, info);
    // The page stays responsive while a long list comes in.
    await nextFrame();
  }
}

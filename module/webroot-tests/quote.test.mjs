// How the page shows a name (module/webroot/quote.js): as the tool prints a
// whitelist entry.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { displayName } from '../webroot/quote.js';
import { shownCases } from './cases.mjs';

test('shows a name that could fool a reader quoted, with escapes', () => {
  for (const [name, shown] of shownCases) assert.equal(displayName(name), shown, shown);
  // Only a typed name can hold one; the tool would read it back as U+FFFD.
  assert.equal(displayName('a\ud800'), '"a\\ud800"');
});

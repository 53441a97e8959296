// How the page shows a name (module/webroot/quote.js): itself only when it
// can be an Android package name, else quoted with everything but plain
// ASCII escaped, so that no name can pass for another.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { displayName, isPackageName } from '../webroot/quote.js';
import { hostileCases, lookalikeCases, shownCases } from './cases.mjs';

test('shows a name that can\'t be a package name quoted, with escapes', () => {
  for (const [name, shown] of [...shownCases, ...hostileCases]) {
    assert.equal(displayName(name), shown, shown);
    assert.equal(isPackageName(name), shown === name, shown);
  }
  // Only a typed name can hold a lone surrogate.
  assert.equal(displayName('a\ud800'), '"a\\u{d800}"');
});

test('no name made to look like another shows like it', () => {
  const shown = lookalikeCases.map(([what, name, expected]) => {
    assert.equal(displayName(name), expected, what);
    // Plain ASCII only: nothing left to hide or to turn around.
    assert.match(displayName(name), /^[\x20-\x7e]+$/, what);
    return displayName(name);
  });
  assert.equal(new Set([...shown, 'com.example.chat']).size, shown.length + 1);
});

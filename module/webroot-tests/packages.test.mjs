// The package list as the page reads it (module/webroot/packages.js).

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { parsePackages, stateOf } from '../webroot/packages.js';
import { packagesList, stateCases } from './cases.mjs';

test('tells from the package list what the tool does with each name', () => {
  const packages = parsePackages(Buffer.from(packagesList));
  for (const [name, state] of stateCases) assert.deepEqual(stateOf(name, packages), state, name);
});

test('offers every package of the list, once, for the search', () => {
  const names = [...parsePackages(Buffer.from(`${packagesList}\n`)).values()].map((found) => found.name);
  assert.equal(names.length, 9);
  assert.equal(new Set(names).size, 9);
  assert.ok(!names.includes('com.example.long'));
});

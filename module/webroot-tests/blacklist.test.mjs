// The page's reader and writer of the blacklist (module/webroot/blacklist.js).

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { newEntry, parseBlacklist, serializeBlacklist } from '../webroot/blacklist.js';
import { readCases, syntaxMessage } from './cases.mjs';

const text = (bytes) => Buffer.from(bytes).toString();

test('reads the names as the tool does, and refuses what the tool refuses', () => {
  for (const [name, file, names, message] of readCases) {
    const parsed = parseBlacklist(Buffer.from(file));
    if (names === null) {
      assert.equal(parsed.ok, false, name);
      // A syntax error is JSON.parse's to describe here; the page shows the tool's words for it instead.
      if (!syntaxMessage(message)) assert.equal(parsed.message, message, name);
    } else {
      assert.equal(parsed.ok, true, `${name}: ${parsed.message}`);
      assert.deepEqual(parsed.entries.map((entry) => entry.name), names, name);
    }
  }
});

test('keeps every other member as it stood, and each loaded name as it was written', () => {
  const file = '{ "version" : 2, "Blacklist":["com.\\u0061", null],\n"note": {"x": [1.50, "\\u0041"]},\n' +
    '"blacklist": ["com.\\u0062", null], "BLACKLIST\u00e9": "kept", "version": 3 }';
  const parsed = parseBlacklist(Buffer.from(file));
  assert.equal(parsed.ok, true);
  const written = serializeBlacklist([...parsed.entries, newEntry('com.new"\n')], parsed.others);
  assert.equal(text(written), '{\n  "blacklist": [\n    "com.\\u0062",\n    null,\n    "com.new\\"\\n"\n  ],\n' +
    '  "version" : 2,\n  "note": {"x": [1.50, "\\u0041"]},\n  "BLACKLIST\u00e9": "kept",\n  "version": 3\n}\n');
  const again = parseBlacklist(written);
  assert.deepEqual(again.entries.map((entry) => entry.name), ['com.b', '', 'com.new"\n']);
  assert.deepEqual(again.others.map(text), parsed.others.map(text));
});

test('writes an empty list, and bytes that are not UTF-8 in other members unchanged', () => {
  const file = Buffer.concat([Buffer.from('{"blacklist":["com.a"],"x":"'), Buffer.from([0xff, 0xe2, 0x82]), Buffer.from('"}')]);
  const parsed = parseBlacklist(file);
  const written = serializeBlacklist([], parsed.others);
  assert.deepEqual(written, new Uint8Array(Buffer.concat([Buffer.from('{\n  "blacklist": [],\n  "x":"'),
    Buffer.from([0xff, 0xe2, 0x82]), Buffer.from('"\n}\n')])));
  assert.equal(text(serializeBlacklist([], [])), '{\n  "blacklist": []\n}\n');
});

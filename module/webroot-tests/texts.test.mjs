// The page's texts (module/webroot/texts.js): every language's table says
// the same things with the same placeholders, every text the page asks for
// is there, and the phone's languages choose the table.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { TOOL_EXITS } from '../webroot/exits.js';
import { chooseLanguage, languages, setLanguage, t } from '../webroot/texts.js';
import { webroot } from './harness.mjs';

const placeholders = (text) => [...text.matchAll(/\{(\d+)\}/g)].map(([, n]) => Number(n)).sort();

test('each language\'s table has exactly the English keys, with the same placeholders, none of them empty', () => {
  const { en } = languages;
  for (const [language, table] of Object.entries(languages)) {
    assert.deepEqual(Object.keys(table).sort(), Object.keys(en).sort(), language);
    for (const [key, text] of Object.entries(table)) {
      assert.deepEqual(placeholders(text), placeholders(en[key]), `${language} ${key}`);
      assert.notEqual(text.trim(), '', `${language} ${key}`);
    }
  }
});

test('every text the page asks for by name is in the table, the exit statuses\' too', () => {
  const asked = new Set();
  for (const file of fs.readdirSync(webroot).filter((name) => name !== 'texts.js')) {
    const source = fs.readFileSync(path.join(webroot, file), 'utf8');
    for (const [, key] of source.matchAll(/\bt\('([^']+)'/g)) asked.add(key);
    for (const [, key] of source.matchAll(/\btn\('([^']+)'/g)) asked.add(`${key}.one`).add(`${key}.other`);
    for (const [, key] of source.matchAll(/data-text(?:-label)?="([^"]+)"/g)) asked.add(key);
  }
  for (const meaning of TOOL_EXITS.values()) asked.add(`exit.${meaning}`);
  for (const control of ['previous', 'next']) asked.add(`pager.${control}`).add(`pager.${control}.label`);
  assert.ok(asked.size > 50, `only ${asked.size} keys found: the patterns no longer match the sources`);
  for (const key of asked) assert.ok(Object.hasOwn(languages.en, key), key);
});

// the phone's languages, in its order | the page's language
const choiceCases = [
  [['zh-CN'], 'zh-CN'],
  [['zh'], 'zh-CN'],
  [['zh-Hans'], 'zh-CN'],
  [['zh-Hans-CN'], 'zh-CN'],
  [['zh-Hans-HK'], 'zh-CN'],
  [['zh-SG'], 'zh-CN'],
  [['ZH_cn'], 'zh-CN'],
  [['en-US', 'zh-CN'], 'en'],
  [['fr-FR', 'zh-CN', 'en'], 'zh-CN'],
  [['zh-TW'], 'en'],
  [['zh-HK'], 'en'],
  [['zh-Hant'], 'en'],
  [['zh-Hant-CN'], 'en'],
  [['zh-TW', 'zh-CN'], 'zh-CN'],
  [['zh-Hant-TW', 'en-GB', 'zh-CN'], 'en'],
  [['ja-JP', 'de'], 'en'],
  [[], 'en'],
  [undefined, 'en'],
];

test('the first of the phone\'s languages that the page speaks chooses it; Traditional Chinese is not one', () => {
  for (const [tags, expected] of choiceCases) assert.equal(chooseLanguage(tags), expected, JSON.stringify(tags));
});

test('a text takes its arguments in order, numbers as its language writes them, quoted parts kept apart', () => {
  setLanguage('en');
  assert.equal(t('pager.position', 1, 100, 1015), '1–100 of 1,015');
  assert.deepEqual(t('save.tooLarge', 1048576, { quoted: 'x' }),
    ['Not saved: the list would be larger than the 1,048,576 bytes the tool reads: ', { quoted: 'x' }]);
  setLanguage('zh-CN');
  assert.equal(t('copy.partly', 1, 2), '部分冻结，2 个中的 1 个');
  assert.deepEqual(t('edit.removed', { quoted: 'com.a' }), ['已移除 ', { quoted: 'com.a' }, '。保存后生效。']);
  setLanguage('en');
});

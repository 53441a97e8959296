// The fixed facts the page relies on have one source each. The paths of the
// module's binaries are written in the page, the installer and the action
// button: these must name the same files. The blacklist's path, its size
// bound and the uid bounds are the backend's to know: the page takes them
// from its answers and holds no copy.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { BACKEND_PATH, MAX_ANSWER, MODULE_BIN, TOOL_PATH } from '../webroot/device.js';
import { STOPPED } from '../webroot/exits.js';
import { root, webroot } from './harness.mjs';

const module = (name) => fs.readFileSync(path.join(root, 'module', name), 'utf8');

test('the page runs the binaries where the installer puts them and the action button runs them', () => {
  const id = /^id=(.*)$/m.exec(module('module.prop.in'))[1];
  assert.equal(MODULE_BIN, `/data/adb/modules/${id}/system/bin`);
  assert.equal(TOOL_PATH, `${MODULE_BIN}/slxhelper`);
  assert.equal(BACKEND_PATH, `${MODULE_BIN}/slxhelper-page`);

  const customize = module('customize.sh');
  assert.equal(/^slx_installed=(.*)$/m.exec(customize)?.[1], TOOL_PATH);
  // The installer links slxhelper-page to the binary beside it.
  assert.equal(/^slx_page=(.*)$/m.exec(customize)?.[1], '$MODPATH/system/bin/slxhelper-page');
  assert.match(customize, /^ln -sf? slxhelper "\$slx_page"/m);
  // The action button finds the binary from its own folder, the module's.
  assert.match(module('action.sh'), /^"\$MODDIR\/system\/bin\/slxhelper" -freeze/m);
  // The binary's limit starts the programs by their paths there.
  const backend = fs.readFileSync(path.join(root, 'src/page/page.cc'), 'utf8');
  assert.equal(/\bkModuleBin = "([^"]*)";/.exec(backend)?.[1], MODULE_BIN);
});

test('the page reads a program stopped at its limit by the status the binary gives it', () => {
  const header = fs.readFileSync(path.join(root, 'src/platform/bounded_run.h'), 'utf8');
  assert.equal(Number(/\bkStoppedStatus = ([0-9]+);/.exec(header)?.[1]), STOPPED);
});

test('the page holds no copy of the blacklist path, its size bound or the uid bounds', () => {
  for (const file of fs.readdirSync(webroot)) {
    const text = fs.readFileSync(path.join(webroot, file), 'utf8');
    for (const fact of ['/sdcard', 'blacklist.json', 'packages.list', '1048576', '1024 * 1024', '10000', '100000']) {
      assert.ok(!text.includes(fact), `${file} holds ${fact}`);
    }
  }
});

test('the page takes no more of an answer than the backend gives', () => {
  const header = fs.readFileSync(path.join(root, 'src/page/answer.h'), 'utf8');
  const [, value] = /\bkMaxAnswerBytes = ([0-9 *]+);/.exec(header) ?? [];
  assert.ok(value, 'kMaxAnswerBytes in src/page/answer.h');
  assert.equal(MAX_ANSWER, value.split('*').reduce((product, factor) => product * Number(factor.trim()), 1));
});

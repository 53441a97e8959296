// The page against the tool itself, in the sandbox: the page must refuse any
// blacklist the tool refuses (else it would write over it), tell a name's
// state as the tool treats it, and show a name as the tool prints it.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { parseBlacklist } from '../webroot/blacklist.js';
import { parsePackages, stateOf } from '../webroot/packages.js';
import { quote, quotesAsItself } from '../webroot/quote.js';
import { packagesList, readCases, shownCases, stateCases, syntaxMessage } from './cases.mjs';
import { Device, missing, runInSandbox } from './harness.mjs';

const skip = missing() ?? false;
const TOOL = '/data/adb/modules/slxhelper/system/bin/slxhelper';
const BLACKLIST = '/sdcard/Android/slxhelper/blacklist.json';
let device;

before(() => {
  if (!skip) device = new Device();
});
after(() => device?.dispose());

async function tool(option = '') {
  const result = await runInSandbox(device, `${TOOL} ${option}\n`);
  return { status: result.status, out: result.stdout.toString(), err: result.stderr.toString() };
}

test('the tool accepts exactly the blacklists the page accepts, and says the same of the others', { skip }, async () => {
  for (const [name, file, names, message] of readCases) {
    device.write(BLACKLIST, file);
    const run = await tool();
    const page = parseBlacklist(Buffer.from(file));
    if (names === null) {
      assert.equal(run.status, 1, `${name}: ${run.out}${run.err}`);
      assert.match(run.err, /^[0-9/]{10} [0-9:]{8} /, name);
      assert.equal(run.err.slice(20).trimEnd(), message, name);
      assert.equal(page.ok, false, name);
      if (!syntaxMessage(message)) assert.equal(page.message, message, name);
    } else {
      assert.equal(run.status, 0, `${name}: ${run.err}`);
      assert.equal(page.ok, true, name);
    }
  }
});

test("the tool freezes, refuses or skips each name as the page says", { skip }, async () => {
  device.write('/data/system/packages.list', packagesList);
  device.write(BLACKLIST, JSON.stringify({ blacklist: stateCases.map(([name]) => name) }));
  const lines = (await tool('-freeze')).out.split('\n');
  const packages = parsePackages(Buffer.from(packagesList));
  for (const [name] of stateCases) {
    const at = lines.findIndex((line) => line.startsWith(`${name} uid:`));
    const state = stateOf(name, packages);
    if (state.kind === 'missing') {
      assert.equal(at, -1, name);
      continue;
    }
    assert.equal(lines[at], `${name} uid:${state.uid}`);
    const next = lines[at + 1];
    const expected = { installed: /^(Now processing:|open \/sys\/fs\/cgroup\/uid_)/, system: /^refusing to freeze system uid /,
      'bad-uid': /^invalid uid "/ }[state.kind];
    assert.match(next, expected, `${name}: ${next}`);
  }
});

test('the page quotes a name exactly when the tool quotes it, with the same escapes', { skip }, async () => {
  for (const [name] of shownCases) {
    device.write('/data/system/Slumbrix/config/FreezerConfig.json', '{"whiteAppSet":[]}');
    device.write(BLACKLIST, JSON.stringify({ blacklist: [name] }));
    const lines = (await tool('-unfreeze')).out.split('\n');
    const entry = `0#${name}`;
    const shown = quotesAsItself(entry) ? entry : quote(entry);
    assert.equal(lines[lines.indexOf('Unfreeze,nowWhiteList:') + 1], `[${shown}]`, shown);
  }
});

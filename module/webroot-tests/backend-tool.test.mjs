// The page's backend (slxhelper-page) against the tool itself, in the
// sandbox: the page offers to edit exactly the blacklists the tool reads,
// shows the tool's own words on the others, tells the state of exactly the
// package-list lines the tool acts on, and quotes every name the tool would.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { TOOL_EXITS } from '../webroot/exits.js';
import { displayName, isPackageName } from '../webroot/quote.js';
import { hostileCases, lookalikeCases, packagesList, readCases, shownCases, stateCases } from './cases.mjs';
import { askBackend, BLACKLIST, Device, missing, root, runInSandbox } from './harness.mjs';

const skip = missing() ?? false;
const TOOL = '/data/adb/modules/slxhelper/system/bin/slxhelper';
let device;

before(() => {
  if (!skip) device = new Device();
});
after(() => device?.dispose());

async function tool(option = '') {
  const result = await runInSandbox(device, `${TOOL} ${option}\n`);
  return { status: result.status, out: result.stdout.toString(), err: result.stderr.toString() };
}

test('the backend reads exactly the blacklists the tool reads, and refuses the others in the tool\'s words', { skip }, async () => {
  for (const [name, file, names, message] of readCases) {
    device.write(BLACKLIST, file);
    const run = await tool();
    const { status, answer } = await askBackend(device, 'read');
    assert.equal(status, 0, name);
    if (names === null) {
      assert.equal(run.status, 1, `${name}: ${run.out}${run.err}`);
      assert.equal(run.err.slice(20).trimEnd(), message, name);
      assert.deepEqual([answer.file, answer.message, answer.token, answer.names], ['refused', message, null, []], name);
    } else {
      assert.equal(run.status, 0, `${name}: ${run.err}`);
      assert.equal(answer.file, 'file', name);
      assert.match(answer.token, /^[0-9a-f]{64}$/, name);
      assert.deepEqual(answer.names, names, name);
    }
  }
});

test('the backend\'s state has an element for each package-list line the tool acts on', { skip }, async () => {
  device.write('/data/system/packages.list', packagesList);
  device.write(BLACKLIST, JSON.stringify({ blacklist: stateCases.map(([name]) => name) }));
  const lines = (await tool('-freeze')).out.split('\n');
  const { answer } = await askBackend(device, 'state');
  for (const [name, elements] of stateCases) {
    const found = answer.apps.filter((app) => app.name === name);
    assert.deepEqual(found.map((app) => [app.kind, app.uid]), elements, name);
    const acted = lines.filter((line) => line.startsWith(`${name} uid:`)).map((line) => line.slice(name.length + 5));
    assert.deepEqual(acted, elements.map(([, uid]) => uid), name);
    for (const [kind, uid] of elements) {
      const next = lines[lines.indexOf(`${name} uid:${uid}`) + 1];
      const expected = { app: /^(Now processing:|open \/sys\/fs\/cgroup\/uid_)/, system: /^refusing to freeze system uid /,
        'invalid-uid': /^invalid uid "/ }[kind];
      assert.match(next, expected, `${name}: ${next}`);
    }
  }
});

test('the page quotes every name the tool quotes', { skip }, async () => {
  const cases = [...shownCases, ...hostileCases, ...lookalikeCases.map(([, name, shown]) => [name, shown])];
  device.write('/data/system/Slumbrix/config/FreezerConfig.json', '{"whiteAppSet":[]}');
  device.write(BLACKLIST, JSON.stringify({ blacklist: cases.map(([name]) => name) }));
  const lines = (await tool('-unfreeze')).out.split('\n');
  const printed = lines[lines.indexOf('Unfreeze,nowWhiteList:') + 1];
  for (const [name] of cases) {
    // The tool quotes an entry when a terminal would act on it or hide it.
    if (printed.includes(` 0#${name} `) || printed.includes(`[0#${name} `) || printed.includes(` 0#${name}]`) ||
      printed === `[0#${name}]`) {
      continue;
    }
    assert.equal(isPackageName(name), false, name);
    assert.ok(displayName(name).startsWith('"'), name);
  }
});

// what | how the device is set | the option | what the page says the status means
const exitCases = [
  ['a run to its end', () => {}, '-freeze', 'done'],
  ['the usage listing', () => {}, '-h', 'done'],
  ['the host module\'s settings missing', (d) => d.remove('/data/system/Slumbrix/config/FreezerConfig.json'), '-freeze', 'stopped'],
  ['a blacklist it can\'t read', (d) => d.write(BLACKLIST, '{"blacklist":[1]}'), '-unfreeze', 'stopped'],
  ['an option it doesn\'t know', () => {}, '-frozen', 'options'],
];

test('the page tells each exit status the tool ends with as the tool means it, and no other', { skip }, async () => {
  for (const [what, setUp, option, meaning] of exitCases) {
    const own = new Device();
    setUp(own);
    const result = await runInSandbox(own, `${TOOL} ${option}\n`);
    own.dispose();
    assert.equal(TOOL_EXITS.get(result.status), meaning, `${what}: exit status ${result.status}`);
  }
  // The tool's one table of exit statuses, and the page's, say the same:
  // each status by the same name.
  const header = fs.readFileSync(path.join(root, 'src/cli/exit_status.h'), 'utf8');
  const body = header.match(/enum class ExitStatus \{([^}]*)\}/);
  assert.ok(body, 'src/cli/exit_status.h has no enum class ExitStatus');
  const defined = [...body[1].matchAll(/^\s*(\w+) = ([0-9]+),/gm)].map(([, name, status]) => [Number(status), name.toLowerCase()]);
  assert.ok(defined.length > 0, 'no status found in ExitStatus');
  assert.deepEqual(new Map(defined), TOOL_EXITS);
});

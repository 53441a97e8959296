// The module's page in Debian's Chromium, at phone size, driving the real
// slxhelper binary on a sample device in the sandbox through a stand-in of
// the root managers' bridge (harness.mjs). Each test reads the device's files
// afterwards, and checks that the page asked for nothing but its own files,
// ran no script of anyone else's and left nothing behind.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { hostileCases } from './cases.mjs';
import { Device, launchBrowser, missing, openPage, origin, pageFiles, root, runInSandbox } from './harness.mjs';

const skip = missing() ?? false;
const timeout = 180_000;
const BLACKLIST = '/sdcard/Android/slxhelper/blacklist.json';
const sampleList = ['com.example.chat', 'com.example.mail', 'com.example.notinstalled'];
let browser;

before(async () => {
  if (!skip) browser = await launchBrowser();
});
after(async () => browser?.close());

// The file as the page writes a list of plain names.
const written = (names) => (names.length === 0 ? '{\n  "blacklist": []\n}\n'
  : `{\n  "blacklist": [\n${names.map((name) => `    ${JSON.stringify(name)}`).join(',\n')}\n  ]\n}\n`);

async function open(device, options = {}) {
  const opened = await openPage(browser, { device, ...options });
  opened.device = device;
  return opened;
}

// What every test holds to at its end.
async function finish(opened, { pwned } = {}) {
  const seen = await opened.done();
  assert.deepEqual(seen.refused, [], 'requests beyond the page\'s own files');
  for (const url of seen.requests) assert.ok(url.startsWith(`${origin}/`) && pageFiles.has(url.slice(origin.length + 1)), url);
  assert.deepEqual(seen.violations, [], 'Content Security Policy violations');
  assert.deepEqual(seen.errors, [], 'errors in the page');
  assert.equal(seen.pwned, pwned, 'a planted script ran');
  if (opened.bridge) assert.deepEqual(opened.bridge.strayWrites, [], 'writes outside the device\'s folders');
  if (opened.device) {
    assert.deepEqual(opened.device.paths().filter((p) => /pwned|\.blacklist\.json\./.test(p)), [],
      'planted files, or a new blacklist left behind');
  }
  assert.equal(fs.existsSync('/pwned'), false, '/pwned on the host');
}

async function rows(page) {
  return page.$$eval('#names li.entry', (items) => items.map((item) => [
    item.querySelector('.name').textContent, item.querySelector('.state')?.textContent ?? null]));
}

async function idle(page) {
  await page.waitForFunction(() => !document.getElementById('reload').disabled);
}

async function click(page, name) {
  await page.getByRole('button', { name, exact: true }).click();
  await idle(page);
}

async function text(page, id) {
  return page.locator(`#${id}`).textContent();
}

// Runs the tool in the sandbox with no option: it reads the blacklist.
async function toolReads(device) {
  const result = await runInSandbox(device, '/data/adb/modules/slxhelper/system/bin/slxhelper\n');
  return { status: result.status, out: result.stdout.toString() };
}

test('shows each name with what the tool does with it', { skip, timeout }, async () => {
  const device = new Device();
  fs.appendFileSync(device.host('/data/system/packages.list'), 'com.example.baduid 12x3 0 /data/user/0/x default 3003 0 1 1 @system\n');
  device.write(BLACKLIST, JSON.stringify({ blacklist: ['com.example.chat', 'com.android.settings', 'com.example.notinstalled',
    'com.example.baduid', null] }));
  const opened = await open(device);
  assert.deepEqual(await rows(opened.page), [
    ['com.example.chat', 'installed, uid 10123'],
    ['com.android.settings', 'system app, uid 1000: never frozen'],
    ['com.example.notinstalled', 'not installed'],
    ['com.example.baduid', 'listed with an invalid uid 12x3: left alone'],
    ['""', 'not installed'],
  ]);
  await finish(opened);
  device.dispose();
});

test('adds an app found by the search, saves, and keeps the other members as they stood', { skip, timeout }, async () => {
  const device = new Device();
  device.write(BLACKLIST, '{\n  "version": 2,\n  "Blacklist": ["com.example.chat"],\n  "extra": {"n": 1.50}\n}\n');
  const { page, ...opened } = await open(device);
  await page.fill('#search', 'BROW');
  assert.deepEqual(await page.$$eval('#results button', (buttons) => buttons.map((b) => b.textContent)),
    ['com.example.browserinstalled, uid 10131']);
  await page.click('#results button');
  assert.equal(await text(page, 'dirty-state'), 'Changed, not saved yet.');
  await click(page, 'Save');
  assert.equal(device.read(BLACKLIST).toString(), '{\n  "blacklist": [\n    "com.example.chat",\n    "com.example.browser"\n  ],\n' +
    '  "version": 2,\n  "extra": {"n": 1.50}\n}\n');
  assert.equal(await text(page, 'save-state'), `Saved to ${BLACKLIST}.`);
  assert.deepEqual(await rows(page), [['com.example.chat', 'installed, uid 10123'], ['com.example.browser', 'installed, uid 10131']]);
  assert.equal(await page.locator('#results button').textContent(), 'com.example.browserin the blacklist');
  assert.match((await toolReads(device)).out, /^com\.example\.browser uid:10131$/m);
  await finish({ page, ...opened });
  device.dispose();
});

test('removes a name and saves', { skip, timeout }, async () => {
  const device = new Device();
  const { page, ...opened } = await open(device);
  await page.getByRole('button', { name: 'Remove com.example.mail', exact: true }).click();
  assert.deepEqual((await rows(page)).map(([name]) => name), ['com.example.chat', 'com.example.notinstalled']);
  await click(page, 'Save');
  assert.equal(device.read(BLACKLIST).toString(), written(['com.example.chat', 'com.example.notinstalled']));
  await finish({ page, ...opened });
  device.dispose();
});

// name | how the blacklist is broken | what the tool says of it
const invalidCases = [
  ['a trailing comma', (d) => d.write(BLACKLIST, '{"blacklist":["com.example.chat",]}'),
    "invalid character ']' looking for beginning of value"],
  ['a text where the list goes', (d) => d.write(BLACKLIST, '{"blacklist":"com.example.chat"}'),
    'cannot unmarshal string into APPList.blacklist of type list of text'],
  ['a byte-order mark', (d) => d.write(BLACKLIST, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('{"blacklist":[]}')])),
    "invalid character 'ï' looking for beginning of value"],
  ['a folder in its place', (d) => { d.remove(BLACKLIST); fs.mkdirSync(d.host(BLACKLIST)); },
    `read ${BLACKLIST}: is a directory`],
  ['a link to nowhere', (d) => { d.remove(BLACKLIST); fs.symlinkSync('/data/nowhere.json', d.host(BLACKLIST)); },
    `open ${BLACKLIST}: no such file or directory`],
];

test('shows why a blacklist can\'t be read, and never writes over it', { skip, timeout }, async (t) => {
  for (const [name, breakIt, message] of invalidCases) {
    await t.test(name, async () => {
      const device = new Device();
      breakIt(device);
      const before = device.paths().map((p) => [p, fs.lstatSync(device.host(p)).isFile() ? device.read(p).toString('hex') : '']);
      const { page, ...opened } = await open(device);
      assert.ok((await text(page, 'file-state')).includes(`: ${message}. Correct it`), await text(page, 'file-state'));
      assert.deepEqual(await rows(page), []);
      for (const id of ['save', 'search', 'typed', 'add-typed']) {
        assert.equal(await page.locator(`#${id}`).isDisabled(), true, id);
      }
      assert.equal(await page.getByRole('button', { name: 'Freeze' }).isDisabled(), false);
      await click(page, 'Reload');
      const after = device.paths().map((p) => [p, fs.lstatSync(device.host(p)).isFile() ? device.read(p).toString('hex') : '']);
      assert.deepEqual(after, before);
      await finish({ page, ...opened });
      device.dispose();
    });
  }
});

test('saves nothing over a blacklist that changed since the page read it', { skip, timeout }, async () => {
  const device = new Device();
  const { page, ...opened } = await open(device);
  device.write(BLACKLIST, '{"blacklist":["com.example.chat",');
  await page.getByRole('button', { name: 'Remove com.example.mail', exact: true }).click();
  await click(page, 'Save');
  assert.match(await text(page, 'save-state'), /^Not saved: the blacklist changed on the device since this page read it/);
  assert.equal(device.read(BLACKLIST).toString(), '{"blacklist":["com.example.chat",');
  await click(page, 'Reload');
  assert.match(await text(page, 'file-state'), /unexpected end of JSON input/);
  await finish({ page, ...opened });
  device.dispose();
});

// name | what is missing
const missingCases = [
  ['no file', (d) => d.remove(BLACKLIST)],
  ['no folder', (d) => d.remove('/sdcard/Android/slxhelper')],
];

test('creates a missing blacklist, and its folder', { skip, timeout }, async (t) => {
  for (const [name, removeIt] of missingCases) {
    await t.test(name, async () => {
      const device = new Device();
      removeIt(device);
      const { page, ...opened } = await open(device);
      assert.equal(await text(page, 'file-state'), 'There is no blacklist yet: saving creates it.');
      await page.fill('#typed', 'com.example.chat');
      await page.press('#typed', 'Enter');
      await click(page, 'Save');
      assert.equal(device.read(BLACKLIST).toString(), written(['com.example.chat']));
      assert.deepEqual(await rows(page), [['com.example.chat', 'installed, uid 10123']]);
      await finish({ page, ...opened });
      device.dispose();
    });
  }
});

const freezeFiles = ['/sys/fs/cgroup/uid_10123/pid_4242/cgroup.freeze', '/sys/fs/cgroup/uid_10123/pid_4250/cgroup.freeze',
  '/sys/fs/cgroup/uid_10140/pid_5120/cgroup.freeze'];
const speedMode = (d) => JSON.parse(d.read('/data/system/Slumbrix/config/AdvanceConfig.json')).speedMode;

// button | what the run says | a line of its output | what the device then holds
const actionCases = [
  ['Freeze', 'Freeze: everything asked was done (exit status 0).', 'Now processing:/sys/fs/cgroup/uid_10123/pid_4242',
    (d) => assert.deepEqual(freezeFiles.map((f) => d.read(f).toString()), ['1', '1', '1'])],
  ['Thaw', 'Thaw: everything asked was done (exit status 0).', 'Unfreeze,nowWhiteList:',
    (d) => assert.deepEqual(freezeFiles.map((f) => d.read(f).toString()), ['0', '0', '0'])],
  ['Speed mode on', 'Speed mode on: everything asked was done (exit status 0).', 'speedmode turn on',
    (d) => assert.equal(speedMode(d), true)],
  ['Speed mode off', 'Speed mode off: everything asked was done (exit status 0).', 'speedmode turn off',
    (d) => assert.equal(speedMode(d), false)],
];

test('runs the tool from each button, shows its output and its exit status in words', { skip, timeout }, async () => {
  const device = new Device();
  const { page, bridge, ...opened } = await open(device);
  const buttons = page.locator('#actions button');
  for (const [button, said, line, check] of actionCases) {
    const held = bridge.hold();
    await page.getByRole('button', { name: button, exact: true }).click();
    await bridge.waitForCall((command) => command.includes('/system/bin/slxhelper -'));
    assert.deepEqual(await buttons.evaluateAll((all) => all.map((b) => b.disabled)), [true, true, true, true]);
    assert.equal(await page.locator('#save').isDisabled(), true);
    bridge.calls.length = 0;
    held.release();
    await idle(page);
    assert.equal(await text(page, 'run-state'), said);
    assert.ok((await text(page, 'run-output')).split('\n').includes(line), line);
    check(device);
    assert.deepEqual(await buttons.evaluateAll((all) => all.map((b) => b.disabled)), [false, false, false, false]);
  }
  device.remove('/data/system/Slumbrix/config/FreezerConfig.json');
  await click(page, 'Freeze');
  assert.match(await text(page, 'run-state'), /^Freeze: not everything was done \(exit status 1\)/);
  assert.match(await text(page, 'run-output'), /open \/data\/system\/Slumbrix\/config\/FreezerConfig\.json: no such file or directory/);
  await finish({ page, bridge, ...opened });
  device.dispose();
});

test('says so plainly when opened without a bridge', { skip, timeout }, async () => {
  const opened = await open(null, { bridge: false });
  const { page } = opened;
  await page.waitForSelector('#notice:not([hidden])');
  assert.match(await text(page, 'notice'), /^This page was opened without a root manager's bridge, so it can't read the blacklist/);
  assert.deepEqual(await page.$$eval('button, input', (all) => all.filter((c) => !c.disabled).map((c) => c.id || c.textContent)), []);
  await finish(opened);
});

test('shows a planted name as text, runs nothing of it, and can remove it', { skip, timeout }, async (t) => {
  for (const [name, shown] of hostileCases) {
    await t.test(shown, async () => {
      const device = new Device();
      device.write(BLACKLIST, JSON.stringify({ blacklist: [name, 'com.example.chat'] }));
      const { page, ...opened } = await open(device);
      assert.deepEqual(await rows(page), [[shown, 'not installed'], ['com.example.chat', 'installed, uid 10123']]);
      assert.deepEqual(await page.evaluate(() => [document.images.length, document.scripts.length]), [0, 1]);
      // The tool prints the whitelist with the name in it: 0#<name>, quoted as the name is.
      await click(page, 'Thaw');
      const entry = shown.startsWith('"') ? `"0#${shown.slice(1)}` : `0#${shown}`;
      assert.ok((await text(page, 'run-output')).includes(entry), entry);
      await click(page, `Remove ${shown}`);
      await click(page, 'Save');
      assert.equal(device.read(BLACKLIST).toString(), written(['com.example.chat']));
      await finish({ page, ...opened });
      device.dispose();
    });
  }
});

test('saves typed names byte for byte, whatever they hold', { skip, timeout }, async () => {
  const device = new Device();
  const { page, ...opened } = await open(device);
  // A line feed can't be typed into the one-line field.
  const typed = hostileCases.map(([name]) => name).filter((name) => !name.includes('\n'));
  for (const name of typed) {
    await page.fill('#typed', name);
    await page.click('#add-typed');
  }
  await click(page, 'Save');
  assert.deepEqual(JSON.parse(device.read(BLACKLIST)).blacklist, [...sampleList, ...typed]);
  assert.deepEqual((await rows(page)).slice(3).map(([shown]) => shown),
    hostileCases.filter(([name]) => typed.includes(name)).map(([, shown]) => shown));
  await finish({ page, ...opened });
  device.dispose();
});

test('a raw answer with %22 in it would run code in the page: every answer travels as base64', { skip, timeout }, async () => {
  const device = new Device();
  const opened = await open(device);
  // The stand-in answers as the managers do; the page's own commands never let raw output through.
  await opened.page.evaluate(() => {
    window.rawAnswer = () => {};
    window.ksu.exec("printf '%%22);window.slxPwned=4;(%%22'", '{}', 'rawAnswer');
  });
  await opened.page.waitForFunction(() => window.slxPwned === 4);
  await finish(opened, { pwned: 4 });
  device.dispose();
});

test('asks for nothing but its own files', { skip, timeout }, async () => {
  const device = new Device();
  const opened = await open(device);
  await click(opened.page, 'Freeze');
  await click(opened.page, 'Reload');
  const seen = await opened.done();
  assert.deepEqual(new Set(seen.requests.map((url) => url.slice(origin.length + 1))), pageFiles);
  assert.deepEqual(seen.refused, []);
  device.dispose();
});

// Where the screenshots go: SLX_PAGE_SCREENSHOTS, or the build folder.
const shots = process.env.SLX_PAGE_SCREENSHOTS || path.join(root, 'build/page-screenshots');

test('fits a phone from 360 to 412 px wide, light and dark, every control labelled and large enough to tap',
  { skip, timeout }, async (t) => {
    for (const [width, colorScheme] of [[360, 'light'], [360, 'dark'], [412, 'light'], [412, 'dark']]) {
      await t.test(`${width} px, ${colorScheme}`, async () => {
        const device = new Device();
        const { page, ...opened } = await open(device, { width, height: 800, colorScheme });
        await page.fill('#search', 'com.example');
        await click(page, 'Freeze');
        const layout = await page.evaluate(() => ({
          overflow: document.documentElement.scrollWidth - window.innerWidth,
          small: [...document.querySelectorAll('button, input')].filter((c) => {
            const box = c.getBoundingClientRect();
            return box.height < 48 || box.width < 48;
          }).map((c) => c.id || c.textContent),
          unlabelled: [...document.querySelectorAll('input')].filter((c) => c.labels.length === 0).map((c) => c.id)
            .concat([...document.querySelectorAll('button')].filter((b) => b.textContent.trim() === '' && !b.getAttribute('aria-label'))
              .map((b) => b.outerHTML)),
          background: getComputedStyle(document.body).backgroundColor,
        }));
        assert.equal(layout.overflow, 0, 'wider than the screen');
        assert.deepEqual(layout.small, [], 'controls smaller than 48 px');
        assert.deepEqual(layout.unlabelled, [], 'controls without a label');
        assert.equal(layout.background, colorScheme === 'dark' ? 'rgb(18, 20, 23)' : 'rgb(246, 247, 249)');
        if (width === 360) {
          fs.mkdirSync(shots, { recursive: true });
          await page.screenshot({ path: path.join(shots, `page-${colorScheme}.png`), fullPage: true });
        }
        await finish({ page, ...opened });
        device.dispose();
      });
    }
  });

// The module's page in Debian's Chromium, at phone size, driving the real
// slxhelper binary (and its slxhelper-page backend) on a sample device in the
// sandbox through stand-ins of the root managers' bridges (harness.mjs). Each
// test reads the device's files afterwards, and checks that the page asked
// for nothing but its own files (and the manager's icons), ran no script of
// anyone else's and left nothing behind.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { BACKEND_PATH } from '../webroot/device.js';
import { setLanguage, t as T, tn as TN } from '../webroot/texts.js';
import { hostileCases, lookalikeCases } from './cases.mjs';
import {
  BLACKLIST, Device, drawIcons, HungStorage, idle, launchBrowser, missing, noHungStorage, openPage, origin, pageFiles, root,
  runInSandbox,
} from './harness.mjs';

const skip = missing() ?? false;
const timeout = 180_000;
const sampleList = ['com.example.chat', 'com.example.mail', 'com.example.notinstalled'];
let browser;

// Made-up apps as a manager describes them.
const apps = [
  { name: 'com.example.chat', label: 'Chat', system: false },
  { name: 'com.example.browser', label: 'Web Browser', system: false },
  { name: 'com.example.mail', label: 'Mail', system: false },
  { name: 'com.android.settings', label: 'Settings', system: true },
];
let icons;

before(async () => {
  if (skip) return;
  browser = await launchBrowser();
  icons = await drawIcons(browser, apps);
});
after(async () => browser?.close());

const blacklistOf = (device) => JSON.parse(device.read(BLACKLIST)).blacklist;

async function open(device, options = {}) {
  return { ...await openPage(browser, { device, icons, ...options }), locale: options.locale ?? 'en-US' };
}

// The page's languages, as the phone's language chooses them: the main
// paths run in each, T() and TN() giving the page's words in it.
// name | the phone's language | the page's
const languageCases = [['in English', 'en-US', 'en'], ['in Simplified Chinese', 'zh-CN', 'zh-CN']];

async function inEachLanguage(t, body) {
  for (const [name, locale, language] of languageCases) {
    await t.test(name, async (each) => {
      setLanguage(language);
      try {
        await body(locale, each);
      } finally {
        setLanguage('en');
      }
    });
  }
}

// The words in Latin letters that the page shows outside what the device,
// the tool and the manager said (names, labels, paths, the tool's output
// and words, all isolated): in Chinese, none but the names of programs.
async function latinWords(page) {
  return page.evaluate(() => {
    const names = new Set(['slxhelper', 'uid', 'KiB', 'Root', 'KernelSU', 'APatch', 'Magisk', 'WebUI', 'Slumbrix']);
    const words = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement.closest('bdi, #path, #run-output')) continue;
      words.push(...(node.textContent.match(/[A-Za-z]{2,}/g) ?? []).filter((word) => !names.has(word)));
    }
    return words;
  });
}

// What every test holds to at its end.
async function finish(opened, { pwned } = {}) {
  const chinese = opened.locale.startsWith('zh');
  assert.equal(await opened.page.evaluate(() => document.documentElement.lang), chinese ? 'zh-CN' : 'en');
  if (chinese) assert.deepEqual(await latinWords(opened.page), [], 'page texts left in English');
  const seen = await opened.done();
  assert.deepEqual(seen.refused, [], 'requests beyond the page\'s own files and the icons');
  for (const url of seen.requests) {
    assert.ok((url.startsWith(`${origin}/`) && pageFiles.has(url.slice(origin.length + 1))) || url.startsWith('ksu://icon/'), url);
  }
  assert.deepEqual(seen.violations, [], 'Content Security Policy violations');
  assert.deepEqual(seen.errors, [], 'errors in the page');
  assert.equal(seen.pwned, pwned, 'a planted script ran');
  if (opened.bridge) assert.deepEqual(opened.bridge.strayWrites, [], 'writes outside the device\'s folders');
  if (opened.device) {
    assert.deepEqual(opened.device.paths().filter((p) => /pwned|\.blacklist\.json\./.test(p) || /slxhelper\/\./.test(p)), [],
      'planted files, or a new blacklist left behind');
  }
  assert.equal(fs.existsSync('/pwned'), false, '/pwned on the host');
  opened.device?.dispose();
}

// The blacklist's rows on the page: [label, name as shown, state lines].
async function rows(page) {
  return page.$$eval('#names li.entry', (items) => items.map((item) => [
    item.querySelector('.label')?.textContent ?? null,
    item.querySelector('.name').textContent,
    [...item.querySelectorAll('.state')].map((state) => state.textContent).join(' | '),
  ]));
}

// The state lines of a blacklisted app's copies, by user.
const users = (...copies) => copies.map(([user, state]) => T('copy.user', String(user), state)).join(T('copy.separator'));

async function click(page, name) {
  await page.getByRole('button', { name, exact: true }).click();
  await idle(page);
}

async function text(page, selector) {
  return page.locator(selector.startsWith('#') || selector.includes(' ') ? selector : `#${selector}`).textContent();
}

async function results(page) {
  return page.$$eval('#results .result', (buttons) => buttons.map((button) => [
    button.querySelector('.label')?.textContent ?? null, button.querySelector('.name').textContent]));
}

// The labels came in (they follow the list).
async function labelled(page) {
  await page.waitForSelector('#names .label');
}

// The tool's own word on the blacklist: the fatal line it ends a run with,
// without its time stamp.
async function toolSays(device) {
  const result = await runInSandbox(device, '/data/adb/modules/slxhelper/system/bin/slxhelper\n');
  return { status: result.status, out: result.stdout.toString(), message: result.stderr.toString().slice(20).trimEnd() };
}

test('shows each app with what the freezer does with it now', { skip, timeout }, (t) => inEachLanguage(t, async (locale) => {
  const device = new Device();
  // A second line for chat: the tool freezes both uids.
  fs.appendFileSync(device.host('/data/system/packages.list'), 'com.example.baduid 12x3 0 /data/user/0/x default 3003 0 1 1 @system\n' +
    'com.example.chat 10999 0 /data/user/0/x default 3003 0 1 1 @system\n');
  device.write(BLACKLIST, JSON.stringify({ blacklist: ['com.example.chat', 'com.android.settings', 'com.example.notinstalled',
    'com.example.baduid', null, 'com.example.chat\ufe0f', 'com.example.mail'] }));
  device.addProcess(99910123, 7001);
  device.write('/sys/fs/cgroup/uid_10140/pid_5120/cgroup.freeze', '1');
  device.kernel();
  const opened = await open(device, { locale });
  assert.deepEqual(await rows(opened.page), [
    [null, 'com.example.chat', `${T('app.copies', '10123', users([0, TN('copy.running', 2)], [999, TN('copy.running', 1)]))} | ` +
      T('app.copies', '10999', T('copy.notRunning'))],
    [null, 'com.android.settings', T('app.systemCopies', T('app.system', '1000'), T('copy.notRunning'))],
    [null, 'com.example.notinstalled', T('app.notInstalled')],
    [null, 'com.example.baduid', T('app.invalidUid', '12x3')],
    [null, '""', T('app.notInstalled')],
    [null, '"com.example.chat\\u{fe0f}"', T('app.notInstalled')],
    [null, 'com.example.mail', T('app.copies', '10140', T('copy.frozen'))],
  ]);
  assert.deepEqual(await opened.page.$$eval('#names .mark', (marks) => marks.map((mark) => mark.textContent)),
    [T('mark.empty'), T('mark.notPackage')]);
  assert.equal(await text(opened.page, 'state-summary'), T('summary', TN('copies', 1), TN('copies', 2)));
  // The blacklist, the package list and the state: one command for all.
  assert.deepEqual(opened.bridge.calls.map((command) => /slxhelper-page limit 20 backend [a-z]+/.exec(command)?.[0]),
    ['slxhelper-page limit 20 backend open']);
  await finish(opened);
}));

test('shows the state after Freeze and Thaw: partly frozen, another user\'s copy, and on Refresh', { skip, timeout },
  (t) => inEachLanguage(t, async (locale) => {
    const device = new Device();
    device.addProcess(99910123, 7001);
    // A process group that doesn't stop when it is told to.
    device.stick('/sys/fs/cgroup/uid_10123/pid_4250');
    const opened = await open(device, { locale });
    const { page } = opened;
    await click(page, T('action.freeze'));
    assert.equal(await text(page, 'run-state'), T('run.said', T('action.freeze'), T('exit.done')));
    // A partly frozen copy runs still.
    assert.equal(await text(page, 'state-summary'), T('summary', TN('copies', 2), TN('copies', 1)));
    assert.deepEqual((await rows(page)).map(([, name, state]) => [name, state]), [
      ['com.example.chat', T('app.copies', '10123', users([0, T('copy.partly', 1, 2)], [999, T('copy.frozen')]))],
      ['com.example.mail', T('app.copies', '10140', T('copy.frozen'))],
      ['com.example.notinstalled', T('app.notInstalled')],
    ]);
    await click(page, T('action.thaw'));
    assert.deepEqual((await rows(page)).map(([, , state]) => state).slice(0, 2), [
      T('app.copies', '10123', users([0, TN('copy.running', 2)], [999, TN('copy.running', 1)])),
      T('app.copies', '10140', TN('copy.running', 1)),
    ]);
    // Android freezes an app of its own accord: Refresh shows it.
    device.stick('/sys/fs/cgroup/uid_10140/pid_5120');
    device.write('/sys/fs/cgroup/uid_10140/pid_5120/cgroup.events', 'populated 1\nfrozen 1\n');
    await click(page, T('refresh'));
    assert.equal((await rows(page))[1][2], T('app.copies', '10140', T('copy.frozen')));
    await finish(opened);
  }));

const freezeFiles = ['/sys/fs/cgroup/uid_10123/pid_4242/cgroup.freeze', '/sys/fs/cgroup/uid_10123/pid_4250/cgroup.freeze',
  '/sys/fs/cgroup/uid_10140/pid_5120/cgroup.freeze'];
const speedMode = (d) => JSON.parse(d.read('/data/system/Slumbrix/config/AdvanceConfig.json')).speedMode;

// button (its text's key) | a line of its output | what the device then holds
const actionCases = [
  ['action.freeze', 'Now processing:/sys/fs/cgroup/uid_10123/pid_4242',
    (d) => assert.deepEqual(freezeFiles.map((f) => d.read(f).toString()), ['1', '1', '1'])],
  ['action.thaw', 'Unfreeze,nowWhiteList:', (d) => assert.deepEqual(freezeFiles.map((f) => d.read(f).toString()), ['0', '0', '0'])],
  ['action.speedOn', 'speedmode turn on', (d) => assert.equal(speedMode(d), true)],
  ['action.speedOff', 'speedmode turn off', (d) => assert.equal(speedMode(d), false)],
];

test('runs the tool from each button, keeps its output in a disclosure and says what its exit status means',
  { skip, timeout }, (t) => inEachLanguage(t, async (locale) => {
    const device = new Device();
    const opened = await open(device, { locale });
    const { page, bridge } = opened;
    const buttons = page.locator('#actions button');
    assert.equal(await page.locator('#run-details').isHidden(), true);
    for (const [key, line, check] of actionCases) {
      const button = T(key);
      const held = bridge.hold();
      await page.getByRole('button', { name: button, exact: true }).click();
      const command = await bridge.waitForCall((made) => made.includes('slxhelper-page limit 60 tool -'));
      assert.deepEqual(await buttons.evaluateAll((all) => all.map((b) => b.disabled)), [true, true, true, true, true]);
      assert.equal(await page.locator('#save').isDisabled(), true);
      bridge.calls.length = 0;
      held.release();
      await idle(page);
      assert.equal(await text(page, 'run-state'), T('run.said', button, T('exit.done')));
      assert.equal(await text(page, 'run-summary'), T('run.output', T('run.status', 0)));
      assert.ok((await text(page, 'run-output')).split('\n').includes(line), line);
      check(device);
      assert.deepEqual(await buttons.evaluateAll((all) => all.map((b) => b.disabled)), [false, false, false, false, false]);
      // After each run the state is read again, in the same command.
      assert.ok(command.includes('slxhelper-page limit 20 backend state'));
      assert.deepEqual(bridge.calls, []);
    }
    device.remove('/data/system/Slumbrix/config/FreezerConfig.json');
    await click(page, T('action.freeze'));
    assert.equal(await text(page, 'run-state'), T('run.said', T('action.freeze'), T('exit.stopped')));
    assert.equal(await text(page, 'run-summary'), T('run.output', T('run.status', 1)));
    assert.match(await text(page, 'run-output'), /open \/data\/system\/Slumbrix\/config\/FreezerConfig\.json: no such file or directory/);
    await finish(opened);
  }));

test('adds an app found by its label, saves through the backend, and keeps the other members', { skip, timeout },
  (t) => inEachLanguage(t, async (locale) => {
    const device = new Device();
    device.write(BLACKLIST, '{\n  "version": 2,\n  "Blacklist": ["com.example.chat"],\n  "extra": {"n": 1.50}\n}\n');
    const opened = await open(device, { bridge: { api: 'ksu', apps }, locale });
    const { page } = opened;
    await labelled(page);
    await page.fill('#search', 'wEB');
    assert.deepEqual(await results(page), [['Web Browser', 'com.example.browser']]);
    await page.click('#results .result');
    assert.equal(await text(page, 'dirty-state'), T('dirty'));
    assert.deepEqual(await rows(page), [
      ['Chat', 'com.example.chat', T('app.copies', '10123', TN('copy.running', 2))],
      ['Web Browser', 'com.example.browser', `${T('app.notSaved')} | ${T('app.installed', '10131')}`],
    ]);
    await click(page, T('save'));
    const saved = JSON.parse(device.read(BLACKLIST));
    assert.deepEqual(saved, { blacklist: ['com.example.chat', 'com.example.browser'], version: 2, extra: { n: 1.5 } });
    assert.equal(await text(page, 'save-state'), T('save.done', BLACKLIST));
    assert.equal(await text(page, 'path'), BLACKLIST);
    assert.deepEqual((await rows(page))[1], ['Web Browser', 'com.example.browser', T('app.copies', '10131', T('copy.notRunning'))]);
    assert.equal(await page.locator('#results .result .state').textContent(), T('app.inList'));
    assert.match((await toolSays(device)).out, /^com\.example\.browser uid:10131$/m);
    await finish(opened);
  }));

test('removes a name and saves', { skip, timeout }, (t) => inEachLanguage(t, async (locale) => {
  const device = new Device();
  const opened = await open(device, { locale });
  const { page } = opened;
  await page.getByRole('button', { name: T('remove.label', 'com.example.mail'), exact: true }).click();
  assert.deepEqual((await rows(page)).map(([, name]) => name), ['com.example.chat', 'com.example.notinstalled']);
  await click(page, T('save'));
  assert.deepEqual(blacklistOf(device), ['com.example.chat', 'com.example.notinstalled']);
  await finish(opened);
}));

test('a save the backend answered saved stays saved when the reload after it fails', { skip, timeout },
  (t) => inEachLanguage(t, async (locale) => {
    const device = new Device();
    const opened = await open(device, { locale });
    const { page, bridge } = opened;
    await page.getByRole('button', { name: T('remove.label', 'com.example.mail'), exact: true }).click();
    assert.equal(await text(page, 'dirty-state'), T('dirty'));
    // Every command after the save finds no backend.
    bridge.waitForCall((command) => command.includes('backend save')).then(() => { bridge.prelude = `rm ${BACKEND_PATH}`; });
    await click(page, T('save'));
    assert.deepEqual(blacklistOf(device), ['com.example.chat', 'com.example.notinstalled']);
    assert.equal(await text(page, 'notice'), T('backend.missing', BACKEND_PATH));
    assert.equal(await text(page, 'save-state'), T('save.done', BLACKLIST));
    assert.equal(await page.locator('#dirty-state').isHidden(), true, 'said to be unsaved');
    assert.equal(await page.locator('#save').isDisabled(), true);
    // The next save goes over the saved file.
    bridge.prelude = '';
    await page.getByRole('button', { name: T('remove.label', 'com.example.chat'), exact: true }).click();
    await click(page, T('save'));
    assert.equal(await text(page, 'save-state'), T('save.done', BLACKLIST));
    assert.deepEqual(blacklistOf(device), ['com.example.notinstalled']);
    assert.equal(await page.locator('#dirty-state').isHidden(), true);
    await finish(opened);
  }));

// name | how the blacklist is broken | what the page says of it, where
// it isn't the tool's own fatal line
const refusedCases = [
  ['a trailing comma', (d) => d.write(BLACKLIST, '{"blacklist":["com.example.chat",]}')],
  ['a text where the list goes', (d) => d.write(BLACKLIST, '{"blacklist":"com.example.chat"}')],
  ['a byte-order mark', (d) => d.write(BLACKLIST, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('{"blacklist":[]}')]))],
  // The tool's message quotes the file: a right-to-left override in it must
  // not turn the page's words around.
  ['a right-to-left override where a value goes', (d) => d.write(BLACKLIST, '{"blacklist":[\u202e"moc.a"]}')],
  ['a folder in its place', (d) => { d.remove(BLACKLIST); fs.mkdirSync(d.host(BLACKLIST)); }],
  // The tool follows a link; the page's backend, which writes, never does.
  ['a link to nowhere', (d) => { d.remove(BLACKLIST); fs.symlinkSync('/data/nowhere.json', d.host(BLACKLIST)); },
    `open ${BLACKLIST}: is a symbolic link`],
  ['a link to a list', (d) => { d.write('/sdcard/Android/list.json', '{"blacklist":[]}'); d.remove(BLACKLIST);
    fs.symlinkSync('../list.json', d.host(BLACKLIST)); }, `open ${BLACKLIST}: is a symbolic link`],
];

test('shows the tool\'s own words on a blacklist it can\'t read, isolated, and never writes over it', { skip, timeout }, (t) =>
  inEachLanguage(t, async (locale, each) => {
    for (const [name, breakIt, message] of refusedCases) {
      await each.test(name, async () => {
        const device = new Device();
        breakIt(device);
        const tool = await toolSays(device);
        if (message === undefined) assert.equal(tool.status, 1, tool.message);
        const before = device.paths().map((p) => [p, fs.lstatSync(device.host(p)).isFile() ? device.read(p).toString('hex') : '']);
        const opened = await open(device, { locale });
        const { page } = opened;
        assert.equal(await text(page, 'file-state'), T('file.refused', message ?? tool.message));
        assert.equal(await text(page, '#file-state bdi'), message ?? tool.message);
        assert.deepEqual(await rows(page), []);
        for (const id of ['save', 'search', 'typed', 'add-typed']) assert.equal(await page.locator(`#${id}`).isDisabled(), true, id);
        assert.equal(await page.getByRole('button', { name: T('action.freeze') }).isDisabled(), false);
        await click(page, T('reload'));
        const after = device.paths().map((p) => [p, fs.lstatSync(device.host(p)).isFile() ? device.read(p).toString('hex') : '']);
        assert.deepEqual(after, before);
        await finish(opened);
      });
    }
  }));

test('saves nothing over a blacklist that changed since the page read it', { skip, timeout }, (t) => inEachLanguage(t, async (locale) => {
  const device = new Device();
  const opened = await open(device, { locale });
  const { page } = opened;
  device.write(BLACKLIST, '{"blacklist":["com.example.chat",');
  await page.getByRole('button', { name: T('remove.label', 'com.example.mail'), exact: true }).click();
  await click(page, T('save'));
  assert.equal(await text(page, 'save-state'), T('save.changed'));
  assert.equal(device.read(BLACKLIST).toString(), '{"blacklist":["com.example.chat",');
  await click(page, T('reload'));
  assert.equal(await text(page, '#file-state bdi'), 'unexpected end of JSON input');
  await finish(opened);
}));

// name | what is missing
const missingCases = [
  ['no file', (d) => d.remove(BLACKLIST)],
  ['no folder', (d) => d.remove('/sdcard/Android/slxhelper')],
];

test('creates a missing blacklist, and its folder', { skip, timeout }, (t) => inEachLanguage(t, async (locale, each) => {
  for (const [name, removeIt] of missingCases) {
    await each.test(name, async () => {
      const device = new Device();
      removeIt(device);
      const opened = await open(device, { locale });
      const { page } = opened;
      assert.equal(await text(page, 'file-state'), T('file.none'));
      await page.fill('#typed', 'com.example.chat');
      await page.press('#typed', 'Enter');
      await click(page, T('save'));
      assert.deepEqual(blacklistOf(device), ['com.example.chat']);
      assert.deepEqual(await rows(page), [[null, 'com.example.chat', T('app.copies', '10123', TN('copy.running', 2))]]);
      await finish(opened);
    });
  }
}));

test('says so plainly when opened without a bridge', { skip, timeout }, (t) => inEachLanguage(t, async (locale) => {
  const opened = await open(null, { bridge: false, locale });
  const { page } = opened;
  await page.waitForSelector('#notice:not([hidden])');
  assert.equal(await text(page, 'notice'), T('bridge.none'));
  assert.deepEqual(await page.$$eval('button, input', (all) => all.filter((c) => !c.disabled && !c.closest('nav'))
    .map((c) => c.id || c.textContent)), []);
  await finish(opened);
}));

test('shows a planted name as quoted text, runs nothing of it, and can remove it', { skip, timeout }, async (t) => {
  for (const [name, shown] of hostileCases) {
    await t.test(shown, async () => {
      const device = new Device();
      device.write(BLACKLIST, JSON.stringify({ blacklist: [name, 'com.example.chat'] }));
      const opened = await open(device);
      const { page } = opened;
      assert.deepEqual(await rows(page), [[null, shown, 'not installed'], [null, 'com.example.chat', 'uid 10123: running, 2 processes']]);
      assert.deepEqual(await page.evaluate(() => [document.images.length, document.scripts.length]), [0, 1]);
      await click(page, 'Thaw');
      await click(page, `Remove ${shown}`);
      await click(page, 'Save');
      assert.deepEqual(blacklistOf(device), ['com.example.chat']);
      await finish(opened);
    });
  }
});

test('shows each name made to look like another quoted and marked, its row clipped', { skip, timeout }, async () => {
  const device = new Device();
  device.write(BLACKLIST, JSON.stringify({ blacklist: ['com.example.chat', ...lookalikeCases.map(([, name]) => name)] }));
  const opened = await open(device);
  const { page } = opened;
  const shown = await rows(page);
  assert.deepEqual(shown.map(([, name]) => name), ['com.example.chat', ...lookalikeCases.map(([, , expected]) => expected)]);
  assert.equal(await page.locator('#names .mark').count(), lookalikeCases.length);
  // Marks stacked above and below stay inside their own row.
  const rowsPaint = await page.$$eval('#names li.entry', (items) => items.map((item) => {
    const style = getComputedStyle(item);
    return [style.overflow, style.contain.includes('paint')];
  }));
  assert.ok(rowsPaint.every(([overflow, paint]) => overflow === 'hidden' && paint), JSON.stringify(rowsPaint));
  await finish(opened);
});

test('saves typed names byte for byte, whatever they hold', { skip, timeout }, async () => {
  const device = new Device();
  const opened = await open(device);
  const { page } = opened;
  // A line feed can't be typed into the one-line field.
  const typed = [...hostileCases, ...lookalikeCases.map(([, name, shown]) => [name, shown])].filter(([name]) => !name.includes('\n'));
  for (const [name] of typed) {
    await page.fill('#typed', name);
    await page.click('#add-typed');
  }
  await click(page, 'Save');
  assert.deepEqual(blacklistOf(device), [...sampleList, ...typed.map(([name]) => name)]);
  assert.deepEqual((await rows(page)).slice(3).map(([, name]) => name), typed.map(([, shown]) => shown));
  await finish(opened);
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
});

// The managers' ways of describing the apps: KernelSU's (also APatch's and
// KernelSU Next's now), KernelSU Next's older names, WebUI X's; and none.
// name | the stand-in's options | icons shown
const apiCases = [
  ['KernelSU: listPackages, getPackagesInfo, ksu://icon, an empty list while it loads', { api: 'ksu', apps, emptyFirst: 2 }, true],
  ['KernelSU Next, older releases: listAllPackages', { api: 'ksu-next', apps }, true],
  ['WebUI X: $packageManager', { api: 'webui-x', apps }, false],
];

test('shows the apps\' labels and icons where the manager tells them, and finds apps by either name', { skip, timeout }, async (t) => {
  for (const [name, bridge, withIcons] of apiCases) {
    await t.test(name, async () => {
      const device = new Device();
      const opened = await open(device, { bridge });
      const { page } = opened;
      await labelled(page);
      assert.deepEqual((await rows(page)).map(([label, shown]) => [label, shown]),
        [['Chat', 'com.example.chat'], ['Mail', 'com.example.mail'], [null, 'com.example.notinstalled']]);
      // Sorted by label; the system app hidden until asked for.
      assert.deepEqual(await results(page), [['Chat', 'com.example.chat'], ['Mail', 'com.example.mail'],
        ['Web Browser', 'com.example.browser']]);
      await page.check('#show-system');
      assert.deepEqual((await results(page)).map(([label]) => label), ['Chat', 'Mail', 'Settings', 'Web Browser']);
      await page.fill('#search', 'SETT');
      assert.deepEqual(await page.$$eval('#results .state', (all) => all.map((s) => s.textContent)),
        ['system app, uid 1000: never frozen']);
      await page.fill('#search', 'example.ma');
      assert.deepEqual(await results(page), [['Mail', 'com.example.mail']]);
      if (withIcons) {
        await page.waitForFunction(() => [...document.querySelectorAll('#names img.icon')].every((img) => img.complete && img.naturalWidth > 0));
        assert.equal(await page.locator('#names img.icon').count(), 2);
        assert.equal(await page.locator('#names img.icon').first().getAttribute('loading'), 'lazy');
      } else {
        assert.equal(await page.locator('img').count(), 0);
      }
      await finish(opened);
    });
  }
  await t.test('no package API: package names alone, found by package name', async () => {
    const device = new Device();
    const opened = await open(device);
    const { page } = opened;
    assert.deepEqual(await results(page), [[null, 'com.example.browser'], [null, 'com.example.chat'], [null, 'com.example.mail']]);
    await page.fill('#search', 'MAIL');
    assert.deepEqual(await results(page), [[null, 'com.example.mail']]);
    assert.equal(await page.locator('img').count(), 0);
    await finish(opened);
  });
});

// Labels made to pass for another app's: installed apps that take them, with
// the marks they get beside Chat and Mail.
// name | label | shown as | marks
const lookalikeLabels = [
  ['com.evil.chat', 'Chat', 'Chat', ['same']],
  // The same to the eye: a zero-width space in it.
  ['com.evil.chat2', 'C\u200bhat', 'C\u200bhat', ['same']],
  ['com.evil.chat3', '\u0421hat', '\u0421hat', ['same'], 'a Cyrillic capital Es'],
  ['com.evil.chat4', 'CH\u0391T', 'CH\u0391T', ['same'], 'a Greek capital Alpha'],
  ['com.evil.chat5', '\u0441h\u03b1t', '\u0441h\u03b1t', ['same'], 'a Cyrillic small es, a Greek small alpha'],
  // Drawn as "Chat" by the override, shown without it.
  ['com.evil.chat6', '\u202etahC', 'tahC', ['same']],
  ['com.evil.chat7', '\u2067Chat\u2069', 'Chat', ['same']],
  ['com.evil.mail', 'com.example.mail', 'com.example.mail', ['name']],
  ['com.evil.mail2', 'C\u043e\u039c.Example.\u0421hat', 'C\u043e\u039c.Example.\u0421hat', ['name'], 'another app\'s package name in Cyrillic and Greek look-alikes'],
  // Letters that pass for no Latin one, and an app's own package name.
  ['com.evil.chat8', 'Cha\u0442', 'Cha\u0442', []],
  ['com.evil.own', 'com.evil.own', 'com.evil.own', []],
];

test('shows a hostile label as isolated text, cut short, always beside its package name, marked where it passes for another',
  { skip, timeout }, async () => {
    const device = new Device();
    fs.appendFileSync(device.host('/data/system/packages.list'), lookalikeLabels.map(([name], i) =>
      `${name} ${10150 + i} 0 /data/user/0/x default 3003 0 1 1 @null\n`).join(''));
    device.write(BLACKLIST, JSON.stringify({ blacklist: ['com.example.chat', 'com.example.mail', 'com.example.browser',
      'com.evil.chat', 'com.evil.mail'] }));
    const long = `${'W'.repeat(10 * 1024)}`;
    const hostile = [
      { name: 'com.example.chat', label: 'Chat', system: false },
      { name: 'com.example.mail', label: '<img src=x onerror=window.slxPwned=5>\u202eliaM', system: false },
      { name: 'com.example.browser', label: long, system: false },
      ...lookalikeLabels.map(([name, label]) => ({ name, label, system: false })),
    ];
    const opened = await open(device, { bridge: { api: 'ksu', apps: hostile }, icons: await drawIcons(browser, hostile) });
    const { page } = opened;
    await labelled(page);
    assert.deepEqual((await rows(page)).map(([label, name]) => [label, name]), [
      ['Chat', 'com.example.chat'],
      ['<img src=x onerror=window.slxPwned=5>liaM', 'com.example.mail'],
      [`${'W'.repeat(64)}…`, 'com.example.browser'],
      ['Chat', 'com.evil.chat'],
      ['com.example.mail', 'com.evil.mail'],
    ]);
    assert.deepEqual(await page.$$eval('#names .label', (labels) => labels.map((label) => [label.tagName, label.children.length])),
      [['BDI', 0], ['BDI', 0], ['BDI', 0], ['BDI', 0], ['BDI', 0]]);
    // A label that passes for another app's marks both apps, in the list and
    // in the search, where the copy may come first; one that passes for
    // another app's package name marks its own app.
    const words = { same: T('mark.sameLabel'), name: T('mark.otherName') };
    const marks = (selector) => page.$$eval(selector, (items) => items.map((item) => [item.querySelector('.name').textContent,
      [item.querySelector('.label')?.textContent ?? null, [...item.querySelectorAll('.mark')].map((mark) => mark.textContent)]]));
    assert.deepEqual(await marks('#names li.entry'), [['com.example.chat', ['Chat', [words.same]]],
      ['com.example.mail', ['<img src=x onerror=window.slxPwned=5>liaM', []]], ['com.example.browser', [`${'W'.repeat(64)}…`, []]],
      ['com.evil.chat', ['Chat', [words.same]]], ['com.evil.mail', ['com.example.mail', [words.name]]]]);
    await page.fill('#search', 'com.');
    const found = Object.fromEntries(await marks('#results .result'));
    for (const [name, , shown, expected, what] of lookalikeLabels) {
      assert.deepEqual(found[name], [shown, expected.map((mark) => words[mark])], what ?? name);
    }
    assert.deepEqual(found['com.example.chat'], ['Chat', [words.same]]);
    assert.equal(await page.evaluate(() => /[\u202a-\u202e\u2066-\u2069]/.test(document.body.textContent)), false,
      'a bidirectional control shown');
    // The long label stays on one line of its row.
    const heights = await page.$$eval('#names li.entry', (items) => items.map((item) => item.getBoundingClientRect().height));
    assert.ok(heights[2] < 120, JSON.stringify(heights));
    await finish(opened);
  });

// Names of 1 MiB all told, well past what the bridge hands over in one answer.
function hugeBlacklist() {
  const names = [];
  let size = '{"blacklist":[]}'.length;
  for (let i = 0; ; i++) {
    const name = `com.example.app${String(i).padStart(7, '0')}`;
    if (size + name.length + 3 > 1024 * 1024) break;
    names.push(name);
    size += name.length + 3;
  }
  return names;
}

test('answers that used to hang the page: a 1 MiB blacklist, and names the tool prints four times larger', { skip, timeout }, async (t) => {
  await t.test('1 MiB of names: read in pages, shown in pages, saved', async () => {
    const device = new Device();
    const names = hugeBlacklist();
    device.write(BLACKLIST, JSON.stringify({ blacklist: names }));
    const opened = await open(device);
    const { page } = opened;
    assert.equal(await page.locator('#names li.entry').count(), 100);
    assert.equal(await text(page, '#names-pages .position'), `1–100 of ${names.length.toLocaleString('en')}`);
    await page.getByRole('button', { name: 'Next page of the blacklist' }).click();
    assert.equal((await rows(page))[0][1], names[100]);
    await page.getByRole('button', { name: `Remove ${names[100]}`, exact: true }).click();
    await click(page, 'Save');
    assert.deepEqual(blacklistOf(device), names.filter((_, i) => i !== 100));
    await finish(opened);
  });
  await t.test('406 KB of DEL names: read in pages, the tool\'s output cut to its end, its exit status kept', async () => {
    const device = new Device();
    const names = Array.from({ length: 1015 }, (_, i) => `${'\u007f'.repeat(400)}${i}`);
    device.write(BLACKLIST, JSON.stringify({ blacklist: names }));
    const opened = await open(device);
    const { page } = opened;
    assert.equal(await text(page, '#names-pages .position'), '1–100 of 1,015');
    await click(page, 'Thaw');
    assert.equal(await text(page, 'run-summary'), 'The tool\'s output (exit status 0)');
    assert.equal(await text(page, 'run-cut'), 'Only the last 64 KiB of the output are shown.');
    const output = await text(page, 'run-output');
    assert.ok(output.length <= 64 * 1024 && output.length > 60 * 1024, String(output.length));
    assert.match(output, /\\x7f1014"\]\n?$/);
    await finish(opened);
  });
});

test('a manager that never answers: the controls come back with a message, and a late answer is dropped', { skip, timeout },
  async () => {
    const device = new Device();
    const opened = await open(device, { clock: true, wait: false });
    const { page, bridge } = opened;
    const held = bridge.hold();
    await bridge.waitForCall((command) => command.includes('slxhelper-page limit 20 backend open'));
    assert.equal(await page.locator('#reload').isDisabled(), true);
    // The backend's 20 s, and room for the shell's answer.
    await page.clock.fastForward('00:24');
    assert.equal(await page.locator('#reload').isDisabled(), true);
    await page.clock.fastForward('00:02');
    await idle(page);
    assert.match(await text(page, 'notice'), /^No answer: the root manager gave no answer within 25 s\. The buttons work again/);
    assert.equal(await page.getByRole('button', { name: 'Freeze' }).isDisabled(), false);
    // The answer comes after all: nothing happens, nothing throws.
    held.release();
    await page.waitForFunction(() => !Object.keys(window).some((key) => key.startsWith('slxhelperAnswer')));
    assert.deepEqual(await rows(page), []);
    await click(page, 'Reload');
    assert.equal((await rows(page)).length, 3);
    // A button's command, the tool's 60 s, the state's 20 s and room for
    // the shell's answer: then the line says no answer came, beside
    // controls that work again.
    const heldRun = bridge.hold();
    await page.getByRole('button', { name: 'Freeze' }).click();
    await bridge.waitForCall((command) => command.includes('tool -freeze'));
    await page.clock.fastForward('01:24');
    assert.equal(await text(page, 'run-state'), 'Freeze: running…');
    await page.clock.fastForward('00:02');
    await idle(page);
    assert.equal(await text(page, 'run-state'), T('run.said', 'Freeze', T('exit.none')));
    assert.match(await text(page, 'notice'), /^No answer: the root manager gave no answer within 85 s\./);
    heldRun.release();
    await page.waitForFunction(() => !Object.keys(window).some((key) => key.startsWith('slxhelperAnswer')));
    await finish(opened);
  });

test('a bridge whose exec holds the page\'s script until the command is done, and a command that stalls: the binary stops it',
  { skip, timeout }, async () => {
    const device = new Device();
    // A package list that never opens: a FIFO that nobody writes, unless
    // the page is still held after 45 s (so that a failure ends).
    const fifo = device.host('/data/system/packages.list');
    const packages = device.read('/data/system/packages.list');
    device.remove('/data/system/packages.list');
    execFileSync('mkfifo', [fifo]);
    const rescue = setTimeout(() => {
      try {
        const fd = fs.openSync(fifo, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
        fs.writeSync(fd, packages);
        fs.closeSync(fd);
      } catch {
        // Nobody reads it any more.
      }
    }, 45_000);
    const start = performance.now();
    const opened = await open(device, { bridge: { sync: true }, wait: false });
    const { page } = opened;
    await page.waitForFunction(() => !document.getElementById('reload').disabled, null, { timeout: 60_000 });
    clearTimeout(rescue);
    // The backend's limit, and the time to open the page and start the sandbox.
    const took = performance.now() - start;
    assert.ok(took > 20_000 && took < 35_000, String(took));
    assert.equal(await text(page, 'notice'), T('backend.stopped', BACKEND_PATH, 20, 124));
    assert.equal(await page.getByRole('button', { name: T('action.freeze') }).isDisabled(), false);
    device.remove('/data/system/packages.list');
    device.write('/data/system/packages.list', packages);
    await click(page, T('reload'));
    assert.equal((await rows(page)).length, 3);
    assert.equal(await page.locator('#notice').isHidden(), true);
    await finish(opened);
  });

// The page's words in `language` whatever the language now, for cases that
// run at once.
const inLanguage = (language) => (key, ...args) => {
  setLanguage(language);
  try {
    return T(key, ...args);
  } finally {
    setLanguage('en');
  }
};

// Until the controls are back, however long that takes within `seconds`:
// the milliseconds from `start`.
async function controlsBack(page, start, seconds) {
  await page.waitForFunction(() => !document.getElementById('reload').disabled, null, { timeout: seconds * 1000 });
  return performance.now() - start;
}

const stopped = (L) => L('backend.stopped', BACKEND_PATH, 20, 124);

// Storage that stops answering, in each way the page meets it. Each case
// waits the page's real limits (20 s for the backend, 60 s and then 20 s
// for a button), so they all run at once.
// what | the bridge | the storage stalled before the page opens | what is
// tapped after it stalled (null: the opening) | from when, the least and
// the most it may take (s) | what the page then says
const hungCases = [];
for (const [name, locale, language] of languageCases) {
  const L = inLanguage(language);
  hungCases.push(
    [`Open, ${name}`, locale, { sync: true }, true, null, [20, 30], async (page) => {
      assert.equal(await text(page, 'notice'), stopped(L));
    }],
    [`Save, ${name}`, locale, { sync: true }, false, 'save', [20, 30], async (page) => {
      assert.equal(await text(page, 'notice'), stopped(L));
      // The list stays as edited, not saved.
      assert.equal(await text(page, 'dirty-state'), L('dirty'));
    }],
    [`Freeze, ${name}`, locale, { sync: true }, false, 'action.freeze', [80, 92], async (page) => {
      assert.equal(await text(page, 'run-state'), L('run.said', L('action.freeze'), L('exit.timedOut', 60, 124)));
      assert.equal(await text(page, 'run-summary'), L('run.output', L('run.status', 124)));
      assert.equal(await text(page, 'run-output'), 'SlumbrixHelper v1.1 by VARNOKELTH\n');
      assert.equal(await text(page, 'state-summary'), L('state.failed', stopped(L)));
    }],
  );
}
// A bridge that answers later: the shell's answer, which says what stopped,
// comes before the page's own timer.
const L = inLanguage('en');
hungCases.push(
  ['Open, a bridge that answers later', 'en-US', {}, true, null, [20, 25], async (page) => {
    assert.equal(await text(page, 'notice'), stopped(L));
  }],
  ['Freeze, a bridge that answers later: the tool\'s output so far comes', 'en-US', {}, false, 'action.freeze', [80, 85],
    async (page) => {
      assert.equal(await text(page, 'run-state'), L('run.said', L('action.freeze'), L('exit.timedOut', 60, 124)));
      assert.equal(await text(page, 'run-output'), 'SlumbrixHelper v1.1 by VARNOKELTH\n');
    }],
);

const noStorage = noHungStorage();

test('storage that stops answering: each command gives the controls back within its limit, and says which',
  { skip: skip || noStorage || false, timeout: 240_000, concurrency: true }, async (t) => {
    const each = hungCases.map(([name, locale, bridge, stalledFirst, tapped, [least, most], says]) => t.test(name, async () => {
      const said = inLanguage(languageCases.find(([, tag]) => tag === locale)[2]);
      const device = new Device();
      const storage = await HungStorage.mount(device, { stalled: stalledFirst });
      let start = performance.now();
      const opened = await open(device, { locale, bridge, wait: tapped !== null });
      const { page } = opened;
      try {
        if (tapped !== null) {
          if (tapped === 'save') {
            await page.getByRole('button', { name: said('remove.label', 'com.example.mail'), exact: true }).click();
          }
          storage.stall();
          start = performance.now();
          // Not a click: on the bridge that holds the page's script, a
          // click's end would wait for the command.
          await page.getByRole('button', { name: said(tapped), exact: true }).dispatchEvent('click');
        }
        const took = await controlsBack(page, start, most + 20);
        assert.ok(took >= least * 1000 && took < most * 1000, `${name}: ${took} ms`);
        await says(page);
        assert.equal(await page.getByRole('button', { name: said('action.freeze'), exact: true }).isDisabled(), false);
      } finally {
        await storage.release();
      }
      // The storage answers again: so does the page.
      await controlsBack(page, performance.now(), 30);
      await page.locator('#reload').click();
      await controlsBack(page, performance.now(), 30);
      assert.equal((await rows(page)).length, 3);
      await finish(opened);
    }));
    // A bridge that holds the page while the command runs, and then loses
    // its answer: the time it held the page counts against the page's own
    // timer, which then waits only a few seconds more.
    each.push(t.test('a synchronous bridge that held the page past the limit and lost the answer', async () => {
      const device = new Device();
      const start = performance.now();
      const opened = await open(device, { bridge: { sync: true, lose: true, prelude: 'sleep 21' }, wait: false });
      const took = await controlsBack(opened.page, start, 60);
      assert.ok(took >= 25_000 && took < 33_000, String(took));
      assert.match(await text(opened.page, 'notice'), /^No answer: the root manager gave no answer within 25 s\./);
      await finish(opened);
    }));
    await Promise.all(each);
  });

// name | the sandbox's shell before each command | what the page says, where
// (none: nothing is missed)
const shellCases = [
  ['no timeout command: the page needs none', 'rm /bb/timeout', null, null],
  ['an old BusyBox timeout, which takes -t SECONDS and refuses -s KILL: the page needs none',
    'rm /bb/timeout; printf \'#!/bb/sh\\necho "timeout: unrecognized option -s" >&2; exit 1\\n\' >/bb/timeout; chmod +x /bb/timeout',
    null, null],
  ['no backend: the page says the module is missing', `rm ${BACKEND_PATH}`, 'notice', () => T('backend.missing', BACKEND_PATH)],
];

test('a root shell without what the page needs', { skip, timeout }, async (t) => {
  for (const [name, prelude, id, said] of shellCases) {
    await t.test(name, async () => {
      const device = new Device();
      const opened = await open(device, { bridge: { prelude } });
      const { page } = opened;
      if (id !== null) {
        assert.equal(await text(page, id), said());
      } else {
        assert.equal(await page.locator('#notice').isHidden(), true);
        assert.equal((await rows(page)).length, 3);
        await click(page, T('action.freeze'));
        assert.equal(await text(page, 'run-state'), T('run.said', T('action.freeze'), T('exit.done')));
      }
      await finish(opened);
    });
  }
});

// name | what happens to the host module's settings | what the page says,
// given the tool's fatal line | whether it quotes that
const SETTINGS = '/data/system/Slumbrix/config/FreezerConfig.json';
const settingsCases = [
  ['no settings file', (d) => d.remove(SETTINGS), () => T('host.missing'), false],
  ['no settings folder', (d) => d.remove('/data/system/Slumbrix'), () => T('host.noFolder'), false],
  ['settings that don\'t parse', (d) => d.write(SETTINGS, '{"whiteAppSet":['), (message) => T('host.refused', message), true],
];

test('says before anything is tapped that the tool will stop at once without the host module\'s settings',
  { skip, timeout }, async (t) => {
    for (const [name, breakIt, words, quotes] of settingsCases) {
      await t.test(name, (each) => inEachLanguage(each, async (locale) => {
        const device = new Device();
        breakIt(device);
        const tool = await toolSays(device);
        assert.equal(tool.status, 1);
        const opened = await open(device, { locale });
        const { page } = opened;
        assert.equal(await text(page, 'host-state'), words(tool.message));
        assert.deepEqual(await page.$$eval('#host-state bdi', (all) => all.map((bdi) => bdi.textContent)),
          quotes ? [tool.message] : []);
        // The list is there as ever.
        assert.equal((await rows(page)).length, 3);
        await finish(opened);
      }));
    }
    await t.test('settings in place: nothing said', async () => {
      const opened = await open(new Device());
      assert.equal(await opened.page.locator('#host-state').isHidden(), true);
      await finish(opened);
    });
  });

const noStrace = fs.existsSync('/usr/bin/strace') ? false : 'strace isn\'t installed (scripts/setup.sh installs it)';

test('a save whose folder couldn\'t be flushed is saved, said with its warning, and the next save goes over it',
  { skip: skip || noStrace, timeout }, async () => {
    const device = new Device();
    const opened = await open(device);
    const { page, bridge } = opened;
    await page.getByRole('button', { name: T('remove.label', 'com.example.mail'), exact: true }).click();
    // Every fsync fails (the file itself is flushed with fdatasync).
    bridge.wrap = ['/usr/bin/strace', '-f', '-qq', '-o', '/dev/null', '-e', 'trace=fsync', '-e', 'inject=fsync:error=EIO'];
    await click(page, T('save'));
    bridge.wrap = [];
    assert.deepEqual(blacklistOf(device), ['com.example.chat', 'com.example.notinstalled']);
    const warning = await text(page, '#save-state bdi:last-child');
    assert.match(warning, /input\/output error/);
    assert.equal(await text(page, 'save-state'), T('save.warning', BLACKLIST, warning));
    assert.equal(await page.locator('#save-state').getAttribute('data-tone'), 'ok');
    await page.getByRole('button', { name: T('remove.label', 'com.example.chat'), exact: true }).click();
    await click(page, T('save'));
    assert.equal(await text(page, 'save-state'), T('save.done', BLACKLIST));
    assert.deepEqual(blacklistOf(device), ['com.example.notinstalled']);
    await finish(opened);
  });

test('asks for nothing but its own files and the apps\' icons', { skip, timeout }, async () => {
  const device = new Device();
  const opened = await open(device, { bridge: { api: 'ksu', apps } });
  await labelled(opened.page);
  await click(opened.page, 'Freeze');
  await click(opened.page, 'Reload');
  const seen = await opened.done();
  const asked = new Set(seen.requests.map((url) => (url.startsWith(origin) ? url.slice(origin.length + 1) : url)));
  assert.deepEqual(asked, new Set([...pageFiles, 'ksu://icon/com.example.chat', 'ksu://icon/com.example.mail',
    'ksu://icon/com.example.browser']));
  assert.deepEqual(seen.refused, []);
  device.dispose();
});

// Where the screenshots go: SLX_PAGE_SCREENSHOTS, or the build folder.
const shots = process.env.SLX_PAGE_SCREENSHOTS || path.join(root, 'build/page-screenshots');

test('fits a phone from 360 to 412 px wide, light and dark, every control labelled and large enough to tap',
  { skip, timeout }, async (t) => {
    // width | colour scheme | the phone's language | the page's
    const screens = [[360, 'light', 'en-US', 'en'], [360, 'dark', 'en-US', 'en'], [412, 'light', 'en-US', 'en'],
      [412, 'dark', 'en-US', 'en'], [360, 'light', 'zh-CN', 'zh-CN'], [360, 'dark', 'zh-CN', 'zh-CN']];
    for (const [width, colorScheme, locale, language] of screens) {
      await t.test(`${width} px, ${colorScheme}, ${locale}`, async () => {
        setLanguage(language);
        const device = new Device();
        device.write(BLACKLIST, JSON.stringify({ blacklist: [...sampleList, 'com.example.chat\u034f'] }));
        device.addProcess(1010123, 8101);
        device.stick('/sys/fs/cgroup/uid_10123/pid_4250');
        const opened = await open(device, { bridge: { api: 'ksu', apps }, width, height: 800, colorScheme, locale });
        const { page } = opened;
        await labelled(page);
        await click(page, T('action.freeze'));
        await page.fill('#search', 'a');
        await page.waitForFunction(() => [...document.querySelectorAll('img.icon')].every((img) => img.complete && img.naturalWidth > 0));
        const layout = await page.evaluate(() => ({
          overflow: document.documentElement.scrollWidth - window.innerWidth,
          small: [...document.querySelectorAll('button, input:not([type=checkbox]), summary, .check')].filter((c) => c.checkVisibility()).filter((c) => {
            const box = c.getBoundingClientRect();
            return box.height < 48 || box.width < 48;
          }).map((c) => c.id || c.className || c.textContent),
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
          await page.locator('#run-details summary').click();
          fs.mkdirSync(shots, { recursive: true });
          const suffix = language === 'en' ? '' : `-${language.split('-')[0]}`;
          await page.screenshot({ path: path.join(shots, `page-${colorScheme}${suffix}.png`), fullPage: true });
        }
        await finish(opened);
        setLanguage('en');
      });
    }
  });

// Where a line ends inside a word of an element's text: the characters on
// either side of each break, neither of them a space.
async function brokenWords(locator) {
  return locator.evaluate((element) => {
    const node = element.firstChild;
    const range = document.createRange();
    const tops = Array.from(node.textContent, (_, i) => {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      return range.getBoundingClientRect().top;
    });
    const text = node.textContent;
    return tops.flatMap((top, i) => (i > 0 && top > tops[i - 1] && text[i] !== ' ' && text[i - 1] !== ' ' ? [text.slice(i - 1, i + 1)] : []));
  });
}

test('the pager at 360 px breaks no word of its own, in each language', { skip, timeout }, (t) => inEachLanguage(t, async (locale) => {
  const device = new Device();
  // More than a hundred thousand names: the position is as long as it gets.
  device.write(BLACKLIST, JSON.stringify({ blacklist: Array.from({ length: 100_150 }, (_, i) => `a${i}`) }));
  const opened = await open(device, { width: 360, height: 800, locale });
  const { page } = opened;
  const nav = page.locator('#names-pages');
  assert.equal(await text(page, '#names-pages .position'), T('pager.position', 1, 100, 100_150));
  for (const part of await nav.locator('> *').all()) assert.deepEqual(await brokenWords(part), [], await part.textContent());
  for (const button of await nav.locator('button').all()) {
    assert.equal(await button.evaluate((b) => b.scrollWidth <= b.clientWidth), true, await button.textContent());
  }
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth), 0, 'wider than the screen');
  await nav.scrollIntoViewIfNeeded();
  fs.mkdirSync(shots, { recursive: true });
  await nav.screenshot({ path: path.join(shots, `pager${locale.startsWith('zh') ? '-zh' : ''}.png`) });
  await finish(opened);
}));

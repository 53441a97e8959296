// What the page tests share: a scratch copy of the sample device, the
// sandbox that runs commands on it as a root manager's shell would, stand-ins
// of the managers' bridges that drive it, and the page opened in Debian's
// Chromium with every request it makes accounted for.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const webroot = path.join(root, 'module/webroot');
export const binary = process.env.SLXHELPER_BINARY || path.join(root, 'build/slxhelper');
const sandboxScript = path.join(root, 'scripts/sandbox.sh');
const sampleDevice = path.join(root, 'sample/device');
export const chromiumPath = process.env.SLX_CHROMIUM || '/usr/bin/chromium';
// The tests' FUSE file system that stops answering (tests/stall-fs).
export const stallFs = process.env.SLX_STALL_FS || path.join(root, 'build/slx-stall-fs');

export const BLACKLIST = '/sdcard/Android/slxhelper/blacklist.json';

// Where the managers' WebUI serves a module's webroot/ (KernelSU, and the
// WebUI apps that offer its bridge): the page sees this origin.
export const origin = 'https://mui.kernelsu.org';

// The shipped page: every file of webroot/, which the zip holds as they are.
export const pageFiles = new Set(fs.readdirSync(webroot));

const contentTypes = { '.html': 'text/html', '.css': 'text/css', '.js': 'application/javascript' };

// Every device not yet disposed of, removed when the tests end however they
// end: a failed assertion leaves no tree behind on the host.
const liveDevices = new Set();
process.on('exit', () => {
  for (const device of liveDevices) device.dispose();
});

// A scratch device tree whose folders appear at the tool's fixed paths in the
// sandbox; the sample device unless told otherwise.
//
// Its cgroup tree is plain files, so the device plays the kernel's part too:
// after each command every process group's cgroup.events says "frozen 1"
// when its cgroup.freeze holds 1, as the kernel's does once the group
// stopped, except for the groups held back with stick(), which stay as they
// were (a process that doesn't stop).
export class Device {
  constructor({ sample = true } = {}) {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'slxhelper-page-'));
    liveDevices.add(this);
    this.stuck = new Set();
    this.mounts = [];
    if (sample) fs.cpSync(sampleDevice, this.root, { recursive: true });
    // /sdcard/Android is bound whole, so that a missing slxhelper folder can
    // be created; /slxtest carries the stand-in's command in and what it saw
    // out.
    fs.mkdirSync(this.host('/sdcard/Android'), { recursive: true });
    fs.mkdirSync(this.host('/slxtest'));
    this.kernel();
  }

  host(devicePath) {
    return path.join(this.root, devicePath);
  }

  write(devicePath, content) {
    fs.mkdirSync(path.dirname(this.host(devicePath)), { recursive: true });
    fs.writeFileSync(this.host(devicePath), content);
  }

  read(devicePath) {
    return fs.readFileSync(this.host(devicePath));
  }

  exists(devicePath) {
    return fs.existsSync(this.host(devicePath));
  }

  remove(devicePath) {
    fs.rmSync(this.host(devicePath), { recursive: true, force: true });
  }

  // A process group of `uid` (e.g. 99910123 for user 999's copy of 10123).
  addProcess(uid, pid, { frozen = false } = {}) {
    const group = `/sys/fs/cgroup/uid_${uid}/pid_${pid}`;
    this.write(`${group}/cgroup.freeze`, frozen ? '1' : '0');
    this.kernel();
    return group;
  }

  // The group keeps its cgroup.events as it is now, whatever is written to it.
  stick(group) {
    this.stuck.add(group);
  }

  kernel() {
    const cgroup = this.host('/sys/fs/cgroup');
    if (!fs.existsSync(cgroup)) return;
    for (const relative of fs.readdirSync(cgroup, { recursive: true })) {
      if (!/(^|\/)pid_[^/]*$/.test(relative)) continue;
      const group = path.join(cgroup, relative);
      const devicePath = `/sys/fs/cgroup/${relative}`;
      if (!fs.lstatSync(group).isDirectory() || this.stuck.has(devicePath)) continue;
      let freeze = '0';
      try {
        freeze = fs.readFileSync(path.join(group, 'cgroup.freeze'), 'utf8').trim();
      } catch {
        // No control file: a group that isn't frozen.
      }
      fs.writeFileSync(path.join(group, 'cgroup.events'), `populated 1\nfrozen ${freeze === '1' ? 1 : 0}\n`);
    }
  }

  // Every path of the tree below the device's root, but the stand-in's own.
  paths() {
    return fs.readdirSync(this.root, { recursive: true }).filter((p) => !p.startsWith('slxtest')).sort();
  }

  dispose() {
    for (const mount of this.mounts) mount.abort();
    fs.rmSync(this.root, { recursive: true, force: true });
    liveDevices.delete(this);
  }
}

// Why storage that stops answering can't be made here, or null: it takes
// the tests' FUSE file system, built where libfuse3's headers are, and
// /dev/fuse.
export function noHungStorage() {
  if (!fs.existsSync(stallFs)) {
    return `no FUSE file system of the tests at ${stallFs} (scripts/setup.sh installs libfuse3-dev; then build)`;
  }
  try {
    fs.accessSync('/dev/fuse', fs.constants.R_OK | fs.constants.W_OK);
  } catch {
    return 'no /dev/fuse to mount the tests\' FUSE file system with';
  }
  return null;
}

// The device's blacklist folder on a FUSE file system that serves the
// blacklist it held, read only, until stall(): from then on it takes every
// request and answers none, as a hung shared-storage daemon does, so that a
// program that touches the folder waits in the kernel, where no signal ends
// it. release() lets them go: the daemon ends and unmounts, the kernel fails
// what waited, and the folder holds the blacklist again.
export class HungStorage {
  static async mount(device, { stalled = false } = {}) {
    const folder = device.host('/sdcard/Android/slxhelper');
    const served = device.host('/slxtest/served.json');
    fs.copyFileSync(path.join(folder, 'blacklist.json'), served);
    fs.rmSync(folder, { recursive: true });
    fs.mkdirSync(folder);
    const daemon = spawn(stallFs, [folder, served, ...(stalled ? ['--stalled'] : [])], { stdio: ['ignore', 'pipe', 'inherit'] });
    const storage = new HungStorage(device, folder, daemon);
    device.mounts.push(storage);
    // An end after it was mounted rejects nothing any more.
    await new Promise((resolve, reject) => {
      daemon.on('error', reject);
      daemon.once('exit', (code) => reject(new Error(`${stallFs} ended with ${code} before it was mounted`)));
      daemon.stdout.on('data', (chunk) => {
        if (chunk.toString().includes('ready')) resolve();
      });
    });
    return storage;
  }

  constructor(device, folder, daemon) {
    Object.assign(this, { device, folder, daemon, ended: new Promise((resolve) => daemon.once('exit', resolve)) });
  }

  stall() {
    this.daemon.kill('SIGUSR1');
  }

  async release() {
    this.daemon.kill('SIGTERM');
    await this.ended;
    this.device.mounts = this.device.mounts.filter((mount) => mount !== this);
    // The folder as it was, on the device's own disk.
    fs.copyFileSync(this.device.host('/slxtest/served.json'), path.join(this.folder, 'blacklist.json'));
  }

  // When a test ended without release(): the daemon killed, the mount taken
  // away lazily (a kill leaves it there, failing every request).
  abort() {
    if (this.daemon.exitCode === null) this.daemon.kill('SIGKILL');
    spawnSync('umount', ['-l', this.folder]);
  }
}

// Runs `script` with BusyBox sh in the sandbox on the device, the tool (and
// its slxhelper-page link) at its module path: { stdout, stderr (Buffers),
// status }. `wrap`: the words of a command that runs the shell (strace, say).
export function runInSandbox(device, script, { wrap = [] } = {}) {
  return new Promise((resolve, reject) => {
    const wrapper = wrap.length === 0 ? [] : ['--wrap', ...wrap, ';'];
    const child = spawn('bash', [sandboxScript, ...wrapper, '--module', '--shell', '--rw', '/sdcard/Android', '--rw', '/slxtest',
      device.root, binary], { stdio: ['pipe', 'pipe', 'pipe'] });
    const stdout = [];
    const stderr = [];
    child.stdout.on('data', (chunk) => stdout.push(chunk));
    child.stderr.on('data', (chunk) => stderr.push(chunk));
    child.on('error', reject);
    child.on('close', (code, signal) => resolve({
      stdout: Buffer.concat(stdout), stderr: Buffer.concat(stderr), status: signal ? 128 + os.constants.signals[signal] : code,
    }));
    child.stdin.end(script);
  });
}

// The backend's answer to one request, run in the sandbox.
export async function askBackend(device, verb, request = { from: 0 }) {
  const data = Buffer.from(JSON.stringify(request)).toString('base64');
  const result = await runInSandbox(device, `echo '${data}' | base64 -d | /data/adb/modules/slxhelper/system/bin/slxhelper-page ${verb}\n`);
  return { status: result.status, answer: JSON.parse(result.stdout.toString()), stderr: result.stderr.toString() };
}

// The root shell's output as the bridge hands it over: decoded as UTF-8, cut
// into lines (at \n, \r or \r\n) and joined again by \n, without the last
// line's end.
export function asLines(buffer) {
  const lines = new TextDecoder().decode(buffer).split(/\r\n|\r|\n/);
  if (lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n');
}

// The kernel's part (Device.kernel) within a command too, where one command
// runs the tool and then reads the state: the backend's link becomes a
// script that first sets every process group's cgroup.events by its
// cgroup.freeze (but the stuck groups', listed in /slxtest/stuck), then runs
// the backend (by a link of the same name, which the binary knows it by). A
// real group stops a moment after it is told to; here, by the time the
// backend starts.
const KERNEL_IN_SHELL = `slx_bin=/data/adb/modules/slxhelper/system/bin
ln -s "$slx_bin/slxhelper" /bb/slxhelper-page
rm "$slx_bin/slxhelper-page"
cat >"$slx_bin/slxhelper-page" <<'EOF'
#!/bb/sh
find /sys/fs/cgroup -type d -name 'pid_*' 2>/dev/null | while read -r group; do
  grep -qxF "$group" /slxtest/stuck && continue
  frozen=0
  [ "$(cat "$group/cgroup.freeze" 2>/dev/null)" = 1 ] && frozen=1
  printf 'populated 1\\nfrozen %s\\n' "$frozen" >"$group/cgroup.events"
done
exec /bb/slxhelper-page "$@"
EOF
chmod +x "$slx_bin/slxhelper-page"
`;

// The stand-in of the managers' bridge. Each ksu.exec command runs with
// BusyBox sh in a new sandbox on the device, as each runs in a new root shell
// there; the answer comes back as the managers send it, by loading a
// javascript: URL into the page (the browser's own navigation, as
// WebView.loadUrl makes it) that calls the named callback with the exit
// status and both outputs. After each command the sandbox's own root is
// listed: a command that wrote anything outside the device's folders shows
// there.
//
// `api` adds a manager's description of the installed apps, `apps` being
// [{ name, label, system }]:
//   'ksu'       KernelSU, APatch, KernelSU Next: ksu.listPackages(type), ksu.getPackagesInfo(json)
//   'ksu-next'  older KernelSU Next: ksu.listAllPackages() (and the user/system lists), ksu.getPackagesInfo(json)
//   'webui-x'   WebUI X: window.$packageManager, whose app info has getters
// `emptyFirst`: how many times the manager lists no apps at first, as while
// it still loads them. `silent`: no command is ever answered. `audit`: the
// sandbox's root is listed after each command (the benchmark leaves it out).
//
// `sync`: exec() holds the page's script until the command is done and the
// answer comes after exec() returned, as KernelSU's, KernelSU Next's and
// the standalone WebUI's do: the stand-in's exec makes a synchronous request
// that the harness answers only then (openPage), so none of the page's
// timers can run meanwhile. `lose`: with sync, exec returns when the command
// is done, but its answer never comes (a manager that drops it). `prelude`: shell text run before each command,
// in its sandbox (to take a program away, say). `wrap`: the words of a
// command that runs each command's shell (strace, say); may be changed
// between commands.
export class StandInBridge {
  constructor(device, {
    api = null, apps = [], emptyFirst = 0, silent = false, audit = true, sync = false, lose = false, prelude = '', wrap = [],
  } = {}) {
    Object.assign(this, { device, api, apps, emptyFirst, silent, audit, sync, lose, prelude, wrap });
    // The time the commands took in the sandbox, all told.
    this.commandMs = 0;
    this.calls = [];
    this.strayWrites = [];
    this.baseline = null;
    this.gate = null;
    this.waiters = [];
    // Synchronous calls by their number: the command's end, awaited by the
    // request that holds the page.
    this.pending = new Map();
  }

  async run(command) {
    fs.writeFileSync(this.device.host('/slxtest/command'), command);
    fs.writeFileSync(this.device.host('/slxtest/stuck'), [...this.device.stuck].map((group) => `${group}\n`).join(''));
    const start = performance.now();
    const audit = this.audit ? 'find / -xdev >/slxtest/root\n' : '';
    const prelude = this.prelude === '' ? '' : `${this.prelude}\n`;
    const result = await runInSandbox(this.device,
      `${KERNEL_IN_SHELL}${prelude}sh /slxtest/command </dev/null\nstatus=$?\n${audit}exit $status\n`, { wrap: this.wrap });
    this.commandMs += performance.now() - start;
    this.device.kernel();
    if (!this.audit) return result;
    const listing = fs.readFileSync(this.device.host('/slxtest/root'), 'utf8').split('\n');
    if (this.baseline === null) {
      const empty = await runInSandbox(this.device, `${KERNEL_IN_SHELL}find / -xdev\n`);
      this.baseline = new Set(empty.stdout.toString().split('\n'));
    }
    this.strayWrites.push(...listing.filter((p) => !this.baseline.has(p)));
    return result;
  }

  // Holds every answer back until release() is called.
  hold() {
    let release;
    this.gate = new Promise((resolve) => { release = resolve; });
    return { release: () => { this.gate = null; release(); } };
  }

  // Resolves with the first command (made or to come) that `matches`.
  waitForCall(matches) {
    const made = this.calls.find(matches);
    if (made) return Promise.resolve(made);
    return new Promise((resolve) => this.waiters.push({ matches, resolve }));
  }

  // The end of synchronous call `id`: { page, callback, result }.
  ended(id) {
    if (!this.pending.has(id)) {
      let resolve;
      const promise = new Promise((r) => { resolve = r; });
      this.pending.set(id, { promise, resolve });
    }
    return this.pending.get(id);
  }

  // The answer as the managers send it: a javascript: URL loaded into the
  // page that calls the named callback.
  static async answer(page, callback, result) {
    const code = `javascript: (function() { try { ${callback}(${result.status}, ${JSON.stringify(asLines(result.stdout))}, ` +
      `${JSON.stringify(asLines(result.stderr))}); } catch(e) { console.error(e); } })();`;
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Page.navigate', { url: code });
    await cdp.detach();
  }

  async install(context) {
    await context.exposeBinding('slxStandInExec', async ({ page }, command, options, callback, id) => {
      this.calls.push(command);
      for (const waiter of this.waiters.filter((w) => w.matches(command))) waiter.resolve(command);
      if (this.silent) return;
      const result = await this.run(command);
      if (this.gate) await this.gate;
      if (this.sync) this.ended(id).resolve({ page, callback, result });
      else await StandInBridge.answer(page, callback, result);
    });
    // Before the page's own scripts, as the managers add it to the WebView.
    // Its package calls answer at once, as a JavascriptInterface method does.
    await context.addInitScript(({ api, apps, emptyFirst, sync }) => {
      let execs = 0;
      window.ksu = {
        exec(command, options, callback) {
          const id = String(++execs);
          window.slxStandInExec(command, options, callback, id);
          if (!sync) return;
          const request = new XMLHttpRequest();
          request.open('GET', `/slxtest-exec/${id}`, false);
          request.send();
        },
      };
      if (api === null) return;
      const byName = new Map(apps.map((app) => [app.name, app]));
      let listings = 0;
      const list = (keep) => {
        window.slxListings = ++listings;
        if (listings <= emptyFirst) return '[]';
        return JSON.stringify(apps.filter(keep).map((app) => app.name).sort());
      };
      const info = (json) => JSON.stringify(JSON.parse(json).map((name) => {
        const app = byName.get(name);
        if (!app) return { packageName: name, error: 'Package not found or inaccessible' };
        return { packageName: name, versionName: '1.0', versionCode: 1, appLabel: app.label, isSystem: app.system, uid: 10000 };
      }));
      const kinds = { system: (app) => app.system, user: (app) => !app.system };
      if (api === 'ksu') {
        window.ksu.listPackages = (type) => list(kinds[type] ?? (() => true));
        window.ksu.getPackagesInfo = info;
      } else if (api === 'ksu-next') {
        window.ksu.listAllPackages = () => list(() => true);
        window.ksu.listUserPackages = () => list(kinds.user);
        window.ksu.listSystemPackages = () => list(kinds.system);
        window.ksu.getPackagesInfo = info;
      } else if (api === 'webui-x') {
        window.$packageManager = {
          getInstalledPackages: () => list(() => true),
          getApplicationInfo(name) {
            const app = byName.get(name);
            if (!app) throw new Error(`NameNotFoundException: ${name}`);
            return { getPackageName: () => name, getLabel: () => app.label, getFlags: () => (app.system ? 0x81 : 0x80), getUid: () => 0 };
          },
        };
      }
    }, { api: this.api, apps: this.apps, emptyFirst: this.emptyFirst, sync: this.sync });
  }
}

const chromiumArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function launchBrowser() {
  const { chromium } = await import('playwright-core');
  // Playwright gives each launch a new, empty profile (--user-data-dir).
  return chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
}

// Icons for made-up apps, drawn by the browser: a coloured square with a
// letter, as PNG bytes, by name.
export async function drawIcons(browser, apps) {
  const page = await browser.newPage();
  const drawn = await page.evaluate((list) => Object.fromEntries(list.map(({ name, label }, i) => {
    const canvas = document.createElement('canvas');
    canvas.width = 96;
    canvas.height = 96;
    const g = canvas.getContext('2d');
    g.fillStyle = `hsl(${(i * 67) % 360} 60% 45%)`;
    g.beginPath();
    g.roundRect(0, 0, 96, 96, 22);
    g.fill();
    g.fillStyle = '#fff';
    g.font = 'bold 54px sans-serif';
    g.textAlign = 'center';
    g.textBaseline = 'middle';
    g.fillText((label || name).trim().charAt(0).toUpperCase() || '?', 48, 52);
    return [name, canvas.toDataURL('image/png').split(',')[1]];
  })), apps);
  await page.close();
  return new Map(Object.entries(drawn).map(([name, base64]) => [name, Buffer.from(base64, 'base64')]));
}

// Opens the page at phone size in a new context: with a stand-in bridge on
// `device` unless `bridge` is false (`bridge` may be the stand-in's options).
// Every request is answered from module/webroot/, or for ksu://icon/<name>
// from `icons` (a Map of PNG bytes), or refused and recorded; so are CSP
// violations and errors. The requests go through the DevTools protocol's
// Fetch domain, which, unlike the browser context's routes, also sees the
// icon scheme's. `locale` is the phone's language (navigator.languages).
export async function openPage(browser, {
  device, bridge = true, icons = new Map(), colorScheme = 'light', width = 390, height = 844, clock = false, wait = true,
  locale = 'en-US',
} = {}) {
  const context = await browser.newContext({ viewport: { width, height }, colorScheme, deviceScaleFactor: 2, locale });
  const seen = { requests: [], refused: [], errors: [], violations: [] };
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      (window.slxViolations ??= []).push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  const standIn = bridge ? new StandInBridge(device, bridge === true ? {} : bridge) : null;
  if (standIn) await standIn.install(context);
  if (clock) await context.clock.install();
  const page = await context.newPage();
  const fetch = await context.newCDPSession(page);
  fetch.on('Fetch.requestPaused', async ({ requestId, request }) => {
    const url = new URL(request.url);
    const name = url.pathname.slice(1);
    // The browser's own request, which a WebView doesn't make: answered
    // with nothing, quietly.
    if (url.origin === origin && name === 'favicon.ico') {
      await fetch.send('Fetch.fulfillRequest', { requestId, responseCode: 204 }).catch(() => {});
      return;
    }
    // The synchronous stand-in's exec, held until its command is done; the
    // answer follows once exec has returned.
    if (standIn?.sync && url.origin === origin && name.startsWith('slxtest-exec/')) {
      const { page: answered, callback, result } = await standIn.ended(name.slice('slxtest-exec/'.length)).promise;
      try {
        await fetch.send('Fetch.fulfillRequest', { requestId, responseCode: 204 });
        if (!standIn.lose) await StandInBridge.answer(answered, callback, result);
      } catch {
        // The page went away meanwhile.
      }
      return;
    }
    seen.requests.push(url.href);
    const fulfil = (contentType, body) => fetch.send('Fetch.fulfillRequest', {
      requestId, responseCode: 200, responseHeaders: [{ name: 'Content-Type', value: contentType }], body: body.toString('base64'),
    });
    try {
      if (url.origin === origin && url.search === '' && pageFiles.has(name)) {
        await fulfil(contentTypes[path.extname(name)], fs.readFileSync(path.join(webroot, name)));
      } else if (url.protocol === 'ksu:' && url.host === 'icon' && icons.has(decodeURIComponent(name))) {
        await fulfil('image/png', icons.get(decodeURIComponent(name)));
      } else {
        seen.refused.push(url.href);
        await fetch.send('Fetch.failRequest', { requestId, errorReason: 'BlockedByClient' });
      }
    } catch {
      // The page went away meanwhile.
    }
  });
  await fetch.send('Fetch.enable', { patterns: [{ urlPattern: '*' }] });
  page.on('pageerror', (error) => seen.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') seen.errors.push(message.text());
  });
  await page.goto(`${origin}/index.html`);
  if (standIn && wait) await idle(page);
  const done = async () => {
    seen.violations = await page.evaluate(() => window.slxViolations ?? []);
    seen.pwned = await page.evaluate(() => window.slxPwned);
    await context.close();
    return seen;
  };
  return { page, context, bridge: standIn, seen, done, device };
}

// The page is done with its commands: the buttons are back.
export async function idle(page) {
  await page.waitForFunction(() => !document.getElementById('reload').disabled);
}

// Whether what the page tests need is here, or why not.
export function missing() {
  if (!fs.existsSync(chromiumPath)) return `no Chromium at ${chromiumPath} (scripts/setup.sh --page installs it)`;
  if (!fs.existsSync(binary)) return `no slxhelper binary at ${binary} (build it, or name one in SLXHELPER_BINARY)`;
  for (const tool of ['bwrap', 'busybox']) {
    if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) return `${tool} isn't installed (scripts/setup.sh installs it)`;
  }
  return null;
}

// What the page tests share: a scratch copy of the sample device, the
// sandbox that runs commands on it as a root manager's shell would, a
// stand-in of the managers' bridge that drives it, and the page opened in
// Debian's Chromium with every request it makes accounted for.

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
export class Device {
  constructor({ sample = true } = {}) {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'slxhelper-page-'));
    liveDevices.add(this);
    if (sample) fs.cpSync(sampleDevice, this.root, { recursive: true });
    // /sdcard/Android is bound whole, so that a missing slxhelper folder can
    // be created; /slxtest carries the stand-in's command in and what it saw
    // out.
    fs.mkdirSync(this.host('/sdcard/Android'), { recursive: true });
    fs.mkdirSync(this.host('/slxtest'));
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

  // Every path of the tree below the device's root, but the stand-in's own.
  paths() {
    return fs.readdirSync(this.root, { recursive: true }).filter((p) => !p.startsWith('slxtest')).sort();
  }

  dispose() {
    fs.rmSync(this.root, { recursive: true, force: true });
    liveDevices.delete(this);
  }
}

// Runs `script` with BusyBox sh in the sandbox on the device, the tool at its
// module path: { stdout, stderr (Buffers), status }.
export function runInSandbox(device, script) {
  return new Promise((resolve, reject) => {
    const child = spawn('bash', [sandboxScript, '--module', '--shell', '--rw', '/sdcard/Android', '--rw', '/slxtest',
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

// The root shell's output as the bridge hands it over: decoded as UTF-8, cut
// into lines (at \n, \r or \r\n) and joined again by \n, without the last
// line's end.
export function asLines(buffer) {
  const lines = new TextDecoder().decode(buffer).split(/\r\n|\r|\n/);
  if (lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n');
}

// The stand-in of the managers' ksu.exec. Each command runs with BusyBox sh
// in a new sandbox on the device, as each runs in a new root shell there;
// the answer comes back as the managers send it, by loading a javascript:
// URL into the page (the browser's own navigation, as WebView.loadUrl makes
// it) that calls the named callback with the exit status and both outputs.
// After each command the sandbox's own root is listed: a command that wrote
// anything outside the device's folders shows there.
export class StandInBridge {
  constructor(device) {
    this.device = device;
    this.calls = [];
    this.strayWrites = [];
    this.baseline = null;
    this.gate = null;
    this.waiters = [];
  }

  async run(command) {
    fs.writeFileSync(this.device.host('/slxtest/command'), command);
    const result = await runInSandbox(this.device,
      'sh /slxtest/command </dev/null\nstatus=$?\nfind / -xdev >/slxtest/root\nexit $status\n');
    const listing = fs.readFileSync(this.device.host('/slxtest/root'), 'utf8').split('\n');
    if (this.baseline === null) {
      const empty = await runInSandbox(this.device, 'find / -xdev\n');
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

  async install(context) {
    await context.exposeBinding('slxStandInExec', async ({ page }, command, options, callback) => {
      this.calls.push(command);
      for (const waiter of this.waiters.filter((w) => w.matches(command))) waiter.resolve(command);
      const result = await this.run(command);
      if (this.gate) await this.gate;
      const code = `javascript: (function() { try { ${callback}(${result.status}, ${JSON.stringify(asLines(result.stdout))}, ` +
        `${JSON.stringify(asLines(result.stderr))}); } catch(e) { console.error(e); } })();`;
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Page.navigate', { url: code });
      await cdp.detach();
    });
    // Before the page's own scripts, as the managers add it to the WebView.
    await context.addInitScript(() => {
      window.ksu = {
        exec(command, options, callback) {
          window.slxStandInExec(command, options, callback);
        },
      };
    });
  }
}

const chromiumArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function launchBrowser() {
  const { chromium } = await import('playwright-core');
  // Playwright gives each launch a new, empty profile (--user-data-dir).
  return chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
}

// Opens the page at phone size in a new context: with the stand-in bridge on
// `device` unless `bridge` is false. Every request is answered from
// module/webroot/ or refused and recorded; so are CSP violations and errors.
export async function openPage(browser, { device, bridge = true, colorScheme = 'light', width = 390, height = 844 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, colorScheme, deviceScaleFactor: 2 });
  const seen = { requests: [], refused: [], errors: [], violations: [] };
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    seen.requests.push(url.href);
    const name = url.pathname.slice(1);
    if (url.origin === origin && url.search === '' && pageFiles.has(name)) {
      return route.fulfill({ path: path.join(webroot, name), contentType: contentTypes[path.extname(name)] });
    }
    seen.refused.push(url.href);
    return route.abort();
  });
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      (window.slxViolations ??= []).push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  const standIn = bridge ? new StandInBridge(device) : null;
  if (standIn) await standIn.install(context);
  const page = await context.newPage();
  page.on('pageerror', (error) => seen.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') seen.errors.push(message.text());
  });
  await page.goto(`${origin}/index.html`);
  if (standIn) await page.waitForFunction(() => !document.getElementById('reload').disabled);
  const done = async () => {
    seen.violations = await page.evaluate(() => window.slxViolations ?? []);
    seen.pwned = await page.evaluate(() => window.slxPwned);
    await context.close();
    return seen;
  };
  return { page, context, bridge: standIn, seen, done };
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

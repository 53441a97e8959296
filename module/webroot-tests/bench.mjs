// Measures the page in Chromium with large lists: the time from opening it
// until the blacklist is shown, the time a search keystroke and a Remove
// take until the next frame is drawn, and the commands the page sends per
// opening and per button (Freeze: the tool and the state after it). Not a
// test: run by hand (scripts/bench-page.sh), figures in docs/benchmarks.md.
//
//   node bench.mjs [ROUNDS]

import { BLACKLIST, Device, idle, launchBrowser, missing, openPage } from './harness.mjs';

const rounds = Number(process.argv[2] ?? 5);
const why = missing();
if (why) {
  console.error(`can't run: ${why}`);
  process.exit(77);
}

// A package list of `count` apps (and their labels, as a manager gives them).
function manyApps(count) {
  const apps = [];
  const lines = [];
  for (let i = 0; i < count; i++) {
    const name = `com.vendor${i % 40}.app${i}`;
    const uid = 10200 + i;
    lines.push(`${name} ${uid} 0 /data/user/0/${name} default:targetSdkVersion=34 3003 0 1 1 com.android.vending`);
    apps.push({ name, label: `App ${['Alpha', 'Beta', 'Gamma', 'Delta', 'Echo'][i % 5]} ${i}`, system: i % 7 === 0 });
  }
  return { apps, list: `${lines.join('\n')}\n` };
}

// Inside the page: from an event until the next frame is drawn.
async function untilDrawn(page, action) {
  return page.evaluate(async (what) => {
    const start = performance.now();
    if (what.type === 'search') {
      const search = document.getElementById('search');
      search.value = what.value;
      search.dispatchEvent(new Event('input'));
    } else {
      document.querySelector('#names button.remove').click();
    }
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - start;
  }, action);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(value < 10 ? 1 : 0)} ms`;

async function scenario(browser, name, setUp, bridge, query) {
  const opens = [];
  const pageTimes = [];
  const keys = [];
  const removes = [];
  let commands = 0;
  let buttonCommands = 0;
  let shown = 0;
  for (let round = 0; round < rounds; round++) {
    const device = new Device();
    setUp(device);
    const start = performance.now();
    const opened = await openPage(browser, { device, bridge: { ...bridge, audit: false }, wait: false });
    const cdp = await opened.context.newCDPSession(opened.page);
    await cdp.send('Performance.enable');
    await idle(opened.page);
    await opened.page.waitForSelector('#names li');
    opens.push(performance.now() - start);
    // The page's own work: its scripts, style and layout, in the renderer.
    const { metrics } = await cdp.send('Performance.getMetrics');
    const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
    pageTimes.push(1000 * (metric('ScriptDuration') + metric('LayoutDuration') + metric('RecalcStyleDuration')));
    commands = opened.bridge.calls.length;
    if (bridge.api) await opened.page.waitForSelector('#names .label', { timeout: 60_000 }).catch(() => {});
    let typed = '';
    for (const key of query) {
      typed += key;
      keys.push(await untilDrawn(opened.page, { type: 'search', value: typed }));
    }
    shown = await opened.page.locator('#results .result').count();
    removes.push(await untilDrawn(opened.page, { type: 'remove' }));
    opened.bridge.calls.length = 0;
    await opened.page.getByRole('button', { name: 'Freeze', exact: true }).click();
    await idle(opened.page);
    buttonCommands = opened.bridge.calls.length;
    await opened.done();
    device.dispose();
  }
  console.log(`| ${name} | ${ms(median(opens))} | ${ms(median(pageTimes))} | ${commands} | ${buttonCommands} | ` +
    `${ms(median(keys))} (max ${ms(Math.max(...keys))}) | ` +
    `${ms(median(removes))} | ${shown} |`);
}

const browser = await launchBrowser();
console.log(`Chromium ${browser.version()}, ${rounds} rounds, medians`);
console.log('| case | opened until the list is shown | the page\'s scripts, style and layout until then | commands per opening | ' +
  'commands per button (Freeze) | search keystroke until drawn | Remove until drawn | results on the page |');
console.log('| --- | --- | --- | --- | --- | --- | --- | --- |');

const many = manyApps(700);
await scenario(browser, '700 installed apps with labels, 50 blacklisted', (device) => {
  device.write('/data/system/packages.list', many.list);
  device.write(BLACKLIST, JSON.stringify({ blacklist: many.apps.slice(0, 50).map((app) => app.name) }));
}, { api: 'ksu', apps: many.apps }, 'alpha 1');

const names = Array.from({ length: 100_000 }, (_, i) => `p${String(i).padStart(5, '0')}`);
await scenario(browser, '100,000 blacklisted names, the sample package list', (device) => {
  const text = JSON.stringify({ blacklist: names });
  if (text.length > 1024 * 1024) throw new Error('too large for the tool');
  device.write(BLACKLIST, text);
}, {}, 'com.ex');

await browser.close();

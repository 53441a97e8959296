// The one way the page's data reaches the shell, and the way its output comes
// back (module/webroot/shell.js), run by a real BusyBox sh in the sandbox.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { dataCommand, enveloped, kept, PART_END, splitPart, unwrap } from '../webroot/shell.js';
import { asLines, Device, HungStorage, missing, noHungStorage, runInSandbox } from './harness.mjs';
import { hostileNames } from './cases.mjs';

const skip = missing() ?? false;
let device;

before(() => {
  if (!skip) device = new Device({ sample: false });
});
after(() => device?.dispose());

const everyByte = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
const data = [
  ...hostileNames.map((name) => Buffer.from(name)),
  Buffer.from(JSON.stringify({ blacklist: hostileNames })),
  everyByte,
  Buffer.from([0, 0, 0x27, 0x0a, 0xff, 0xe2, 0x82]),
  Buffer.alloc(0),
  // Far beyond what one argument of a program may hold (128 KiB).
  Buffer.alloc(1024 * 1024 + 1, 'ab\'\n$`%"'),
];

test('the shell gets back exactly the bytes the page sent, and runs none of them', { skip }, async () => {
  // One shell for all, so that whatever one of them did is still to be seen at the end.
  const script = data.map((bytes, i) => `${dataCommand(bytes)} >/slxtest/${i} || echo failed ${i}`).join('\n');
  const result = await runInSandbox(device, `${script}\nls -A / /sdcard/Android /data\n`);
  assert.equal(result.status, 0, result.stderr.toString());
  assert.doesNotMatch(result.stdout.toString(), /pwned|failed/);
  data.forEach((bytes, i) => {
    assert.ok(device.read(`/slxtest/${i}`).equals(bytes), JSON.stringify(bytes.subarray(0, 40).toString()));
  });
});

// body | status | output
const envelopeCases = [
  ['printf "a\\nb\\n"', 0, 'a\nb\n'],
  ['printf "no end"', 0, 'no end'],
  ['printf "crlf\\r\\nand cr\\r"; echo err >&2; exit 3', 3, 'crlf\r\nand cr\rerr\n'],
  ['printf "%%22);window.slxPwned=1;(%%22"', 0, '%22);window.slxPwned=1;(%22'],
  ['printf "\\n#status 9\\n"', 0, '\n#status 9\n'],
  ['printf "\\377\\342\\202"', 0, '\xff\xe2\x82'],
  ['exit 127', 127, ''],
];

test('what a command prints, and its status, come back whole through the bridge', { skip }, async () => {
  for (const [body, status, output] of envelopeCases) {
    const result = await runInSandbox(device, `${enveloped(body)}\n`);
    // As the managers' bridge hands it over: lines joined by \n.
    const back = unwrap({ code: result.status, stdout: asLines(result.stdout), stderr: asLines(result.stderr) });
    assert.equal(back.status, status, body);
    assert.ok(Buffer.from(back.output).equals(Buffer.from(output, 'latin1')), body);
  }
});

// A command's part, its status kept through a filter | what follows it
const partCases = [
  [['printf "out\\n#part 9\\n"; exit 4', 'base64'], 'printf "{}"; exit 0'],
  [['printf "\\377\\000%%22"; echo err >&2', 'tail -c 8 | base64'], 'exit 6'],
  [['sh -c \'kill -9 $$\'', 'base64'], 'exit 0'],
  [['exit 0', 'base64'], 'printf "#part 5\\n"'],
];

test('a command in parts: each part\'s output and status come back, whatever they hold', { skip }, async () => {
  // A program killed: the shell's word on it in the part.
  const expected = [[4, 'out\n#part 9\n', '{}', 0], [0, '\x00%22err\n', '', 6], [137, 'Killed\n', '', 0], [0, '', '#part 5\n', 0]];
  for (const [i, [[command, filter], after]] of partCases.entries()) {
    const body = `exec 4>&1\n${kept(`( ${command} )`, filter)}\n${PART_END}\n${after}`;
    const result = await runInSandbox(device, `${enveloped(body)}\n`);
    const back = unwrap({ code: result.status, stdout: asLines(result.stdout), stderr: asLines(result.stderr) });
    const part = splitPart(back.output);
    assert.deepEqual([part.status, Buffer.from(part.output).toString('latin1'), Buffer.from(part.rest).toString('latin1'), back.status],
      expected[i], body);
  }
});

const BIN = '/data/adb/modules/slxhelper/system/bin';
const noStorage = noHungStorage();

// what | the command | its status | what it wrote first
const stalledCases = [
  ['the backend', `echo '{}' | ${BIN}/slxhelper-page limit 1 backend read`, 124, ''],
  ['the tool', `${BIN}/slxhelper-page limit 2 tool -unfreeze </dev/null`, 124, 'SlumbrixHelper v1.1 by VARNOKELTH\n'],
];

test('the module\'s binary stops a program that hung storage holds in the kernel, and ends at its limit without waiting for it',
  { skip: skip || noStorage || false }, async () => {
    const own = new Device();
    const storage = await HungStorage.mount(own, { stalled: true });
    try {
      for (const [what, command, status, output] of stalledCases) {
        const seconds = Number(command.match(/limit ([0-9]+)/)[1]);
        const start = performance.now();
        const result = await runInSandbox(own, `${command}\necho "status $?"\n`);
        const took = performance.now() - start;
        assert.equal(result.stdout.toString(), `${output}status ${status}\n`, what);
        assert.ok(took >= seconds * 1000 && took < seconds * 1000 + 3000, `${what}: ${took} ms`);
      }
    } finally {
      await storage.release();
      own.dispose();
    }
  });

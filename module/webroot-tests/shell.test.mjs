// The one way the page's data reaches the shell, and the way its output comes
// back (module/webroot/shell.js), run by a real BusyBox sh in the sandbox.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { dataCommand, enveloped, kept, PART_END, splitPart, unwrap } from '../webroot/shell.js';
import { asLines, Device, missing, runInSandbox } from './harness.mjs';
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
  [['slx_bounded 1 sleep 5', 'base64'], 'exit 0'],
  [['exit 0', 'base64'], 'printf "#part 5\\n"'],
];

test('a command in parts: each part\'s output and status come back, whatever they hold', { skip }, async () => {
  // A program the shell's timeout stopped: BusyBox's ends by SIGKILL.
  const expected = [[4, 'out\n#part 9\n', '{}', 0], [0, '\x00%22err\n', '', 6], [137, 'Killed\n', '', 0], [0, '', '#part 5\n', 0]];
  for (const [i, [[command, filter], after]] of partCases.entries()) {
    const body = `exec 4>&1\n${kept(`( ${command} )`, filter)}\n${PART_END}\n${after}`;
    const result = await runInSandbox(device, `${enveloped(body)}\n`);
    const back = unwrap({ code: result.status, stdout: asLines(result.stdout), stderr: asLines(result.stderr) });
    assert.equal(back.bounded, true, body);
    const part = splitPart(back.output);
    assert.deepEqual([part.status, Buffer.from(part.output).toString('latin1'), Buffer.from(part.rest).toString('latin1'), back.status],
      expected[i], body);
  }
});

test('where the shell has no timeout, a body\'s program runs unbounded, and the status line says so', { skip }, async () => {
  const result = await runInSandbox(device, `rm /bb/timeout\n${enveloped('slx_bounded 1 echo ran')}\n`);
  const back = unwrap({ code: result.status, stdout: asLines(result.stdout), stderr: asLines(result.stderr) });
  assert.deepEqual([back.status, back.bounded, Buffer.from(back.output).toString()], [0, false, 'ran\n']);
});

test('a bounded program holds none of the descriptors that carry a part, which BusyBox\'s timeout would keep open', { skip },
  async () => {
    const held = 'sh -c \'for fd in 3 4; do [ -e /proc/$$/fd/$fd ] && echo "$fd"; done; :\'';
    const body = `exec 4>&1\n${kept(`slx_bounded 5 ${held}`, 'base64')}\n${PART_END}`;
    const result = await runInSandbox(device, `${enveloped(body)}\n`);
    const part = splitPart(unwrap({ code: result.status, stdout: asLines(result.stdout), stderr: asLines(result.stderr) }).output);
    assert.deepEqual([part.status, Buffer.from(part.output).toString()], [0, '']);
  });

// Tables of cases that the page's modules are tested on under Node, and that
// backend-tool.test.mjs holds the backend to against the tool itself.

// Blacklist files and what reading them must give: the names, or a refusal.

const bytes = (...parts) => Buffer.concat(parts.map((part) => (typeof part === 'string' ? Buffer.from(part) : Buffer.from(part))));
const nested = (depth) => `{"blacklist":[],"x":${'['.repeat(depth - 1)}${']'.repeat(depth - 1)}}`;

// name | file | names it gives (or null when refused) | the tool's message when refused
export const readCases = [
  ['the sample', '{\n  "blacklist": [\n    "com.example.chat",\n    "com.example.mail"\n  ]\n}\n', ['com.example.chat', 'com.example.mail']],
  ['an empty list', '{"blacklist":[]}', []],
  ['no member', '{}', []],
  ['a top-level null', 'null', []],
  ['a null list', '{"blacklist":null}', []],
  ['a null element is an empty name', '{"blacklist":[null,"com.a"]}', ['', 'com.a']],
  ['another letter case', '{"Blacklist":["com.a"]}', ['com.a']],
  ['upper case', '{"BLACKLIST":["com.a"]}', ['com.a']],
  ['the Kelvin sign, escaped', '{"blac\\u212Alist":["com.a"]}', ['com.a']],
  ['the Kelvin sign, as UTF-8', bytes('{"blac', [0xe2, 0x84, 0xaa], 'list":["com.a"]}'), ['com.a']],
  ['the long s', '{"blackli\\u017Ft":["com.a"]}', ['com.a']],
  ['a name that only looks alike', '{"blacklist ":["com.a"],"blacklists":["com.b"]}', []],
  ['the last member wins', '{"blacklist":["com.a"],"Blacklist":["com.b"]}', ['com.b']],
  ['a later null empties the list', '{"blacklist":["com.a"],"BLACKLIST":null}', []],
  ['other members around it', '{"version":2,"blacklist":["com.a"],"note":{"x":[1.50,"\\u0041"]}}', ['com.a']],
  ['escapes', '{"blacklist":["com.\\u0061","\\ud83d\\ude00","\\ud800x","a\\u0000b","\\"\\\\\\/\\b\\f\\n\\r\\t"]}',
    ['com.a', '\u{1f600}', '\ufffdx', 'a\0b', '"\\/\b\f\n\r\t']],
  ['bytes that are not UTF-8, one U+FFFD each', bytes('{"blacklist":["a', [0xe2, 0x82], 'b', [0xff], '"]}'), ['a\ufffd\ufffdb\ufffd']],
  ['nested 10,000 deep', nested(10000), []],
  ['a number too large for a double elsewhere', '{"x":1e999,"blacklist":["com.a"]}', ['com.a']],

  ['a trailing comma', '{"blacklist":["com.a",]}', null, "invalid character ']' looking for beginning of value"],
  ['cut short', '{"blacklist":["com.a"', null, 'unexpected end of JSON input'],
  ['an empty file', '', null, 'unexpected end of JSON input'],
  ['a byte-order mark', bytes([0xef, 0xbb, 0xbf], '{"blacklist":[]}'), null, "invalid character 'ï' looking for beginning of value"],
  ['a control character in a name', '{"blacklist":["a\nb"]}', null, "invalid character '\\n' in string literal"],
  ['a list of numbers', '{"blacklist":[1]}', null, 'cannot unmarshal number into APPList.blacklist of type text'],
  ['a text, not a list', '{"blacklist":"com.a"}', null, 'cannot unmarshal string into APPList.blacklist of type list of text'],
  ['a wrong member, though a later one is right', '{"blacklist":[{}],"Blacklist":["com.a"]}', null,
    'cannot unmarshal object into APPList.blacklist of type text'],
  ['a list at the top', '["com.a"]', null, 'cannot unmarshal array into APPList of type object'],
  ['nested 10,001 deep', nested(10001), null, "invalid character '[' exceeded max depth"],
  ['more than 1 MiB', `{"blacklist":[],"x":"${'a'.repeat(1024 * 1024)}"}`, null,
    'read /sdcard/Android/slxhelper/blacklist.json: file too large'],
];

// A package list, and what the tool does with each name by it.
export const packagesList = [
  'com.android.settings 1000 0 /data/user/0/com.android.settings platform:privapp 2001,3002 0 34 1 @system',
  'com.example.chat 10123 0 /data/user/0/com.example.chat default:targetSdkVersion=34 3003 0 1 1 com.android.vending',
  'com.example.padded 0001000 0 /data/user/0/com.example.padded default 3003 0 1 1 @system',
  'com.example.nine 9999 0 /data/user/0/com.example.nine default 3003 0 1 1 @system',
  'com.example.ten 10000 0 /data/user/0/com.example.ten default 3003 0 1 1 @system',
  'com.example.bad 10x23 0 /data/user/0/com.example.bad default 3003 0 1 1 @system',
  'com.example.bare',
  'com.example.double  10124 0 /data/user/0/com.example.double default 3003 0 1 1 @system',
  'com.example.chat 10999 0 /data/user/0/com.example.chat default 3003 0 1 1 @system',
  `com.example.long 10200 ${'x'.repeat(65535)}`,
  'com.example.last 10300',
].join('\n');

// name | what the backend's state says of its lines: [kind, uid] each (none: not installed)
export const stateCases = [
  ['com.example.chat', [['app', '10123'], ['app', '10999']]],
  ['com.android.settings', [['system', '1000']]],
  ['com.example.padded', [['system', '0001000']]],
  ['com.example.nine', [['system', '9999']]],
  ['com.example.ten', [['app', '10000']]],
  ['com.example.bad', [['invalid-uid', '10x23']]],
  ['com.example.bare', [['invalid-uid', '']]],
  ['com.example.double', [['invalid-uid', '']]],
  ['com.example.long', []],
  ['com.example.last', [['app', '10300']]],
  ['com.example.notinstalled', []],
  ['COM.EXAMPLE.CHAT', []],
  ['com.example', []],
];

// How the page shows a name: itself when it can be a package name, else
// quoted with everything but plain ASCII escaped.
// name | as shown
export const shownCases = [
  ['com.example.chat', 'com.example.chat'],
  ['Com_Example.Chat2', 'Com_Example.Chat2'],
  ['', '""'],
  ['com.example-chat', '"com.example-chat"'],
  ['a"b\\c', '"a\\"b\\\\c"'],
  ['com.a\u001b[2J', '"com.a\\u{1b}[2J"'],
  ['a\nb\r\t\u0007', '"a\\nb\\r\\t\\u{7}"'],
  ['\u0000\u007f', '"\\u{0}\\u{7f}"'],
  ['caf\u00e9 \u{1f600}', '"caf\\u{e9} \\u{1f600}"'],
  ['com.\u202eevil', '"com.\\u{202e}evil"'],
  ['\ufffd', '"\\u{fffd}"'],
];

// Names made to look like com.example.chat: each is shown quoted, and so
// unlike it and unlike each other.
// what | name | as shown
export const lookalikeCases = [
  ['an emoji presentation selector after it', 'com.example.chat\ufe0f', '"com.example.chat\\u{fe0f}"'],
  ['a combining grapheme joiner after it', 'com.example.chat\u034f', '"com.example.chat\\u{34f}"'],
  ['a Hangul filler after it', 'com.example.chat\u3164', '"com.example.chat\\u{3164}"'],
  ['a Cyrillic a in it', 'com.ex\u0430mple.chat', '"com.ex\\u{430}mple.chat"'],
  ['a Cyrillic o and e in it', 'c\u043em.\u0435xample.chat', '"c\\u{43e}m.\\u{435}xample.chat"'],
  ['a stack of combining marks after it', `com.example.chat${'\u0301\u0316'.repeat(40)}`,
    `"com.example.chat${'\\u{301}\\u{316}'.repeat(40)}"`],
  ['a right-to-left override turning it around', '\u202etahc.elpmaxe.moc', '"\\u{202e}tahc.elpmaxe.moc"'],
];

// Names that another app could plant in the blacklist, and how the page shows
// each: as text, quoted where it can't be a package name. Each would set
// window.slxPwned or create a file named pwned if it ever ran.
export const hostileCases = [
  ['<img src=x onerror=window.slxPwned=1>', '"<img src=x onerror=window.slxPwned=1>"'],
  ['"><script>window.slxPwned=2</script>', '"\\"><script>window.slxPwned=2</script>"'],
  ["'; touch /pwned; '", "\"'; touch /pwned; '\""],
  ['$(touch /pwned)', '"$(touch /pwned)"'],
  ['`touch /pwned`', '"`touch /pwned`"'],
  ['com.a\ntouch /pwned', '"com.a\\ntouch /pwned"'],
  ['com.a\u001b[2J\u001b]0;pwned\u0007', '"com.a\\u{1b}[2J\\u{1b}]0;pwned\\u{7}"'],
  // The managers' bridge hands output over in a javascript: URL, which the
  // WebView decodes %XX escapes in before running it.
  ['%22);window.slxPwned=3;(%22', '"%22);window.slxPwned=3;(%22"'],
];
export const hostileNames = hostileCases.map(([name]) => name);

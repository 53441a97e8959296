// The blacklist file, read as the tool reads it and written so that the tool
// reads back the page's list and everything else stays as it stood.
//
// The tool takes a JSON object (or null) whose member "blacklist" is a list
// of names; a member matches "blacklist" byte for byte or under Unicode simple
// case folding ("Blacklist", "BLACKLIST", with the Kelvin sign for the k), the
// last of them wins, and a null element is an empty name. Whatever the tool
// would refuse, the page refuses too, and never writes over it.

export const BLACKLIST_PATH = '/sdcard/Android/slxhelper/blacklist.json';
// The tool reads no more of the blacklist than this.
export const MAX_BYTES = 1024 * 1024;
// Arrays and objects nest at most this deep for the tool.
const MAX_DEPTH = 10000;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;

// A leading byte-order mark stays in the text, where JSON doesn't allow it,
// as for the tool; a byte that isn't UTF-8 becomes U+FFFD.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
const encoder = new TextEncoder();

function isSpace(c) {
  return c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;
}

function skipSpace(bytes, i) {
  while (i < bytes.length && isSpace(bytes[i])) i++;
  return i;
}

// The scanning below runs on text that JSON.parse has accepted, so every
// string, array and object in it is complete.

// From the opening quotation mark of a string to just after its closing one.
function stringEnd(bytes, i) {
  i++;
  while (bytes[i] !== QUOTE) i += bytes[i] === BACKSLASH ? 2 : 1;
  return i + 1;
}

function valueEnd(bytes, i) {
  const c = bytes[i];
  if (c === QUOTE) return stringEnd(bytes, i);
  if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
    let depth = 0;
    for (;;) {
      const d = bytes[i];
      if (d === QUOTE) {
        i = stringEnd(bytes, i);
        continue;
      }
      if (d === OPEN_OBJECT || d === OPEN_ARRAY) depth++;
      else if ((d === CLOSE_OBJECT || d === CLOSE_ARRAY) && --depth === 0) return i + 1;
      i++;
    }
  }
  // A number or a literal: up to what follows a value.
  while (i < bytes.length && !isSpace(bytes[i]) && bytes[i] !== COMMA && bytes[i] !== CLOSE_ARRAY &&
         bytes[i] !== CLOSE_OBJECT) {
    i++;
  }
  return i;
}

// The bracket that opens one level too many, or 0.
function tooDeep(bytes) {
  let depth = 0;
  for (let i = 0; i < bytes.length;) {
    const c = bytes[i];
    if (c === QUOTE) {
      i = stringEnd(bytes, i);
      continue;
    }
    if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
      if (depth === MAX_DEPTH) return c;
      depth++;
    } else if (c === CLOSE_OBJECT || c === CLOSE_ARRAY) {
      depth--;
    }
    i++;
  }
  return 0;
}

function kindOf(bytes, i) {
  switch (bytes[i]) {
    case QUOTE: return 'string';
    case OPEN_OBJECT: return 'object';
    case OPEN_ARRAY: return 'array';
    case 0x74: case 0x66: return 'bool';  // true, false
    case 0x6e: return 'null';
    default: return 'number';
  }
}

// The character at bytes[at]: a byte that doesn't begin a complete,
// shortest-form, non-surrogate UTF-8 sequence stands alone, as U+FFFD, as it
// does for the tool.
function decodeUtf8(bytes, at, end) {
  const b0 = bytes[at];
  const bad = { rune: 0xfffd, length: 1 };
  const cont = (i, lo = 0x80, hi = 0xbf) => at + i < end && bytes[at + i] >= lo && bytes[at + i] <= hi;
  if (b0 < 0x80) return { rune: b0, length: 1 };
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    if (!cont(1)) return bad;
    return { rune: ((b0 & 0x1f) << 6) | (bytes[at + 1] & 0x3f), length: 2 };
  }
  if (b0 >= 0xe0 && b0 <= 0xef) {
    if (!cont(1, b0 === 0xe0 ? 0xa0 : 0x80, b0 === 0xed ? 0x9f : 0xbf) || !cont(2)) return bad;
    return { rune: ((b0 & 0x0f) << 12) | ((bytes[at + 1] & 0x3f) << 6) | (bytes[at + 2] & 0x3f), length: 3 };
  }
  if (b0 >= 0xf0 && b0 <= 0xf4) {
    if (!cont(1, b0 === 0xf0 ? 0x90 : 0x80, b0 === 0xf4 ? 0x8f : 0xbf) || !cont(2) || !cont(3)) return bad;
    return {
      rune: ((b0 & 0x07) << 18) | ((bytes[at + 1] & 0x3f) << 12) | ((bytes[at + 2] & 0x3f) << 6) | (bytes[at + 3] & 0x3f),
      length: 4,
    };
  }
  return bad;
}

function hex4(bytes, i) {
  const text = String.fromCharCode(bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]);
  return /^[0-9a-fA-F]{4}$/.test(text) ? parseInt(text, 16) : -1;
}

const simpleEscapes = new Map([[0x22, '"'], [0x5c, '\\'], [0x2f, '/'], [0x62, '\b'], [0x66, '\f'], [0x6e, '\n'],
  [0x72, '\r'], [0x74, '\t']]);

// The text of the string from `start` (its opening quotation mark) to `end`
// (after its closing one), as the tool unescapes it: a \u escape of a high
// surrogate and a low one right after it make one character, and any other
// surrogate stands alone, as U+FFFD.
function decodeString(bytes, start, end) {
  let out = '';
  const stop = end - 1;
  let i = start + 1;
  while (i < stop) {
    const c = bytes[i];
    if (c !== BACKSLASH) {
      const { rune, length } = decodeUtf8(bytes, i, stop);
      out += String.fromCodePoint(rune);
      i += length;
      continue;
    }
    const e = bytes[i + 1];
    i += 2;
    if (e !== 0x75) {
      out += simpleEscapes.get(e);
      continue;
    }
    const unit = hex4(bytes, i);
    i += 4;
    if (unit >= 0xd800 && unit <= 0xdbff && bytes[i] === BACKSLASH && bytes[i + 1] === 0x75) {
      const low = hex4(bytes, i + 2);
      if (low >= 0xdc00 && low <= 0xdfff) {
        out += String.fromCodePoint(0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
        i += 6;
        continue;
      }
    }
    out += unit >= 0xd800 && unit <= 0xdfff ? '\ufffd' : String.fromCharCode(unit);
  }
  return out;
}

// Does a member name name the key (ASCII) under Unicode simple case folding?
// Besides the ASCII letters only the Kelvin sign and the long s fold onto
// ASCII (to k and s).
export function keyMatchesFolded(name, key) {
  const lower = (r) => (r >= 0x41 && r <= 0x5a ? r + 0x20 : r);
  const runes = Array.from(name, (ch) => ch.codePointAt(0));
  if (runes.length !== key.length) return false;
  return runes.every((r, i) => {
    let folded = lower(r);
    if (r === 0x212a) folded = 0x6b;
    if (r === 0x017f) folded = 0x73;
    return folded === lower(key.charCodeAt(i));
  });
}

function mismatch(found, place, type) {
  return { ok: false, message: `cannot unmarshal ${found} into ${place} of type ${type}` };
}

// The elements of the list at bytes[i] ('['), each with its name and its
// bytes as written, or the mismatch the tool would report.
function readList(bytes, i) {
  const entries = [];
  i = skipSpace(bytes, i + 1);
  if (bytes[i] === CLOSE_ARRAY) return { ok: true, entries };
  for (;;) {
    const start = i;
    const kind = kindOf(bytes, i);
    i = valueEnd(bytes, i);
    if (kind === 'string') entries.push({ name: decodeString(bytes, start, i), raw: bytes.slice(start, i) });
    else if (kind === 'null') entries.push({ name: '', raw: bytes.slice(start, i) });
    else return mismatch(kind, 'APPList.blacklist', 'text');
    i = skipSpace(bytes, i);
    if (bytes[i] === CLOSE_ARRAY) return { ok: true, entries };
    i = skipSpace(bytes, i + 1);  // the comma
  }
}

// Reads the file's bytes. On success: the names (each with its bytes as
// written, so that a save writes it back unchanged) and every other member
// as it stood, in file order. Otherwise the reason, in the tool's words where
// the page has them.
export function parseBlacklist(bytes) {
  if (bytes.length > MAX_BYTES) return { ok: false, message: `read ${BLACKLIST_PATH}: file too large` };
  try {
    JSON.parse(decoder.decode(bytes));
  } catch (error) {
    return { ok: false, message: error.message };
  }
  const deep = tooDeep(bytes);
  if (deep !== 0) return { ok: false, message: `invalid character '${String.fromCharCode(deep)}' exceeded max depth` };

  let i = skipSpace(bytes, 0);
  const top = kindOf(bytes, i);
  if (top === 'null') return { ok: true, entries: [], others: [] };
  if (top !== 'object') return mismatch(top, 'APPList', 'object');

  let entries = [];
  const others = [];
  i = skipSpace(bytes, i + 1);
  if (bytes[i] === CLOSE_OBJECT) return { ok: true, entries, others };
  for (;;) {
    const start = i;
    const keyEnd = stringEnd(bytes, i);
    i = skipSpace(bytes, keyEnd);
    if (bytes[i] !== COLON) throw new Error('the scan lost its place');
    i = skipSpace(bytes, i + 1);
    const valueStart = i;
    i = valueEnd(bytes, i);
    if (keyMatchesFolded(decodeString(bytes, start, keyEnd), 'blacklist')) {
      const kind = kindOf(bytes, valueStart);
      if (kind === 'null') {
        entries = [];
      } else if (kind === 'array') {
        const list = readList(bytes, valueStart);
        if (!list.ok) return list;
        entries = list.entries;
      } else {
        return mismatch(kind, 'APPList.blacklist', 'list of text');
      }
    } else {
      others.push(bytes.slice(start, i));
    }
    i = skipSpace(bytes, i);
    if (bytes[i] === CLOSE_OBJECT) return { ok: true, entries, others };
    i = skipSpace(bytes, i + 1);  // the comma
  }
}

// A name the page added: written the way JSON.stringify writes it.
export function newEntry(name) {
  return { name, raw: null };
}

function concat(parts) {
  const chunks = parts.map((part) => (typeof part === 'string' ? encoder.encode(part) : part));
  const out = new Uint8Array(chunks.reduce((n, chunk) => n + chunk.length, 0));
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

// The new file: one "blacklist" member with the entries (each loaded one
// byte for byte as it was written), then the other members as they stood.
export function serializeBlacklist(entries, others) {
  const parts = ['{\n  "blacklist": ['];
  entries.forEach((entry, index) => {
    parts.push(index === 0 ? '\n    ' : ',\n    ', entry.raw ?? JSON.stringify(entry.name));
  });
  parts.push(entries.length > 0 ? '\n  ]' : ']');
  for (const member of others) parts.push(',\n  ', member);
  parts.push('\n}\n');
  return concat(parts);
}

// Interoperability with transit-js: values built and encoded by transit-js
// (compact and verbose forms) go through transit-roundtrip (our decoder, then
// our encoder); transit-js must read back a value equal to the original.
// Usage: node interop.mjs <path of transit-roundtrip>
import { spawnSync } from "node:child_process";
import { transit } from "./transit_js.mjs";

const roundtrip = process.argv[2];
if (!roundtrip) {
  console.error("usage: node interop.mjs <transit-roundtrip>");
  process.exit(2);
}

// A small deterministic generator (mulberry32), so failures reproduce.
let seed = 12345;
function rand() {
  seed |= 0;
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (n) => Math.floor(rand() * n);

const names = ["a", "id", "name", "topic/name", "kafka/cluster", "partition-count", "x", "é/ü", "日本"];
const name = () => names[pick(names.length)] + (pick(3) === 0 ? String(pick(300)) : "");
const parts = ["", "a", "~", "^", "`", "^ ", '"', "\\", "\n", "\u0001", "é", "日本", "😀", "~:kw", "long text", "^0"];
function text() {
  let s = "";
  for (let i = pick(4); i > 0; i--) s += parts[pick(parts.length)];
  return s;
}
const float = () => (pick(2000001) - 1000000) / 64 + 1 / 128;

function key() {
  switch (pick(8)) {
    case 0: return pick(2000) - 1000;
    case 1: return pick(2) === 0;
    case 2: return null;
    case 3: return float();
    case 4: return text();
    case 5: return transit.uuid("531a379e-31bb-4ce1-8690-158dceb64be6");
    default: return transit.keyword(name());
  }
}

function scalar() {
  switch (pick(15)) {
    case 0: return null;
    case 1: return pick(2) === 0;
    case 2: return pick(2 ** 31) - 2 ** 30;
    case 3: return (pick(2) ? 1 : -1) * (2 ** 53 - 1 - pick(3));
    case 4: return float();
    case 5: return text();
    case 6: return transit.symbol(name());
    case 7: return transit.bigInt(String(pick(1e9)) + "123456789012345678901234567890");
    case 8: return transit.bigDec(String(pick(1000)) + "." + String(pick(1000)));
    case 9: return transit.uuid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    case 10: return transit.uri("https://example.com/" + name());
    case 11: return new Date(pick(4e12));
    case 12: return transit.integer("9007199254740993");
    case 13: return transit.tagged("x", "foo" + pick(10));
    default: return transit.keyword(name());
  }
}

function any(depth) {
  if (depth <= 0 || pick(3) === 0) return scalar();
  const items = () => Array.from({ length: pick(6) }, () => any(depth - 1));
  switch (pick(7)) {
    case 0: return items();
    case 1: return transit.list(items());
    case 2: return transit.set(items());
    case 3: return transit.tagged("point", items());
    case 4: {
      const kvs = [[transit.keyword(name()), pick(5)], any(depth - 1)];
      for (let i = pick(3); i > 0; i--) kvs.push(pick(2) ? key() : any(depth - 1), any(depth - 1));
      return transit.map(kvs);
    }
    default: {
      const kvs = [];
      for (let i = pick(7); i > 0; i--) kvs.push(key(), any(depth - 1));
      return transit.map(kvs);
    }
  }
}

// Enough distinct keywords to use two-digit cache codes and to wrap the
// cache (44 * 44 entries), each repeated so that codes are read back.
function manyKeywords(n) {
  const v = [];
  for (let i = 0; i < n; i++) v.push(transit.keyword("k" + (10000 + i)));
  for (let i = 0; i < n; i += 7) v.push(transit.keyword("k" + (10000 + i)));
  v.push(transit.keyword("k" + (10000 + n - 1)));
  return v;
}

// Cases marked exact must come back byte for byte as transit-js wrote them
// in the compact form: the same cache codes in the same places.
const cases = [
  ["44+ keywords", manyKeywords(50), true],
  ["cache reset", manyKeywords(2100), true],
  ["map keys past the reset", transit.map(manyKeywords(2000).flatMap((k, i) => [k, i])), true],
  ["top-level string", "plain", true],
  ["top-level keyword", transit.keyword("kw"), true],
  ["top-level null", null, true],
  ["special floats", [NaN, Infinity, -Infinity], true],
  ["big batch", Array.from({ length: 400 }, () => any(4)), false],
];
for (let i = 0; i < 100; i++) cases.push(["generated " + i, any(4), false]);

const compact = transit.writer("json");
const verbose = transit.writer("json-verbose");
const reader = transit.reader("json");
let failures = 0;
for (const [label, value, exact] of cases) {
  for (const [form, writer] of [["compact", compact], ["verbose", verbose]]) {
    const input = writer.write(value);
    const res = spawnSync(roundtrip, { input, encoding: "utf8", maxBuffer: 1 << 28 });
    if (res.status !== 0) {
      failures++;
      console.error(`FAIL ${label} (${form}): exit ${res.status}: ${res.stderr}\ninput: ${input.slice(0, 500)}`);
      continue;
    }
    let back;
    try {
      back = reader.read(res.stdout);
    } catch (e) {
      failures++;
      console.error(`FAIL ${label} (${form}): transit-js cannot read our output: ${e}\n${res.stdout.slice(0, 500)}`);
      continue;
    }
    if (exact && form === "compact" && res.stdout !== input) {
      failures++;
      console.error(`FAIL ${label}: text differs\ninput:  ${input.slice(0, 800)}\noutput: ${res.stdout.slice(0, 800)}`);
    } else if (label !== "special floats" /* NaN equals nothing */ && !transit.equals(back, value)) {
      failures++;
      console.error(`FAIL ${label} (${form}): value changed\ninput:  ${input.slice(0, 800)}\noutput: ${res.stdout.slice(0, 800)}`);
    }
  }
}
console.log(`${cases.length * 2} messages, ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);

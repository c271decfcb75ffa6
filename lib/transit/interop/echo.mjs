// Reads Transit JSON messages, one per line, on standard input; writes each
// back re-encoded by transit-js, one per line, in the same order.
import { readFileSync } from "node:fs";
import { transit } from "./transit_js.mjs";

const reader = transit.reader("json");
const writer = transit.writer("json");
const out = [];
for (const line of readFileSync(0, "utf8").split("\n")) {
  if (line === "") continue;
  out.push(writer.write(reader.read(line)));
}
process.stdout.write(out.join("\n") + "\n");

// Loads transit-js from the fake deployment's node_modules, where the project
// installs its npm packages.
import { createRequire } from "node:module";

const require = createRequire(new URL("../../../tests/fake/package.json", import.meta.url));
export const transit = require("transit-js");

// Runs a wasm32-wasi command module under node's WASI, with the host's file
// system visible at the same paths (the known-answer file is passed by its
// absolute name) and the module's exit code as node's.
//   node wasi-run.mjs <module.wasm> [args...]
import { readFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { WASI } from 'node:wasi';

const [file, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [file, ...args], env: {}, preopens: { '/': '/' }, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(resolve(file)));
// getImportObject() is node 20's; older nodes take the import object by hand.
const imports = wasi.getImportObject ? wasi.getImportObject() : { wasi_snapshot_preview1: wasi.wasiImport };
const instance = await WebAssembly.instantiate(module, imports);
process.exitCode = wasi.start(instance);

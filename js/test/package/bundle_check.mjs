// Runs a browser bundle's checks under node: serves planefit.wasm over HTTP
// on a port of the loopback interface, then imports the bundle from where it
// lies, alone in its folder, and runs it.
//   node bundle_check.mjs <bundle.mjs> <planefit.wasm>
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [bundle, wasmFile] = process.argv.slice(2);
const wasm = readFileSync(wasmFile);
const server = createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'application/wasm' });
    response.end(wasm);
});
await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
const alone = mkdtempSync(join(tmpdir(), 'planefit-bundle-'));
try {
    copyFileSync(bundle, join(alone, basename(bundle)));
    console.log('bundle folder holds:', readdirSync(alone).join(' '));
    const { run } = await import(pathToFileURL(resolve(alone, basename(bundle))).href);
    const done = await run(`http://127.0.0.1:${server.address().port}/planefit.wasm`);
    console.log('browser bundle:', done.join(', '));
} finally {
    server.close();
    rmSync(alone, { recursive: true, force: true });
}

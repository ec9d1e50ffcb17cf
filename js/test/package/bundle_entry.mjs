// The page's code: the package and its module's bytes, bundled together.
import { loadPlanefit } from 'planefit';
import wasm from 'planefit/planefit.wasm';  // esbuild --loader:.wasm=binary: a Uint8Array

const points = new Float64Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.1]);
const expected = 'bfa9997f7dade5ab bfa9997f7dade5ac 3fefeb7eb6ab81cb 3f99a9cccf9f6382';
const bits = (a) => [...new BigUint64Array(a.buffer, a.byteOffset, a.length)].map((b) => b.toString(16)).join(' ');

async function check(what, source) {
    const planefit = await loadPlanefit(source);
    const single = bits(planefit.getBestFitPlane(4, points));
    const batch = bits(planefit.getBestFitPlanes(1, new Uint32Array([0, 4]), null, points));
    if (single !== expected || batch !== expected) throw new Error(`${what}: ${single} / ${batch}`);
    return what;
}

// url: where a server gives planefit.wasm.
export async function run(url) {
    return [
        await check('bytes in the bundle', wasm),
        await check('a URL, fetched', new URL(url)),
        await check('a Response', fetch(url)),
        await check('a compiled module', await WebAssembly.compile(wasm)),
    ];
}

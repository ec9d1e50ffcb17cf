// A program beside an install of the package: both fits, by the package's
// name, checked against the bits every machine gives.
import { loadPlanefit } from 'planefit';

const planefit = await loadPlanefit();
const points = new Float64Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.1]);  // x y z per point
const expected = ['bfa9997f7dade5ab', 'bfa9997f7dade5ac', '3fefeb7eb6ab81cb', '3f99a9cccf9f6382'];
const hex = (a) => [...new BigUint64Array(a.buffer, a.byteOffset, a.length)].map((b) => b.toString(16));

const plane = planefit.getBestFitPlane(4, points, 24, null, 0);
// Two sets: the four points as a run, then the same four through indices.
const planes = planefit.getBestFitPlanes(2, new Uint32Array([0, 4, 8]), new Uint32Array([0, 1, 2, 3, 0, 1, 2, 3]), points);
const found = [hex(plane), hex(planes.subarray(0, 4)), hex(planes.subarray(4, 8))];
for (const bits of found) {
    if (bits.join() !== expected.join()) throw new Error(`plane ${bits}, expected ${expected}`);
}
console.log('plane', [...plane].join(' '));

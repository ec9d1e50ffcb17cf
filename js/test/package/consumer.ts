// A strict TypeScript program of the package's user.  Each call after an
// expect-error directive must not type-check: tsc fails if it does.  It uses no
// console, so that it checks with no library but the language's.
import { loadPlanefit, type Planefit } from 'planefit';

const planefit: Planefit = await loadPlanefit();
const points = new Float64Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.1]);
const plane: Float64Array = planefit.getBestFitPlane(4, points);
const planes: Float64Array = planefit.getBestFitPlanes(1, new Uint32Array([0, 4]), null, new Uint8Array(points.buffer), 24);

const bits = (a: Float64Array): string =>
    [...new BigUint64Array(a.buffer, a.byteOffset, a.length)].map((b) => b.toString(16)).join(' ');
const expected = 'bfa9997f7dade5ab bfa9997f7dade5ac 3fefeb7eb6ab81cb 3f99a9cccf9f6382';
if (bits(plane) !== expected || bits(planes) !== expected) throw new Error(`${bits(plane)} / ${bits(planes)}`);

// Views that do not hold doubles, index lists that are not Uint32Arrays
// (never called: the checks are tsc's).
export function refused(): void {
    // @ts-expect-error a Float32Array is not doubles
    planefit.getBestFitPlane(4, new Float32Array(12), 12);
    // @ts-expect-error firsts are a Uint32Array
    planefit.getBestFitPlanes(1, [0, 4], null, points);
    // @ts-expect-error no count
    planefit.getBestFitPlane(points);
    // @ts-expect-error weights are doubles too
    planefit.getBestFitPlane(4, points, 24, new Int32Array(8), 8);
}

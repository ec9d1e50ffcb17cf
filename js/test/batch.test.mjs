// getBestFitPlanes of the JavaScript module against the C library's known
// answers: every case a set, the cases regrouped into batches in seeded
// orders and batch sizes, as runs of one point array and as index lists into
// a shuffled pool in which equal points are one entry (so indices repeat
// within and across sets, and every case comes twice), at packed, padded and
// unaligned strides.  Each plane must have the file's bits, those of
// getBestFitPlane on the case alone.  Then the arguments JavaScript checks.
//
//   npm test                   (in the package: planefit.mjs and planefit.wasm above)
//   PLANEFIT_MODULE=<dir>/planefit.mjs node --test js/test/batch.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { NAN_BITS, bitsAt, hexBits, hexOfBits, hexesOf, knownAnswers, loadModule } from './known_answers.mjs';

const { loadPlanefit } = await loadModule();
const planefit = await loadPlanefit();
const cases = knownAnswers();

// splitmix64: a seeded order that is the same on every run.
function generator(seed) {
    let state = BigInt.asUintN(64, seed);
    return (bound) => {
        state = BigInt.asUintN(64, state + 0x9e3779b97f4a7c15n);
        let z = state;
        z = BigInt.asUintN(64, (z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n);
        z = BigInt.asUintN(64, (z ^ (z >> 27n)) * 0x94d049bb133111ebn);
        return Number((z ^ (z >> 31n)) % BigInt(bound));
    };
}

function shuffled(items, next) {
    const a = items.slice();
    for (let i = a.length - 1; i > 0; --i) {
        const j = next(i + 1);
        [a[i], a[j]] = [a[j], a[i]];
    }
    return a;
}

// Doubles at byte i*stride from byte `offset` of a larger buffer, the gaps
// 0xff (a NaN pattern, so a read of a byte the fit must not touch shows).
function strided(rows, stride, width, offset) {
    const size = rows.length === 0 ? 0 : (rows.length - 1) * stride + width;
    const bytes = new Uint8Array(offset + size + 8).fill(0xff);
    const view = new DataView(bytes.buffer);
    rows.forEach((row, i) => row.forEach((v, k) => view.setFloat64(offset + i * stride + 8 * k, v, true)));
    return bytes.subarray(offset, offset + size);
}

const layouts = [
    { name: 'packed', vstride: 24, wstride: 8, offset: 0 },
    { name: 'padded', vstride: 40, wstride: 24, offset: 0 },
    { name: 'unaligned', vstride: 27, wstride: 13, offset: 3 },
];
const batchSizes = [1, 3, 8, Infinity];

// A point's key: the bits of x, y, z and its weight.
const keyOf = (p, w) => [...p, w].map(hexBits).join(' ');

// The sets of `group` (cases) as one call's arguments: runs, or index lists
// into a pool of distinct points that lists every case twice.
function batchOf(group, indexed, weighted, next) {
    const points = [];
    const weights = [];
    const firsts = [0];
    const indices = [];
    if (!indexed) {
        for (const c of group) {
            c.points.forEach((p, i) => {
                points.push(p);
                weights.push([weighted ? c.weights[i] : 1]);
            });
            firsts.push(points.length);
        }
        return { sets: group, points, weights, firsts, indices: null };
    }
    const pool = new Map();
    const keys = [];
    for (const c of group) {
        c.points.forEach((p, i) => {
            const w = weighted ? c.weights[i] : 1;
            const key = keyOf(p, w);
            if (!pool.has(key)) {
                pool.set(key, { p, w });
                keys.push(key);
            }
        });
    }
    const order = new Map(shuffled(keys, next).map((key, i) => [key, i]));
    for (const key of keys) {
        points[order.get(key)] = pool.get(key).p;
        weights[order.get(key)] = [pool.get(key).w];
    }
    const sets = shuffled(group.concat(group), next);
    for (const c of sets) {
        c.points.forEach((p, i) => indices.push(order.get(keyOf(p, weighted ? c.weights[i] : 1))));
        firsts.push(indices.length);
    }
    return { sets, points, weights, firsts, indices };
}

test(`every known answer through getBestFitPlanes, regrouped (${cases.length} cases)`, () => {
    assert.ok(cases.length > 0, 'the known-answer file has no cases');
    const failed = new Set();
    const mismatches = [];
    let calls = 0;
    const next = generator(0x6a7362617463680n);
    for (const weighted of [false, true]) {
        const group = cases.filter((c) => (c.weights !== null) === weighted);
        for (const indexed of [false, true]) {
            for (const layout of layouts) {
                for (const size of batchSizes) {
                    const order = shuffled(group, next);
                    for (let s0 = 0; s0 < order.length; s0 += size) {
                        const b = batchOf(order.slice(s0, s0 + size), indexed, weighted, next);
                        const points = strided(b.points, layout.vstride, 24, layout.offset);
                        const weights = weighted ? strided(b.weights, layout.wstride, 8, layout.offset + 1) : null;
                        const planes = planefit.getBestFitPlanes(
                            b.sets.length, Uint32Array.from(b.firsts), b.indices && Uint32Array.from(b.indices),
                            points, layout.vstride, weights, layout.wstride);
                        ++calls;
                        assert.equal(planes.length, 4 * b.sets.length);
                        b.sets.forEach((c, s) => {
                            for (let k = 0; k < 4; ++k) {
                                const got = bitsAt(planes, 4 * s + k);
                                if (c.planeBits[k] !== got) {
                                    failed.add(c.name);
                                    mismatches.push(`${c.name} plane[${k}] (${indexed ? 'indexed' : 'runs'}, ${layout.name}, ` +
                                                    `batch ${size}): expected ${hexOfBits(c.planeBits[k])}, got ${hexOfBits(got)}`);
                                }
                            }
                        });
                    }
                }
            }
        }
    }
    console.log(`vectors matched ${cases.length - failed.size}/${cases.length} (javascript batch, ${calls} calls)`);
    assert.deepEqual(mismatches.slice(0, 10), []);
});

test('a job split at any set gives the same planes', () => {
    const group = cases.filter((c) => c.weights === null).slice(0, 40);
    const b = batchOf(group, false, false, null);
    const points = strided(b.points, 24, 24, 0);
    const firsts = Uint32Array.from(b.firsts);
    const whole = hexesOf(planefit.getBestFitPlanes(group.length, firsts, null, points));
    for (const s0 of [1, 7, 39]) {
        // firsts holds absolute positions: a subarray of it starts the job at set s0.
        const tail = planefit.getBestFitPlanes(group.length - s0, firsts.subarray(s0), null, points);
        assert.deepEqual(hexesOf(tail), whole.slice(4 * s0), `from set ${s0}`);
    }
});

test('empty sets give the one NaN, no set gives no plane', () => {
    const nan = hexOfBits(NAN_BITS);
    const points = new Float64Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.1]);
    const planes = hexesOf(planefit.getBestFitPlanes(3, new Uint32Array([0, 0, 4, 4]), null, points));
    assert.deepEqual([0, 1, 2, 3, 8, 9, 10, 11].map((k) => planes[k]), Array(8).fill(nan));
    assert.deepEqual(planes.slice(4, 8), hexesOf(planefit.getBestFitPlane(4, points)));
    assert.equal(planefit.getBestFitPlanes(0, new Uint32Array([5]), null, null).length, 0);
    // Only empty sets: nothing is read, so no array is needed.
    assert.deepEqual(hexesOf(planefit.getBestFitPlanes(1, new Uint32Array([2, 2]), new Uint32Array(0), null)),
                     Array(4).fill(nan));
});

test('arguments that would read past a view, or are not what C reads, are refused', () => {
    const points = new Float64Array(9);  // three packed points
    const firsts = new Uint32Array([0, 2, 3]);
    const table = [
        // [what, arguments, error, message]
        ['decreasing firsts', [2, new Uint32Array([0, 2, 1]), null, points], RangeError, /firsts\[2\] = 1 < firsts\[1\] = 2/],
        ['too few firsts', [3, firsts, null, points], RangeError, /3 sets need 4 firsts/],
        ['runs past the points', [1, new Uint32Array([1, 4]), null, points], RangeError, /point 3/],
        ['runs past the points at a stride', [2, firsts, null, points, 25], RangeError, /point 2/],
        ['an index past the points', [1, new Uint32Array([0, 3]), new Uint32Array([0, 3, 1]), points], RangeError,
         /indices\[1\] is point 3/],
        ['firsts past the indices', [1, new Uint32Array([0, 3]), new Uint32Array([0, 1]), points], RangeError,
         /reaches past the 2 indices/],
        ['weights too short', [2, firsts, null, points, 24, new Float64Array(2), 8], RangeError, /weights has 16/],
        ['negative count', [-1, firsts, null, points], RangeError, /setCount/],
        ['firsts as an Array', [2, [0, 2, 3], null, points], TypeError, /firsts must be a Uint32Array, got Array/],
        ['firsts as an Int32Array', [2, new Int32Array([0, 2, 3]), null, points], TypeError, /got Int32Array/],
        ['indices as a Float64Array', [1, new Uint32Array([0, 1]), new Float64Array([0]), points], TypeError,
         /indices must be a Uint32Array, got Float64Array/],
        ['points as a Float32Array', [2, firsts, null, new Float32Array(18)], TypeError,
         /points must be a Float64Array .*got Float32Array/],
        ['weights as a Float32Array', [2, firsts, null, points, 24, new Float32Array(6), 8], TypeError,
         /weights must be a Float64Array .*got Float32Array/],
    ];
    for (const [what, args, error, message] of table) {
        assert.throws(() => planefit.getBestFitPlanes(...args), { name: error.name, message }, what);
    }
    // The highest index read decides: point 2 ends at byte 72, all there is.
    assert.equal(planefit.getBestFitPlanes(1, new Uint32Array([1, 3]), new Uint32Array([9, 2, 0]), points).length, 4);
});

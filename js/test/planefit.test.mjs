// The JavaScript module against the C library's known answers: every case
// through getBestFitPlane with the same strides and weights as the C call,
// compared bit for bit.  Then what only the JavaScript side does: views that
// do not start at their buffer's start, and reads past a view's end refused.
//
//   PLANEFIT_MODULE=<dir>/planefit.mjs node --test js/test/planefit.test.mjs
// (default: the module in the folder above, with planefit.wasm beside it)
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { hexBits, layOutCase, parseHexFloat, readCases, sameBits } from './known_answers.mjs';

const modulePath = process.env.PLANEFIT_MODULE ?? new URL('../planefit.mjs', import.meta.url).href;
const { loadPlanefit } = await import(modulePath.startsWith('/') ? `file://${modulePath}` : modulePath);
const planefit = await loadPlanefit();
const cases = readCases(new URL('../../tests/vectors/known_answers.txt', import.meta.url));

test('hex floats decode to their exact bits', () => {
    const table = [
        ['0x1p+0', '0x3ff0000000000000'],
        ['-0x0p+0', '0x8000000000000000'],
        ['0x1.fffffffffffffp+1023', '0x7fefffffffffffff'],
        ['0x1p-1022', '0x0010000000000000'],
        ['0x0.0000000000001p-1022', '0x0000000000000001'],
        ['0x1p-1074', '0x0000000000000001'],
        ['-0x1.8p+1', '0xc008000000000000'],
        ['-inf', '0xfff0000000000000'],
    ];
    for (const [token, expected] of table) assert.equal(hexBits(parseHexFloat(token)), expected, token);
    assert.ok(Number.isNaN(parseHexFloat('nan')));
});

test(`every known answer, bit for bit (${cases.length} cases)`, () => {
    assert.ok(cases.length > 0, 'the known-answer file has no cases');
    const mismatches = [];
    for (const c of cases) {
        const { points, weights } = layOutCase(c);
        const plane = planefit.getBestFitPlane(c.points.length, points, c.vstride, weights, c.wstride);
        for (let k = 0; k < 4; ++k) {
            if (!sameBits(c.plane[k], plane[k])) {
                mismatches.push(`${c.name} plane[${k}]: expected ${hexBits(c.plane[k])}, got ${hexBits(plane[k])}`);
            }
        }
    }
    console.log(`vectors matched ${cases.length - new Set(mismatches.map((m) => m.split(' ')[0])).size}/${cases.length} (javascript module)`);
    assert.deepEqual(mismatches.slice(0, 10), []);
});

test('a view into a larger buffer reads from its own first byte', () => {
    const c = cases.find((k) => k.points.length >= 3 && k.weights !== null && k.plane.every(Number.isFinite));
    const { points, weights } = layOutCase(c);
    const padded = new Float64Array(points.length + 5).fill(NaN);
    padded.set(points, 3);
    const inside = padded.subarray(3, 3 + points.length);
    const plane = planefit.getBestFitPlane(c.points.length, inside, c.vstride, weights, c.wstride);
    for (let k = 0; k < 4; ++k) assert.ok(sameBits(c.plane[k], plane[k]), `${c.name} plane[${k}]`);
});

test('counts and strides that would read past a view are refused', () => {
    const points = new Float64Array(9);  // three packed points
    assert.throws(() => planefit.getBestFitPlane(4, points, 24), RangeError);
    assert.throws(() => planefit.getBestFitPlane(3, points, 25), RangeError);  // 74 bytes of 72
    assert.throws(() => planefit.getBestFitPlane(3, points, 24, new Float64Array(2), 8), RangeError);
    assert.throws(() => planefit.getBestFitPlane(-1, points, 24), RangeError);
    assert.throws(() => planefit.getBestFitPlane(3, [0, 0, 0], 24), TypeError);
    // Exactly the bytes read are enough: two points at stride 40 end at byte 64.
    assert.equal(planefit.getBestFitPlane(2, new Float64Array(8), 40).length, 4);
    // No point, no array: four NaNs, as in C.
    assert.ok(planefit.getBestFitPlane(0, null).every(Number.isNaN));
});

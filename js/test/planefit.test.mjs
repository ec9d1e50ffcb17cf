// The JavaScript module against the C library's known answers: every case
// through getBestFitPlane with the same strides and weights as the C call,
// compared bit for bit.  Then what only the JavaScript side does: views that
// do not start at their buffer's start, reads past a view's end refused, and
// views that do not hold doubles refused.
//
//   npm test                   (in the package: planefit.mjs and planefit.wasm above)
//   PLANEFIT_MODULE=<dir>/planefit.mjs node --test js/test/planefit.test.mjs
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import {
    NAN_BITS, bitsAt, hexBits, hexOfBits, hexesOf, knownAnswers, layOutCase, loadModule, moduleUrl, parseHexFloat, tokenBits,
} from './known_answers.mjs';

const { loadPlanefit } = await loadModule();
const planefit = await loadPlanefit();
const cases = knownAnswers();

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
    assert.equal(hexOfBits(tokenBits('nan')), '0x7ff8000000000000');
});

test(`every known answer, bit for bit (${cases.length} cases)`, () => {
    assert.ok(cases.length > 0, 'the known-answer file has no cases');
    const mismatches = [];
    for (const c of cases) {
        const { points, weights } = layOutCase(c);
        const plane = planefit.getBestFitPlane(c.points.length, points, c.vstride, weights, c.wstride);
        for (let k = 0; k < 4; ++k) {
            if (c.planeBits[k] !== bitsAt(plane, k)) {
                mismatches.push(`${c.name} plane[${k}]: expected ${hexOfBits(c.planeBits[k])}, got ${hexOfBits(bitsAt(plane, k))}`);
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
    assert.deepEqual(hexesOf(plane), c.planeBits.map(hexOfBits), c.name);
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
    // No point, no array: four NaNs, as in C, each 0x7ff8000000000000.
    assert.deepEqual(hexesOf(planefit.getBestFitPlane(0, null)), Array(4).fill(hexOfBits(NAN_BITS)));
});

test('views that do not hold doubles are refused, whatever their size', () => {
    const xyz = [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.1];
    const doubles = new Float64Array(xyz);
    // Each holds at least the 96 bytes that four packed points take.
    const refused = [
        ['Float32Array', new Float32Array(xyz.concat(xyz))],
        ['Int32Array', new Int32Array(24)],
        ['Uint16Array', new Uint16Array(48)],
        ['Int8Array', new Int8Array(96)],
        ['Uint8ClampedArray', new Uint8ClampedArray(96)],
        ['BigInt64Array', new BigInt64Array(12)],
        ['ArrayBuffer', doubles.buffer],
        ['Array', xyz],
        ['Object', { length: 12, buffer: doubles.buffer }],
    ];
    for (const [name, view] of refused) {
        const message = new RegExp(`must be a Float64Array .*got ${name}`);
        assert.throws(() => planefit.getBestFitPlane(4, view, 24), { name: 'TypeError', message }, `points: ${name}`);
        assert.throws(() => planefit.getBestFitPlane(4, doubles, 24, view, 8), { name: 'TypeError', message },
                      `weights: ${name}`);
    }
    // The reproduction: three.js positions, read as doubles, gave a plane.
    assert.throws(() => planefit.getBestFitPlane(4, new Float32Array(xyz), 12), TypeError);
});

test('bytes over doubles give the bits of the Float64Array', () => {
    const c = cases.find((k) => k.points.length >= 4 && k.weights !== null && k.plane.every(Number.isFinite));
    const { points, weights } = layOutCase(c);
    const expected = hexesOf(planefit.getBestFitPlane(c.points.length, points, c.vstride, weights, c.wstride));
    assert.deepEqual(expected, c.planeBits.map(hexOfBits), c.name);
    // The same bytes at an odd offset of a larger buffer: only byte views can start there.
    const shifted = (a) => {
        const bytes = new Uint8Array(a.byteLength + 11).fill(0xff);
        bytes.set(new Uint8Array(a.buffer), 5);
        return bytes.subarray(5, 5 + a.byteLength);
    };
    const p = shifted(points);
    const w = shifted(weights);
    const layouts = [
        ['Uint8Array', new Uint8Array(points.buffer), new Uint8Array(weights.buffer)],
        ['DataView', new DataView(points.buffer), new DataView(weights.buffer)],
        ['Uint8Array at byte 5', p, w],
        ['DataView at byte 5', new DataView(p.buffer, p.byteOffset, p.byteLength),
         new DataView(w.buffer, w.byteOffset, w.byteLength)],
    ];
    for (const [name, pv, wv] of layouts) {
        const plane = planefit.getBestFitPlane(c.points.length, pv, c.vstride, wv, c.wstride);
        assert.deepEqual(hexesOf(plane), expected, name);
    }
});

test('a folder without planefit.wasm says how to build the package', async () => {
    // The module's own files with no planefit.wasm beside them, as in the source folder.
    const folder = mkdtempSync(join(tmpdir(), 'planefit-source-'));
    try {
        for (const file of ['planefit.mjs', 'read-file.node.mjs', 'read-file.browser.mjs', 'package.json']) {
            copyFileSync(new URL(file, moduleUrl()), join(folder, file));
        }
        const { loadPlanefit: load } = await import(pathToFileURL(join(folder, 'planefit.mjs')).href);
        await assert.rejects(load(), { message: /planefit\.wasm is not beside planefit\.mjs.*cmake --workflow --preset js/s });
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
});

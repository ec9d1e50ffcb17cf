// The known-answer file of the C library (tests/vectors/known_answers.txt),
// read into cases and laid out in memory as its C checker lays them out:
// point i at byte i*vstride, weight i at byte i*wstride, every byte in
// between 0xff (a NaN pattern, so a read of a byte the fit must not touch
// shows up in the result).  Numbers are C99 hex floats, decoded here to
// their exact bits: no decimal conversion stands between file and fit.
// "nan" is the one NaN the library writes, 0x7ff8000000000000.  Outputs are
// compared as the bytes the call returned, never as JavaScript numbers, whose
// NaN payloads an engine need not keep.
import { existsSync, readFileSync } from 'node:fs';

// The module under test: $PLANEFIT_MODULE (a path or URL of planefit.mjs),
// or the package's own, the folder above.
export function moduleUrl() {
    const path = process.env.PLANEFIT_MODULE;
    if (path === undefined) return new URL('../planefit.mjs', import.meta.url).href;
    return path.startsWith('/') ? `file://${path}` : path;
}

export const loadModule = () => import(moduleUrl());

// The known-answer file: the package's copy beside this file, or, in the
// source tree, the C suite's own.
export function knownAnswers() {
    const packaged = new URL('./known_answers.txt', import.meta.url);
    const source = new URL('../../tests/vectors/known_answers.txt', import.meta.url);
    return readCases(existsSync(packaged) ? packaged : source);
}

const bits = new DataView(new ArrayBuffer(8));

function doubleFromBits(b) {
    bits.setBigUint64(0, b, true);
    return bits.getFloat64(0, true);
}

// "[-]0x<hex>[.<hex>]p<exp>", "nan", "inf", "-inf" -> the double they name.
export function parseHexFloat(token) {
    const t = token.toLowerCase();
    const negative = t.startsWith('-');
    const body = negative || t.startsWith('+') ? t.slice(1) : t;
    const sign = negative ? 1n << 63n : 0n;
    if (body === 'nan') return NaN;
    if (body === 'inf' || body === 'infinity') return doubleFromBits(sign | (0x7ffn << 52n));
    const m = /^0x([0-9a-f]*)(?:\.([0-9a-f]*))?p([+-]?\d+)$/.exec(body);
    if (!m) throw new Error(`not a hex float: ${token}`);
    const fraction = m[2] ?? '';
    let mantissa = BigInt('0x0' + m[1] + fraction);
    let exponent = Number(m[3]) - 4 * fraction.length;  // value = mantissa * 2^exponent
    if (mantissa === 0n) return doubleFromBits(sign);
    const length = mantissa.toString(2).length;
    const top = length - 1 + exponent;  // the value's binary exponent
    let field;
    let significand;
    if (top >= -1022) {
        field = BigInt(top + 1023);
        const shift = length - 53;
        if (shift > 0 && (mantissa & ((1n << BigInt(shift)) - 1n)) !== 0n) throw new Error(`inexact: ${token}`);
        significand = (shift >= 0 ? mantissa >> BigInt(shift) : mantissa << BigInt(-shift)) - (1n << 52n);
    } else {
        field = 0n;
        const shift = -1074 - exponent;  // subnormal: units of 2^-1074
        if (shift > 0 && (mantissa & ((1n << BigInt(shift)) - 1n)) !== 0n) throw new Error(`inexact: ${token}`);
        significand = shift >= 0 ? mantissa >> BigInt(shift) : mantissa << BigInt(-shift);
    }
    if (field >= 0x7ffn) throw new Error(`out of range: ${token}`);
    return doubleFromBits(sign | (field << 52n) | significand);
}

// The one NaN pattern the library writes.
export const NAN_BITS = 0x7ff8000000000000n;

// The 64-bit pattern a token of the file names.
export function tokenBits(token) {
    if (token.toLowerCase() === 'nan') return NAN_BITS;
    bits.setFloat64(0, parseHexFloat(token), true);
    return bits.getBigUint64(0, true);
}

export function readCases(url) {
    const lines = readFileSync(url, 'utf8').split('\n');
    const cases = [];
    let i = 0;
    // The next line's fields, comments and blank lines skipped.
    const fields = () => {
        while (i < lines.length) {
            const line = lines[i++].trim();
            if (line !== '' && !line.startsWith('#')) return line.split(/\s+/);
        }
        return ['<end of file>'];
    };
    while (i < lines.length) {
        const f = fields();
        if (f[0] === '<end of file>') break;
        if (f[0] !== 'case') throw new Error(`expected a case, found: ${f.join(' ')}`);
        const c = { name: f[1], points: [], weights: null, vstride: 24, wstride: 8 };
        const p = fields();
        const n = Number(p[1]);
        c.vstride = Number(p[3]);
        for (let k = 0; k < n; ++k) c.points.push(fields().map(parseHexFloat));
        const w = fields();
        if (w[1] !== 'none') {
            c.wstride = Number(w[3]);
            c.weights = [];
            for (let k = 0; k < n; ++k) c.weights.push(parseHexFloat(fields()[0]));
        }
        const planeTokens = fields().slice(1);
        c.plane = planeTokens.map(parseHexFloat);
        c.planeBits = planeTokens.map(tokenBits);
        if (fields()[0] !== 'end') throw new Error(`case ${c.name}: no end line`);
        cases.push(c);
    }
    return cases;
}

// The elements as the fit reads them, each `size` bytes at i*stride, in a
// Float64Array (its length rounded up to whole doubles) filled with 0xff.
function layOut(elements, stride, size) {
    const used = elements.length === 0 ? 0 : (elements.length - 1) * stride + size;
    const array = new Float64Array(Math.ceil(used / 8));
    const bytes = new Uint8Array(array.buffer);
    bytes.fill(0xff);
    const view = new DataView(array.buffer);
    elements.forEach((values, i) => {
        values.forEach((v, k) => view.setFloat64(i * stride + 8 * k, v, true));
    });
    return array;
}

export function layOutCase(c) {
    return {
        points: layOut(c.points, c.vstride, 24),
        weights: c.weights === null ? null : layOut(c.weights.map((w) => [w]), c.wstride, 8),
    };
}

// Element k of a Float64Array as the bytes hold it.
export function bitsAt(array, k) {
    return new DataView(array.buffer, array.byteOffset + 8 * k, 8).getBigUint64(0, true);
}

export const hexOfBits = (b) => '0x' + b.toString(16).padStart(16, '0');

// Every element of a Float64Array as the hex of its bytes.
export const hexesOf = (array) => Array.from({ length: array.length }, (_, k) => hexOfBits(bitsAt(array, k)));

export function hexBits(v) {
    bits.setFloat64(0, v, true);
    return hexOfBits(bits.getBigUint64(0, true));
}

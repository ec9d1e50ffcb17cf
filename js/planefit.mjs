// planefit for JavaScript: the C library compiled to WebAssembly, so that a
// browser or node computes the same plane, to the last bit, as a native
// program calling getBestFitPlane.  WebAssembly's double arithmetic is
// IEEE-754 rounded to nearest with no fused multiply-add, and the module is
// the library's own code, so the bits are those of every native build.
//
//   import { loadPlanefit } from 'planefit';
//   const planefit = await loadPlanefit();
//   const plane = planefit.getBestFitPlane(4, points, 24, null, 0);  // Float64Array(4)
//
// The arguments are those of the C function (see its header, planefit.h),
// with the arrays in place of pointers: `points` is a Float64Array (or any
// ArrayBuffer view) whose first byte is the x of point 0, point i starting
// i * vstride BYTES later; `weights` likewise with wstride, or null for
// weight 1 everywhere.  The result is a new Float64Array [n.x, n.y, n.z, d]
// with n.p + d = 0; trouble (NaN or infinite input, zero total weight) shows
// as four NaNs, exactly as in C.  Unlike C, the arrays are checked: a
// stride or count that would read past the end of a view throws a
// RangeError instead of reading memory it does not own.

const ENTRY_RESULT_BYTES = 4 * 8;

async function fetchBytes(source) {
    if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return source;
    const url = source instanceof URL ? source : new URL(source, import.meta.url);
    if (url.protocol === 'file:') {
        const { readFile } = await import('node:fs/promises');
        return readFile(url);
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cannot fetch ${url}: ${response.status}`);
    return response.arrayBuffer();
}

// Bytes a call reads from an array: the last element's start plus its size.
function bytesRead(count, stride, elementBytes) {
    return count === 0 ? 0 : (count - 1) * stride + elementBytes;
}

function bytesOf(view, name) {
    if (!ArrayBuffer.isView(view)) throw new TypeError(`${name} must be a Float64Array or another ArrayBuffer view`);
    return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
}

function checkUint32(value, name) {
    if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) {
        throw new RangeError(`${name} must be an integer from 0 to 2^32-1, got ${value}`);
    }
}

// Instantiates the module (by default planefit.wasm beside this file; a URL,
// path or the bytes themselves may be given instead) and returns the fit.
export async function loadPlanefit(wasm = new URL('./planefit.wasm', import.meta.url)) {
    const { instance } = await WebAssembly.instantiate(await fetchBytes(wasm), {});
    const { memory, getBestFitPlane: entry } = instance.exports;
    // The module's stack and data end at __heap_base; the caller's arrays are
    // copied above it, each at an 8-byte boundary so that a stride keeps the
    // alignment it has in the caller's view.
    const heapBase = (instance.exports.__heap_base.value + 7) & ~7;

    function place(offset, bytes) {
        const end = offset + bytes.length;
        if (end > memory.buffer.byteLength) {
            memory.grow(Math.ceil((end - memory.buffer.byteLength) / 65536));
        }
        new Uint8Array(memory.buffer, offset, bytes.length).set(bytes);
        return end;
    }

    function getBestFitPlane(vcount, points, vstride = 24, weights = null, wstride = 8) {
        checkUint32(vcount, 'vcount');
        checkUint32(vstride, 'vstride');
        let pointsAt = 0;
        let weightsAt = 0;
        let next = heapBase;
        if (vcount > 0) {
            const need = bytesRead(vcount, vstride, 24);
            const src = bytesOf(points, 'points');
            if (need > src.length) {
                throw new RangeError(`${vcount} points at stride ${vstride} read ${need} bytes; points has ${src.length}`);
            }
            pointsAt = next;
            next = (place(pointsAt, src.subarray(0, need)) + 7) & ~7;
            if (weights !== null && weights !== undefined) {
                checkUint32(wstride, 'wstride');
                const wneed = bytesRead(vcount, wstride, 8);
                const wsrc = bytesOf(weights, 'weights');
                if (wneed > wsrc.length) {
                    throw new RangeError(`${vcount} weights at stride ${wstride} read ${wneed} bytes; weights has ${wsrc.length}`);
                }
                weightsAt = next;
                next = (place(weightsAt, wsrc.subarray(0, wneed)) + 7) & ~7;
            }
        }
        const planeAt = next;
        place(planeAt, new Uint8Array(ENTRY_RESULT_BYTES));
        // uint32 arguments cross as i32: the same 32 bits.
        entry(vcount | 0, pointsAt, vstride | 0, weightsAt, wstride | 0, planeAt);
        return new Float64Array(memory.buffer.slice(planeAt, planeAt + ENTRY_RESULT_BYTES));
    }

    return { getBestFitPlane };
}

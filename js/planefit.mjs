// planefit for JavaScript: the C library compiled to WebAssembly, so that a
// browser or node computes the same planes, to the last bit, as a native
// program calling getBestFitPlane or getBestFitPlanes.  WebAssembly's double
// arithmetic is IEEE-754 rounded to nearest with no fused multiply-add, and
// the module is the library's own code, so the bits are those of every
// native build.
//
//   import { loadPlanefit } from 'planefit';
//   const planefit = await loadPlanefit();
//   const plane = planefit.getBestFitPlane(4, points, 24, null, 0);  // Float64Array(4)
//
// The arguments are those of the C functions (planefit.h, planefit_batch.h),
// with arrays in place of pointers.  Doubles come as a Float64Array, or as
// bytes over little-endian doubles (a Uint8Array or a DataView, for strides
// and offsets that are not multiples of 8); any other view, a Float32Array
// above all, is refused with a TypeError: its elements are not doubles.  The
// first byte of `points` is the x of point 0, point i starting i * vstride
// BYTES later; `weights` likewise with wstride, or null for weight 1
// everywhere.  Results are new Float64Arrays of [n.x, n.y, n.z, d] with
// n.p + d = 0; trouble (NaN or infinite input, zero total weight, an empty
// set) shows as four NaNs, exactly as in C.  Unlike C, every argument is
// checked: a count, stride or index that would read past the end of a view
// throws a RangeError instead of reading memory it does not own.

import { readFileUrl } from '#read-file';

const PLANE_BYTES = 4 * 8;
const POINT_BYTES = 3 * 8;
const WEIGHT_BYTES = 8;
const WASM_PAGE = 65536;

const DEFAULT_WASM = new URL('./planefit.wasm', import.meta.url);

function isThenable(x) {
    return x !== null && (typeof x === 'object' || typeof x === 'function') && typeof x.then === 'function';
}

// The module's bytes, or the compiled module itself, from what the caller
// gave: bytes, a compiled module, a fetch Response (or a promise of one), or
// a URL or path (resolved against this file) read with fs in node and
// fetched elsewhere.
async function moduleSource(source) {
    if (isThenable(source)) source = await source;
    if (source instanceof WebAssembly.Module || source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
        return source;
    }
    if (source !== null && typeof source === 'object' && typeof source.arrayBuffer === 'function') {
        if (source.ok === false) throw new Error(`cannot fetch ${source.url}: ${source.status}`);
        return source.arrayBuffer();
    }
    let url;
    if (typeof source === 'string' || (source !== null && typeof source === 'object' && typeof source.href === 'string')) {
        url = new URL(typeof source === 'string' ? source : source.href, import.meta.url);
    } else {
        throw new TypeError('loadPlanefit takes the URL or path of planefit.wasm, its bytes, a Response or a WebAssembly.Module');
    }
    if (url.protocol === 'file:' && readFileUrl !== null) {
        try {
            return await readFileUrl(url);
        } catch (error) {
            if (error?.code === 'ENOENT' && url.href === DEFAULT_WASM.href) {
                throw new Error(
                    `planefit.wasm is not beside planefit.mjs (${url.pathname}): this is the package's source ` +
                        'folder, not the built package.  Build the package with `cmake --workflow --preset js` ' +
                        'and install the planefit-<version>.tgz it makes (see README.md).',
                    { cause: error });
            }
            throw error;
        }
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`cannot fetch ${url}: ${response.status}`);
    return response.arrayBuffer();
}

// Bytes a call reads from an array: the last element's start plus its size.
function bytesRead(count, stride, elementBytes) {
    return count === 0 ? 0 : (count - 1) * stride + elementBytes;
}

// The bytes of a view over doubles.  Only views whose bytes are doubles are
// taken: a Float32Array, an Int32Array or a plain array would be read as
// something else than its elements.
// What a refused argument is, for the message: Float32Array, Array, null...
function kindOf(value) {
    if (value === null || value === undefined) return String(value);
    if (typeof value !== 'object') return typeof value;
    return value.constructor?.name ?? 'object';
}

function doubleBytes(view, name) {
    if (view instanceof Float64Array || view instanceof Uint8Array || view instanceof DataView) {
        return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
    }
    const got = kindOf(view);
    throw new TypeError(
        `${name} must be a Float64Array (or a Uint8Array or DataView over little-endian doubles), got ${got}` +
            (ArrayBuffer.isView(view) ? `; convert it with Float64Array.from(${name})` : ''));
}

function uint32Array(view, name) {
    if (view instanceof Uint32Array) return view;
    throw new TypeError(`${name} must be a Uint32Array, got ${kindOf(view)}; convert it with Uint32Array.from(${name})`);
}

function checkUint32(value, name) {
    if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) {
        throw new RangeError(`${name} must be an integer from 0 to 2^32-1, got ${value}`);
    }
}

// Instantiates the module (by default planefit.wasm beside this file) and
// returns the two fits.
export async function loadPlanefit(wasm = DEFAULT_WASM) {
    const source = await moduleSource(wasm);
    const instantiated = await WebAssembly.instantiate(source, {});
    const instance = instantiated instanceof WebAssembly.Instance ? instantiated : instantiated.instance;
    const { memory, getBestFitPlane: fitOne, getBestFitPlanes: fitMany } = instance.exports;
    // The module's stack and data end at __heap_base; the caller's arrays are
    // copied above it, each at an 8-byte boundary so that a stride keeps the
    // alignment it has in the caller's view.
    const heapBase = (instance.exports.__heap_base.value + 7) & ~7;

    // Copies bytes to offset in the module's memory, growing it as needed,
    // and returns the next 8-byte boundary after them.  Growing detaches
    // every view of the old memory, so views are made afresh after a place.
    function place(offset, bytes) {
        const end = offset + bytes.length;
        if (end > memory.buffer.byteLength) memory.grow(Math.ceil((end - memory.buffer.byteLength) / WASM_PAGE));
        new Uint8Array(memory.buffer, offset, bytes.length).set(bytes);
        return (end + 7) & ~7;
    }

    function readPlanes(offset, count) {
        return new Float64Array(memory.buffer.slice(offset, offset + count * PLANE_BYTES));
    }

    function getBestFitPlane(vcount, points, vstride = 24, weights = null, wstride = 8) {
        checkUint32(vcount, 'vcount');
        checkUint32(vstride, 'vstride');
        let pointsAt = 0;
        let weightsAt = 0;
        let next = heapBase;
        if (vcount > 0) {
            const need = bytesRead(vcount, vstride, POINT_BYTES);
            const src = doubleBytes(points, 'points');
            if (need > src.length) {
                throw new RangeError(`${vcount} points at stride ${vstride} read ${need} bytes; points has ${src.length}`);
            }
            pointsAt = next;
            next = place(pointsAt, src.subarray(0, need));
            if (weights !== null && weights !== undefined) {
                checkUint32(wstride, 'wstride');
                const wneed = bytesRead(vcount, wstride, WEIGHT_BYTES);
                const wsrc = doubleBytes(weights, 'weights');
                if (wneed > wsrc.length) {
                    throw new RangeError(`${vcount} weights at stride ${wstride} read ${wneed} bytes; weights has ${wsrc.length}`);
                }
                weightsAt = next;
                next = place(weightsAt, wsrc.subarray(0, wneed));
            }
        }
        const planeAt = next;
        place(planeAt, new Uint8Array(PLANE_BYTES));
        // uint32 arguments cross as i32: the same 32 bits.
        fitOne(vcount | 0, pointsAt, vstride | 0, weightsAt, wstride | 0, planeAt);
        return readPlanes(planeAt, 1);
    }

    // Plane s of the result, elements 4s to 4s+3, is what getBestFitPlane
    // gives for set s on its own.  firsts (setCount + 1 non-decreasing
    // positions) and indices (null: the sets are runs of consecutive points)
    // are Uint32Arrays, as in C; each is checked after it is copied into the
    // module's memory, so what is checked is what the fit reads.
    function getBestFitPlanes(setCount, firsts, indices, points, vstride = 24, weights = null, wstride = 8) {
        checkUint32(setCount, 'setCount');
        checkUint32(vstride, 'vstride');
        const firstsIn = uint32Array(firsts, 'firsts');
        if (firstsIn.length < setCount + 1) {
            throw new RangeError(`${setCount} sets need ${setCount + 1} firsts; firsts has ${firstsIn.length}`);
        }
        const firstsAt = heapBase;
        let next = place(firstsAt, new Uint8Array(firstsIn.buffer, firstsIn.byteOffset, 4 * (setCount + 1)));
        const placed = new Uint32Array(memory.buffer, firstsAt, setCount + 1);
        for (let s = 0; s < setCount; ++s) {
            if (placed[s + 1] < placed[s]) {
                throw new RangeError(`firsts must not decrease: firsts[${s + 1}] = ${placed[s + 1]} < firsts[${s}] = ${placed[s]}`);
            }
        }
        const begin = placed[0];
        const end = placed[setCount];
        // The points read: [begin, end) for runs, the listed ones otherwise.
        let indicesAt = 0;
        let highest = end > begin ? end - 1 : -1;  // -1: no point is read
        let highestAt = `firsts[${setCount}] - 1`;
        if (indices !== null && indices !== undefined) {
            const indicesIn = uint32Array(indices, 'indices');
            const listed = end > begin ? end : 0;  // indices[begin] to indices[end - 1] are read
            if (indicesIn.length < listed) {
                throw new RangeError(`firsts[${setCount}] = ${end} reaches past the ${indicesIn.length} indices`);
            }
            indicesAt = next;
            next = place(indicesAt, new Uint8Array(indicesIn.buffer, indicesIn.byteOffset, 4 * listed));
            const list = new Uint32Array(memory.buffer, indicesAt, listed);
            highest = -1;
            for (let k = begin; k < end; ++k) {
                if (list[k] > highest) {
                    highest = list[k];
                    highestAt = `indices[${k}]`;
                }
            }
        }
        // Points 0 to highest are copied; with none read, no array is needed.
        const count = highest + 1;
        const pointsAt = next;
        if (count > 0) {
            const src = doubleBytes(points, 'points');
            const need = bytesRead(count, vstride, POINT_BYTES);
            if (need > src.length) {
                throw new RangeError(`${highestAt} is point ${highest}, which at stride ${vstride} ends at byte ${need}; points has ${src.length}`);
            }
            next = place(pointsAt, src.subarray(0, need));
        }
        let weightsAt = 0;
        if (weights !== null && weights !== undefined && count > 0) {
            checkUint32(wstride, 'wstride');
            const wsrc = doubleBytes(weights, 'weights');
            const wneed = bytesRead(count, wstride, WEIGHT_BYTES);
            if (wneed > wsrc.length) {
                throw new RangeError(`${highestAt} is point ${highest}, whose weight at stride ${wstride} ends at byte ${wneed}; weights has ${wsrc.length}`);
            }
            weightsAt = next;
            next = place(weightsAt, wsrc.subarray(0, wneed));
        }
        const planesOut = next;
        place(planesOut, new Uint8Array(setCount * PLANE_BYTES));
        fitMany(setCount | 0, firstsAt, indicesAt, pointsAt, vstride | 0, weightsAt, wstride | 0, planesOut, PLANE_BYTES);
        return readPlanes(planesOut, setCount);
    }

    return { getBestFitPlane, getBestFitPlanes };
}

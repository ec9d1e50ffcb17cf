// Types of planefit.mjs.  They name no type of the DOM or of node, so that a
// program checked with either library, or with neither, can use them.

/**
 * Doubles as the fit reads them: a Float64Array, or bytes over little-endian
 * doubles (for strides and offsets that are not multiples of 8).  Any other
 * view, a Float32Array above all, is refused with a TypeError.
 */
export type Doubles = Float64Array | Uint8Array | DataView;

/** A fetch Response, or anything else that gives the module's bytes. */
export interface BytesResponse {
    readonly ok?: boolean;
    arrayBuffer(): Promise<ArrayBuffer>;
}

// WebAssembly.Module where the program's libraries declare it (the DOM's do).
type CompiledModule = typeof globalThis extends { WebAssembly: { Module: new (...args: never[]) => infer M } }
    ? M
    : never;

/**
 * Where loadPlanefit finds planefit.wasm: a URL or a path (resolved against
 * planefit.mjs; file: URLs are read with fs under node, others fetched), the
 * module's bytes, a Response or a promise of one, or a compiled module.
 */
export type PlanefitWasm =
    | string
    | { readonly href: string }
    | ArrayBuffer
    | ArrayBufferView
    | BytesResponse
    | PromiseLike<BytesResponse>
    | CompiledModule;

export interface Planefit {
    /**
     * The plane of vcount points, as getBestFitPlane in planefit.h: point i
     * at byte i * vstride of points, its weight at byte i * wstride of
     * weights (null: every weight 1).  Returns [n.x, n.y, n.z, d] with
     * n.p + d = 0, or four NaNs for NaN or infinite input, zero total weight
     * or no point.  Throws a RangeError for a count or stride that reads past
     * a view, a TypeError for a view that does not hold doubles.
     */
    getBestFitPlane(
        vcount: number,
        points: Doubles | null,
        vstride?: number,
        weights?: Doubles | null,
        wstride?: number,
    ): Float64Array;

    /**
     * One plane per set, as getBestFitPlanes in planefit_batch.h: set s is
     * the points firsts[s] to firsts[s+1] - 1, or, with indices, the points
     * indices[firsts[s]] to indices[firsts[s+1] - 1].  Returns setCount * 4
     * doubles, plane s at elements 4s to 4s+3, each the bits getBestFitPlane
     * gives for that set alone.  Throws a RangeError for decreasing firsts or
     * an index or count that reads past a view.
     */
    getBestFitPlanes(
        setCount: number,
        firsts: Uint32Array,
        indices: Uint32Array | null,
        points: Doubles | null,
        vstride?: number,
        weights?: Doubles | null,
        wstride?: number,
    ): Float64Array;
}

/** Instantiates planefit.wasm (by default the file beside planefit.mjs). */
export function loadPlanefit(wasm?: PlanefitWasm): Promise<Planefit>;

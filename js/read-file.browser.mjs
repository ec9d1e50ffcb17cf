// Outside node there is no file system to read: planefit.mjs fetches every
// URL (package.json "imports", every condition but "node").
export const readFileUrl = null;

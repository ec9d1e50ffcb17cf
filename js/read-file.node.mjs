// How planefit.mjs reads a file: URL under node (package.json "imports",
// condition "node"); a browser bundle takes read-file.browser.mjs instead, so
// that it holds no import of node's modules.
import { readFile } from 'node:fs/promises';

export const readFileUrl = (url) => readFile(url);

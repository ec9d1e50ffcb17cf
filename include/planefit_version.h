/*
 * planefit's version, for the preprocessor: included by planefit.h and
 * planefit_batch.h, usable from C99 (or later) and C++.
 *
 *   PLANEFIT_VERSION_MAJOR   the ABI: 1 for libplanefit.so.1, libplanefit_batch.so.1
 *   PLANEFIT_VERSION_MINOR   additions that keep the ABI
 *   PLANEFIT_VERSION_PATCH   changes that add nothing
 *   PLANEFIT_VERSION         "MAJOR.MINOR.PATCH", a string literal
 *   PLANEFIT_VERSION_NUMBER  MAJOR * 1000000 + MINOR * 1000 + PATCH, for #if
 *
 * These are the version of the headers the program was compiled with.  The
 * library a program runs with has the same major version (its file name says
 * which one: libplanefit.so.1.0.0; on Windows, the DLL's version resource)
 * and may be newer.  The numbers are those of the project() line of the
 * build, which the test suite checks them against.
 */
#ifndef PLANEFIT_VERSION_H
#define PLANEFIT_VERSION_H

#define PLANEFIT_VERSION_MAJOR 1
#define PLANEFIT_VERSION_MINOR 0
#define PLANEFIT_VERSION_PATCH 0
#define PLANEFIT_VERSION "1.0.0"
#define PLANEFIT_VERSION_NUMBER                                                                                        \
  (PLANEFIT_VERSION_MAJOR * 1000000 + PLANEFIT_VERSION_MINOR * 1000 + PLANEFIT_VERSION_PATCH)

#endif /* PLANEFIT_VERSION_H */

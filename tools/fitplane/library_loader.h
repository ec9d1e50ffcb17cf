// The planefit libraries, opened at run time by file name and their entries
// found by their plain symbol names, the way any host that does not link
// them does: libplanefit for one plane, libplanefit_batch for --by,
// libplanefit_normals for --normals.
#ifndef FITPLANE_LIBRARY_LOADER_H
#define FITPLANE_LIBRARY_LOADER_H

#include <string>

#include "planefit.h"
#include "planefit_batch.h"
#include "planefit_normals.h"

namespace fitplane {

using FitFunction = decltype(&getBestFitPlane);
using BatchFunction = decltype(&getBestFitPlanes);
using NormalsFunction = decltype(&getPointNormals);

// Tried in this order, each by the ABI-1 name (libplanefit.so.1) and then the
// development name (libplanefit.so):
//   1. the directory of this executable (the build tree keeps both together),
//   2. the library directory of an install, relative to this executable
//      (bin/../lib unless the install layout says otherwise),
//   3. the loader's own search (LD_LIBRARY_PATH, the system directories).
// The directories come first, as an $ORIGIN rpath would: a copy of the
// program finds the library it was built or installed with, not some other
// one that happens to be on the system.  The executable's location is taken
// from the system (symbolic links resolved), never from argv[0].
// Returns nullptr when no candidate gives the entry, with one line per
// attempt in why.
FitFunction loadPlanefit(std::string &why);

// The same for the batch library (libplanefit_batch.so.1, then
// libplanefit_batch.so), in the same directories, and its getBestFitPlanes.
BatchFunction loadPlanefitBatch(std::string &why);
// And the normals library (libplanefit_normals.so.1, ...) and its getPointNormals.
NormalsFunction loadPlanefitNormals(std::string &why);

// The file an entry was loaded from, symbolic links resolved (so it ends in
// the library's full version, libplanefit.so.1.0.0); empty if the system
// cannot tell.
std::string loadedLibraryFile(FitFunction fit);
std::string loadedLibraryFile(BatchFunction fitMany);
std::string loadedLibraryFile(NormalsFunction normals);

// The version of the library the entry was loaded from: on Windows that of
// the DLL's version resource (its file name carries none), elsewhere that of
// its file name (versionInFileName); empty if neither tells.
std::string loadedLibraryVersion(FitFunction fit);
std::string loadedLibraryVersion(BatchFunction fitMany);
std::string loadedLibraryVersion(NormalsFunction normals);

// The version at the end of a library file name ("1.0.0" of
// libplanefit.so.1.0.0 or libplanefit.1.0.0.dylib); empty if there is none.
std::string versionInFileName(const std::string &file);

}  // namespace fitplane

#endif  // FITPLANE_LIBRARY_LOADER_H

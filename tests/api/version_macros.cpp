// The version check of version_macros.c, compiled as C++.
#include "version_macros.c"

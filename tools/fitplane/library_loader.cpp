#include "library_loader.h"

#include <cctype>
#include <cstring>
#include <vector>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <limits.h>
#  include <stdlib.h>
#  include <unistd.h>
#endif

#ifndef FITPLANE_LIBDIR_FROM_BINDIR
#  define FITPLANE_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace fitplane {

namespace {

#ifdef _WIN32

const char *const kNames[] = {"planefit.dll", "libplanefit.dll"};
const char *const kBatchNames[] = {"planefit_batch.dll", "libplanefit_batch.dll"};
const char *const kNormalsNames[] = {"planefit_normals.dll", "libplanefit_normals.dll"};
const char kSeparator = '\\';

std::string executableDirectory()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n == MAX_PATH) return std::string();
    const std::string s(path, n);
    const std::size_t cut = s.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : s.substr(0, cut);
}

FARPROC tryLoad(const std::string &file, const char *symbol, std::string &why)
{
    HMODULE module = LoadLibraryA(file.c_str());
    if (!module) {
        why += "  " + file + ": cannot load (error " + std::to_string(GetLastError()) + ")\n";
        return nullptr;
    }
    FARPROC entry = GetProcAddress(module, symbol);
    if (!entry) {
        why += "  " + file + ": no " + symbol + " in it\n";
        FreeLibrary(module);
        return nullptr;
    }
    return entry;
}

#else

#  ifdef __APPLE__
const char *const kNames[] = {"libplanefit.1.dylib", "libplanefit.dylib"};
const char *const kBatchNames[] = {"libplanefit_batch.1.dylib", "libplanefit_batch.dylib"};
const char *const kNormalsNames[] = {"libplanefit_normals.1.dylib", "libplanefit_normals.dylib"};
#  else
const char *const kNames[] = {"libplanefit.so.1", "libplanefit.so"};
const char *const kBatchNames[] = {"libplanefit_batch.so.1", "libplanefit_batch.so"};
const char *const kNormalsNames[] = {"libplanefit_normals.so.1", "libplanefit_normals.so"};
#  endif
const char kSeparator = '/';

std::string directoryOf(const std::string &file)
{
    const std::size_t cut = file.rfind('/');
    return cut == std::string::npos ? std::string() : file.substr(0, cut == 0 ? 1 : cut);
}

std::string executableDirectory()
{
#  ifdef __linux__
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return directoryOf(std::string(path, static_cast<std::size_t>(n)));
#  endif
    // Without /proc: the loader knows which file it mapped this function from.
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&executableDirectory), &info) && info.dli_fname) {
        if (char *resolved = realpath(info.dli_fname, nullptr)) {
            const std::string s(resolved);
            free(resolved);
            return directoryOf(s);
        }
    }
    return std::string();
}

void *tryLoad(const std::string &file, const char *symbol, std::string &why)
{
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        why += "  " + std::string(error ? error : file + ": cannot load") + "\n";
        return nullptr;
    }
    void *entry = dlsym(handle, symbol);
    if (!entry) {
        why += "  " + file + ": no " + symbol + " in it\n";
        dlclose(handle);
        return nullptr;
    }
    // The library stays loaded for the life of the program.
    return entry;
}

#endif

}  // namespace

namespace {

// Each name in each directory of the search, then each bare name; the
// entry of the first file that gives it.
template <std::size_t N, class Function>
Function load(const char *const (&names)[N], const char *symbol, std::string &why)
{
    std::vector<std::string> candidates;
    const std::string dir = executableDirectory();
    if (!dir.empty()) {
        std::string libdir = FITPLANE_LIBDIR_FROM_BINDIR;
        for (char &c : libdir) {
            if (c == '/') c = kSeparator;
        }
        for (const std::string &d : {dir, dir + kSeparator + libdir}) {
            for (const char *name : names) candidates.push_back(d + kSeparator + name);
        }
    }
    // A bare name makes the loader search its own path.
    for (const char *name : names) candidates.push_back(name);

    why.clear();
    for (const std::string &file : candidates) {
        if (auto entry = tryLoad(file, symbol, why)) return reinterpret_cast<Function>(entry);
    }
    return nullptr;
}

std::string fileOf(const void *entry)
{
#ifdef _WIN32
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(entry), &module)) {
        return std::string();
    }
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    return n == 0 || n == MAX_PATH ? std::string() : std::string(path, n);
#else
    Dl_info info;
    if (!dladdr(entry, &info) || !info.dli_fname) return std::string();
    char *resolved = realpath(info.dli_fname, nullptr);
    if (!resolved) return info.dli_fname;
    const std::string s(resolved);
    free(resolved);
    return s;
#endif
}

std::string versionOf(const void *entry)
{
#ifdef _WIN32
    // The fixed part of the VS_VERSIONINFO resource: after its three WORDs
    // (length, value length, type) and the key L"VS_VERSION_INFO" with its
    // terminator, padded to 4 bytes, so at byte 40.
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(entry), &module)) {
        const std::size_t offset = 40;
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16) /* RT_VERSION */);
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        const unsigned char *data = loaded ? static_cast<const unsigned char *>(LockResource(loaded)) : nullptr;
        VS_FIXEDFILEINFO info;
        if (data && SizeofResource(module, found) >= offset + sizeof info) {
            std::memcpy(&info, data + offset, sizeof info);
            if (info.dwSignature == VS_FFI_SIGNATURE) {
                return std::to_string(HIWORD(info.dwFileVersionMS)) + '.' +
                       std::to_string(LOWORD(info.dwFileVersionMS)) + '.' +
                       std::to_string(HIWORD(info.dwFileVersionLS));
            }
        }
    }
#endif
    return versionInFileName(fileOf(entry));
}

}  // namespace

FitFunction loadPlanefit(std::string &why) { return load<2, FitFunction>(kNames, "getBestFitPlane", why); }

BatchFunction loadPlanefitBatch(std::string &why)
{
    return load<2, BatchFunction>(kBatchNames, "getBestFitPlanes", why);
}

NormalsFunction loadPlanefitNormals(std::string &why)
{
    return load<2, NormalsFunction>(kNormalsNames, "getPointNormals", why);
}

std::string loadedLibraryFile(FitFunction fit) { return fileOf(reinterpret_cast<const void *>(fit)); }

std::string loadedLibraryFile(BatchFunction fitMany) { return fileOf(reinterpret_cast<const void *>(fitMany)); }

std::string loadedLibraryFile(NormalsFunction normals) { return fileOf(reinterpret_cast<const void *>(normals)); }

std::string loadedLibraryVersion(FitFunction fit) { return versionOf(reinterpret_cast<const void *>(fit)); }

std::string loadedLibraryVersion(BatchFunction fitMany) { return versionOf(reinterpret_cast<const void *>(fitMany)); }

std::string loadedLibraryVersion(NormalsFunction normals) { return versionOf(reinterpret_cast<const void *>(normals)); }

std::string versionInFileName(const std::string &file)
{
    std::string name = file.substr(file.find_last_of("/\\") + 1);
    for (const char *suffix : {".dylib", ".dll"}) {
        const std::size_t n = std::string(suffix).size();
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) name.resize(name.size() - n);
    }
    // The longest tail of digits and dots that starts with a digit.
    std::size_t start = name.size();
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(name[start - 1])) || name[start - 1] == '.')) --start;
    while (start < name.size() && name[start] == '.') ++start;
    return name.substr(start);
}

}  // namespace fitplane

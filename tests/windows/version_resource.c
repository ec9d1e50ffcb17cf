/* The version resources of the DLLs named on the command line, read the way
 * installers and Explorer read them (GetFileVersionInfo and VerQueryValue
 * of version.dll): the fixed file and product versions and the FileVersion
 * and ProductVersion strings must be the project() version (EXPECTED_MAJOR,
 * EXPECTED_MINOR, EXPECTED_PATCH, EXPECTED_VERSION, given by CMake). */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int checkString(const char *file, void *info, const char *key)
{
    char path[128];
    char *value = NULL;
    UINT length = 0;
    snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", key);
    if (!VerQueryValueA(info, path, (void **)&value, &length) || length == 0) {
        fprintf(stderr, "%s: no %s string\n", file, key);
        return 1;
    }
    if (strcmp(value, EXPECTED_VERSION) != 0) {
        fprintf(stderr, "%s: %s is \"%s\", expected \"%s\"\n", file, key, value, EXPECTED_VERSION);
        return 1;
    }
    return 0;
}

static int checkFile(const char *file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size == 0) {
        fprintf(stderr, "%s: no version resource (error %lu)\n", file, (unsigned long)GetLastError());
        return 1;
    }
    void *info = malloc(size);
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    int failures = 0;
    if (!info || !GetFileVersionInfoA(file, 0, size, info) || !VerQueryValueA(info, "\\", (void **)&fixed, &length) ||
        length < sizeof *fixed) {
        fprintf(stderr, "%s: the version resource cannot be read\n", file);
        free(info);
        return 1;
    }
    const DWORD ms = MAKELONG(EXPECTED_MINOR, EXPECTED_MAJOR), ls = MAKELONG(0, EXPECTED_PATCH);
    if (fixed->dwSignature != VS_FFI_SIGNATURE || fixed->dwFileVersionMS != ms || fixed->dwFileVersionLS != ls ||
        fixed->dwProductVersionMS != ms || fixed->dwProductVersionLS != ls || fixed->dwFileType != VFT_DLL) {
        fprintf(stderr, "%s: fixed info %08lx, file %08lx.%08lx, product %08lx.%08lx, type %lu; expected %08lx.%08lx\n",
                file, (unsigned long)fixed->dwSignature, (unsigned long)fixed->dwFileVersionMS,
                (unsigned long)fixed->dwFileVersionLS, (unsigned long)fixed->dwProductVersionMS,
                (unsigned long)fixed->dwProductVersionLS, (unsigned long)fixed->dwFileType, (unsigned long)ms,
                (unsigned long)ls);
        ++failures;
    }
    failures += checkString(file, info, "FileVersion");
    failures += checkString(file, info, "ProductVersion");
    free(info);
    if (failures == 0) printf("%s: version %s\n", file, EXPECTED_VERSION);
    return failures;
}

int main(int argc, char **argv)
{
    int failures = 0;
    if (argc < 2) {
        fprintf(stderr, "usage: version_resource DLL...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) failures += checkFile(argv[i]);
    return failures == 0 ? 0 : 1;
}

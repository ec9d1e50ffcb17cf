#include "mapped_file.h"

#include <cstddef>

#if defined(__unix__) || defined(__APPLE__)
#  include <fcntl.h>
#  include <sys/mman.h>
#  include <sys/stat.h>
#  include <unistd.h>
#  define FITPLANE_HAVE_MMAP 1
#endif

namespace fitplane {

#ifdef FITPLANE_HAVE_MMAP

std::unique_ptr<MappedFile> MappedFile::open(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat st;
    void *p = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) <= SIZE_MAX) {
        p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);  // the mapping keeps the file
    if (p == MAP_FAILED) return nullptr;
    // The records are read once, front to back.
    (void)madvise(p, static_cast<std::size_t>(st.st_size), MADV_SEQUENTIAL);
    return std::unique_ptr<MappedFile>(
        new MappedFile(static_cast<const unsigned char *>(p), static_cast<std::uint64_t>(st.st_size)));
}

MappedFile::~MappedFile() { munmap(const_cast<unsigned char *>(data_), static_cast<std::size_t>(size_)); }

#else

std::unique_ptr<MappedFile> MappedFile::open(const std::string &) { return nullptr; }

MappedFile::~MappedFile() = default;

#endif

}  // namespace fitplane

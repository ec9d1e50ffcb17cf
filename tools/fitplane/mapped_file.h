// A whole regular file mapped read-only, so that its records can be handed to
// the library where they lie.
#ifndef FITPLANE_MAPPED_FILE_H
#define FITPLANE_MAPPED_FILE_H

#include <cstdint>
#include <memory>
#include <string>

namespace fitplane {

class MappedFile {
public:
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Null when the file cannot be mapped (a pipe, an empty file, a system
    // without mmap): the caller then reads it as a stream.
    static std::unique_ptr<MappedFile> open(const std::string &path);

    const unsigned char *data() const { return data_; }
    std::uint64_t size() const { return size_; }

private:
    MappedFile(const unsigned char *data, std::uint64_t size) : data_(data), size_(size) {}

    const unsigned char *data_;
    std::uint64_t size_;
};

}  // namespace fitplane

#endif  // FITPLANE_MAPPED_FILE_H

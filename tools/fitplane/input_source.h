// One input, a file or standard input, read as lines (text points and the PLY
// header) or as raw bytes (binary PLY data).  Every problem is reported as an
// InputError whose message already names the input, and the line where a
// line is to blame, in the usual  name:line: message  form.
#ifndef FITPLANE_INPUT_SOURCE_H
#define FITPLANE_INPUT_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fitplane {

struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class InputSource {
public:
    // "-" is standard input; any other path is opened as a file.
    explicit InputSource(const std::string &path);
    ~InputSource();
    InputSource(const InputSource &) = delete;
    InputSource &operator=(const InputSource &) = delete;

    // The name used in messages: the path as given, or <stdin>.
    const std::string &name() const { return name_; }
    // The path as given; empty for standard input.
    const std::string &path() const { return path_; }
    // The size of a regular file; -1 for a pipe, a terminal or a device,
    // whose length is known only once it has been read.
    std::int64_t regularFileSize() const { return regularSize_; }
    // Bytes consumed so far (lines with their line ends, bytes read or
    // skipped): the file offset of what comes next.
    std::uint64_t offset() const { return consumedBeforeBuffer_ + pos_; }

    // The next line without its '\n' (and without a '\r' before it); false
    // once the input is exhausted.  A last line without '\n' still counts.
    bool readLine(std::string &line);
    // Number of the line readLine returned last, counting from 1.
    std::uint64_t lineNumber() const { return line_; }
    // False when the line readLine returned last was cut off by the end of
    // the input, without its '\n'.
    bool lineWasEnded() const { return lineEnded_; }
    // The next readLine returns this line again, under the same number.
    void unreadLine(std::string line);

    // Up to n of the next bytes, left to be read: before anything else is
    // read, the first bytes of the input, by which its format is known.
    std::string_view peek(std::size_t n);

    // Exactly n bytes into out; false (nothing usable in out) if the input
    // ends first.
    bool readBytes(unsigned char *out, std::size_t n);
    // Passes over n bytes; false if the input ends first.
    bool skipBytes(std::uint64_t n);

    [[noreturn]] void failAtLine(const std::string &message) const;
    [[noreturn]] void fail(const std::string &message) const;

private:
    bool fill();

    std::FILE *file_ = nullptr;
    bool ownsFile_ = false;
    std::string name_;
    std::string path_;
    std::int64_t regularSize_ = -1;
    std::uint64_t consumedBeforeBuffer_ = 0;
    bool lineEnded_ = true;
    std::vector<unsigned char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::uint64_t line_ = 0;
    bool hasPending_ = false;
    std::string pending_;
};

}  // namespace fitplane

#endif  // FITPLANE_INPUT_SOURCE_H

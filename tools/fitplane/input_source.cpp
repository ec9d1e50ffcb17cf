#include "input_source.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>

#ifdef _WIN32
#  include <fcntl.h>
#  include <io.h>
#endif

namespace fitplane {

namespace {

// A file without newlines (a binary file given as text, say) must not be
// slurped into one string until memory runs out.
constexpr std::size_t kMaxLineLength = std::size_t(1) << 20;

}  // namespace

InputSource::InputSource(const std::string &path) : buffer_(std::size_t(1) << 16)
{
    if (path == "-") {
        name_ = "<stdin>";
        file_ = stdin;
#ifdef _WIN32
        // Binary PLY data must not go through CRLF translation.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return;
    }
    name_ = path;
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw InputError("fitplane: cannot open " + path + ": " + std::strerror(errno));
    ownsFile_ = true;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) regularSize_ = static_cast<std::int64_t>(st.st_size);
}

InputSource::~InputSource()
{
    if (ownsFile_) std::fclose(file_);
}

bool InputSource::fill()
{
    if (eof_) return false;
    consumedBeforeBuffer_ += end_;
    pos_ = 0;
    errno = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (end_ > 0) return true;
    if (std::ferror(file_)) {
        // A directory opens fine on POSIX; its first read is where it fails.
        const int error = errno;
        throw InputError("fitplane: cannot read " + name_ + ": " + (error ? std::strerror(error) : "read error"));
    }
    eof_ = true;
    return false;
}

bool InputSource::readLine(std::string &line)
{
    if (hasPending_) {
        hasPending_ = false;
        line = std::move(pending_);
        return true;
    }
    line.clear();
    bool any = false;
    for (;;) {
        if (pos_ == end_ && !fill()) break;
        any = true;
        const unsigned char *start = buffer_.data() + pos_;
        const void *nl = std::memchr(start, '\n', end_ - pos_);
        const std::size_t take =
            nl ? static_cast<std::size_t>(static_cast<const unsigned char *>(nl) - start) : end_ - pos_;
        if (line.size() + take > kMaxLineLength) {
            ++line_;
            failAtLine("line is longer than " + std::to_string(kMaxLineLength) + " bytes");
        }
        line.append(reinterpret_cast<const char *>(start), take);
        pos_ += take;
        if (nl) {
            ++pos_;
            break;
        }
    }
    if (!any) return false;
    lineEnded_ = pos_ > 0 && buffer_[pos_ - 1] == '\n';
    ++line_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void InputSource::unreadLine(std::string line)
{
    pending_ = std::move(line);
    hasPending_ = true;
}

std::string_view InputSource::peek(std::size_t n)
{
    if (pos_ == end_) fill();
    const std::size_t have = end_ - pos_;
    return std::string_view(reinterpret_cast<const char *>(buffer_.data() + pos_), n < have ? n : have);
}

bool InputSource::readBytes(unsigned char *out, std::size_t n)
{
    while (n > 0) {
        if (pos_ == end_ && !fill()) return false;
        const std::size_t take = n < end_ - pos_ ? n : end_ - pos_;
        std::memcpy(out, buffer_.data() + pos_, take);
        pos_ += take;
        out += take;
        n -= take;
    }
    return true;
}

bool InputSource::skipBytes(std::uint64_t n)
{
    while (n > 0) {
        if (pos_ == end_ && !fill()) return false;
        const std::size_t take = n < end_ - pos_ ? static_cast<std::size_t>(n) : end_ - pos_;
        pos_ += take;
        n -= take;
    }
    return true;
}

void InputSource::failAtLine(const std::string &message) const
{
    throw InputError(name_ + ":" + std::to_string(line_) + ": " + message);
}

void InputSource::fail(const std::string &message) const { throw InputError(name_ + ": " + message); }

}  // namespace fitplane

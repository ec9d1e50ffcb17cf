#include "segments.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace fitplane {

namespace {

// A label column of one width and sign, read without a branch on either.
template <unsigned Size, bool Signed> struct TypedLabels {
    const unsigned char *base;
    std::uint32_t stride;

    std::int64_t operator[](std::size_t i) const
    {
        const unsigned char *b = base + i * stride;
        std::uint64_t u = 0;
        for (unsigned k = 0; k < Size; ++k) u |= static_cast<std::uint64_t>(b[k]) << (8 * k);
        if (Signed && Size < 8 && (u >> (8 * Size - 1)) != 0) u |= ~std::uint64_t(0) << (8 * Size % 64);
        return static_cast<std::int64_t>(u);
    }
};

template <class Labels> LabelOrder orderTyped(const Labels &labels, std::size_t n)
{
    LabelOrder o;
    std::int64_t lowest = n > 0 ? labels[0] : 0, highest = lowest;
    bool ascending = true;
    for (std::size_t i = 1; i < n; ++i) {
        const std::int64_t label = labels[i];
        if (label < highest) ascending = false;
        if (label < lowest) lowest = label;
        if (label > highest) highest = label;
    }
    if (ascending) return o;
    o.order.resize(n);
    // A counting sort on the label, or on its leading bits when the labels
    // span more than a quarter of the points (or 2^16) values: a pass for
    // the counts, one that puts each point at the next free position of its
    // bucket, in point order.  The span as an unsigned difference: it may
    // exceed INT64_MAX.
    const std::uint64_t span = static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
    const std::uint64_t buckets = std::max<std::uint64_t>(n / 4, std::uint64_t(1) << 16);
    int shift = 0;
    while ((span >> shift) >= buckets) ++shift;
    std::vector<std::uint32_t> next(static_cast<std::size_t>(span >> shift) + 1, 0);
    const auto bucket = [&](std::size_t i) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(labels[i]) - static_cast<std::uint64_t>(lowest)) >>
                                        shift);
    };
    for (std::size_t i = 0; i < n; ++i) ++next[bucket(i)];
    std::uint32_t position = 0;
    for (std::uint32_t &c : next) position += std::exchange(c, position);
    for (std::size_t i = 0; i < n; ++i) o.order[next[bucket(i)]++] = static_cast<std::uint32_t>(i);
    if (shift == 0) return o;
    // Within a bucket of several labels, a sort in place with the index
    // breaking ties: the order a stable sort gives, without its buffer, and
    // each label read a few times rather than log2(n) times.
    std::uint32_t start = 0;
    for (const std::uint32_t end : next) {
        if (end - start > 1) {
            std::sort(o.order.begin() + start, o.order.begin() + end, [&labels](std::uint32_t a, std::uint32_t b) {
                const std::int64_t la = labels[a], lb = labels[b];
                return la < lb || (la == lb && a < b);
            });
        }
        start = end;
    }
    return o;
}

}  // namespace

LabelOrder orderByLabel(const LabelColumn &labels, std::size_t n)
{
    const unsigned char *b = labels.base;
    const std::uint32_t s = labels.stride;
    switch (labels.size * 2 + (labels.isSigned ? 1 : 0)) {
    case 2:
        return orderTyped(TypedLabels<1, false>{b, s}, n);
    case 3:
        return orderTyped(TypedLabels<1, true>{b, s}, n);
    case 4:
        return orderTyped(TypedLabels<2, false>{b, s}, n);
    case 5:
        return orderTyped(TypedLabels<2, true>{b, s}, n);
    case 8:
        return orderTyped(TypedLabels<4, false>{b, s}, n);
    case 9:
        return orderTyped(TypedLabels<4, true>{b, s}, n);
    default:
        return orderTyped(TypedLabels<8, true>{b, s}, n);
    }
}

}  // namespace fitplane

#include "segments.h"

#include <algorithm>
#include <numeric>

namespace fitplane {

LabelOrder orderByLabel(const std::int64_t *labels, std::size_t n)
{
    LabelOrder o;
    if (std::is_sorted(labels, labels + n)) return o;
    o.order.resize(n);
    std::iota(o.order.begin(), o.order.end(), std::uint32_t(0));
    std::stable_sort(o.order.begin(), o.order.end(),
                     [labels](std::uint32_t a, std::uint32_t b) { return labels[a] < labels[b]; });
    return o;
}

}  // namespace fitplane

#include "segments.h"

#include <algorithm>
#include <numeric>

namespace fitplane {

Segments groupByLabel(const std::int64_t *labels, std::size_t n)
{
    Segments s;
    s.order.resize(n);
    std::iota(s.order.begin(), s.order.end(), std::uint32_t(0));
    if (!std::is_sorted(labels, labels + n)) {
        std::stable_sort(s.order.begin(), s.order.end(),
                         [labels](std::uint32_t a, std::uint32_t b) { return labels[a] < labels[b]; });
    }
    for (std::size_t k = 0; k < n;) {
        const std::int64_t label = labels[s.order[k]];
        std::size_t end = k + 1;
        while (end < n && labels[s.order[end]] == label) ++end;
        s.segments.push_back({label, k, end - k});
        k = end;
    }
    return s;
}

}  // namespace fitplane

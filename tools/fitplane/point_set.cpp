#include "point_set.h"

namespace fitplane {

void PointSet::usePacked(bool withWeights)
{
    count = xyz.size() / 3;
    points = reinterpret_cast<const unsigned char *>(xyz.data());
    vstride = 3 * sizeof(double);
    weights = withWeights ? reinterpret_cast<const unsigned char *>(w.data()) : nullptr;
    wstride = sizeof(double);
    if (labelBytes.size() > 0) {
        labels.base = labelBytes.data();
        labels.stride = labels.size;
    }
}

}  // namespace fitplane

// The choice of batch path for the running processor.

#include "batch_sets.h"

namespace planefit {

void fitSets(const BatchInput &batch) { fitSetsOneByOne(batch, 0, batch.setCount); }

}  // namespace planefit

#include "bench/results.h"

namespace vekt::bench {

Results& results()
{
    static Results gathered;
    return gathered;
}

}  // namespace vekt::bench

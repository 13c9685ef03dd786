// The per-effect benchmarks: frame times against the three references, and host-side costs.
#pragma once

namespace vekt::bench {

void registerEffectBenchmarks();
void registerHostCostBenchmarks();

}  // namespace vekt::bench

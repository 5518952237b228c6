// SPDX-License-Identifier: Apache-2.0
// Reading a 1 MiB resource module: ordinary, and with directories crafted to make a reader that
// follows them do quadratic work. All three must take about the same, well under 50 ms.
#include "platform/PeResources.h"

#include <benchmark/benchmark.h>

#include "CraftedPe.h"

namespace {

using zat::testing::CraftedDirectory;

void parse(benchmark::State& state, CraftedDirectory kind) {
  const auto bytes = zat::testing::craftedResourceModule(kind);
  for (auto _ : state) {
    zat::platform::PeOpenError err{};
    auto m = zat::platform::TPeModule::fromBytes(bytes, &err);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(err);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK_CAPTURE(parse, ordinary_1MiB, CraftedDirectory::Ordinary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse, self_loop_1MiB, CraftedDirectory::SelfLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse, overlapping_tables_1MiB, CraftedDirectory::Overlapping)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

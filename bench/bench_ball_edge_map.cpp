// The ball kind's background edge map on a 1280 x 720 frame of noise, by the
// plain and the vector path, for either edge type.
//
// Names: ball_edge_map/<path>/<edge type>.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "sprite/BallEdgeMap.h"

namespace {

void EdgeMap(benchmark::State& state, bool vector) {
    const int edgeType = static_cast<int>(state.range(0));
    const int width = 1280, height = 720;
    std::vector<u8> frame(size_t(width) * height * 4);
    std::mt19937 random(3);
    for (u8& b : frame) b = static_cast<u8>(random() & 255);
    std::vector<u8> map(frame.size());
    for (auto _ : state) {
        map = frame;
        BallEdgeMap::Build(map.data(), width, height, width * 4, edgeType, vector);
        benchmark::DoNotOptimize(map.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void Plain(benchmark::State& state) { EdgeMap(state, false); }
void Vector(benchmark::State& state) { EdgeMap(state, true); }

}  // namespace

BENCHMARK(Plain)->Name("ball_edge_map/plain")->Arg(0)->Arg(1);
BENCHMARK(Vector)->Name("ball_edge_map/vector")->Arg(0)->Arg(1);

BENCHMARK_MAIN();

// kx_are_structure deleting one region of an area of n records of mixed
// kinds (actors with embedded creatures, regions, containers with items,
// doors, every plain kind, projectile traps with effects), the whole area
// laid out anew. The work runs on 2n records, the yardstick on n: a
// rebuild that copies each record once keeps the ratio near 2.
#include <cstdio>
#include <string>

#include "paired.hpp"
#include "core/util.hpp"
#include "support/are_builder.hpp"
#include "support/library_env.hpp"

namespace {

std::string area_of(int n) {
  Fixture::Are_layout s;
  const int each = n / 12;
  for (int i = 0; i < each; ++i) {
    const std::string k = std::to_string(i);
    const uint32_t v = uint32_t(i);
    s.actors.push_back({"Actor" + k, {}, i % 2 ? "" : "CRE V1.0 " + std::string(200, 'c')});
    s.regions.push_back({"Region" + k, {v, v + 1, v + 2}, ""});
    s.containers.push_back({"Chest" + k, {v, v + 1}, {"POTN" + k, "GOLD"}});
    s.doors.push_back({"Door" + k, {{v}, {v + 1}, {}, {v + 2}}});
    s.spawns.push_back("Spawn" + k);
    s.entrances.push_back("Entrance" + k);
    s.ambients.push_back("Ambient" + k);
    s.variables.push_back("Var" + k);
    s.tiled.push_back("Tile" + k);
    s.animations.push_back("Anim" + k);
    s.notes.push_back(i);
    s.projectiles.push_back({"Pro" + k, {}, i % 2 ? "" : std::string(0x108, 'e')});
  }
  s.explored = std::string(4096, '\x5a');
  s.songs = "Songs";
  s.interrupts = "Rest";
  return Fixture::build_are_layout(s);
}

void BM_kx_are_delete(benchmark::State& state) {
  const int n = int(state.range(0));
  Fixture::Library_env e(Fixture::game_with({{"AR0083.ARE", "AREA"}}));
  Util::state.log_channel.reset(std::fopen("/dev/null", "w"));
  Util::state.quiet = true;
  const std::string small = area_of(n), large = area_of(2 * n);
  const std::string call =
      "LPF kx_are_structure INT_VAR kx_delete_mode = 0 STR_VAR kx_structure_type = ~region~ END";
  bench::paired(
      state, [&] { e.patch("large.are", large, call); }, [&] { e.patch("small.are", small, call); });
  state.counters["records"] = n;
}
BENCHMARK(BM_kx_are_delete)->Arg(2000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

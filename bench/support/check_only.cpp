// Linked into benchmark programs that a check-only build compiles at -Og.
#include <benchmark/benchmark.h>

namespace {

[[maybe_unused]] bool const check_only_noted = [] {
    benchmark::AddCustomContext(
      "zan_build", "compiled at -Og only to check that it builds: its figures mean nothing");
    return true;
}();

} // namespace

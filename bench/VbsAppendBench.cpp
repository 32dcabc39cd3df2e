// A script that builds a text piece by piece (a report, an NC program's
// header) as users write it: s = s & "<16 characters>" in a loop.
#include <benchmark/benchmark.h>

#include <memory>

#include "wizard/script/vbs/VbsInterpreter.h"

namespace {

void VbsAppendSixteenCharacters(benchmark::State& state)
{
    for (auto _ : state) {
        auto interpreter = std::make_shared<kx::KxScript::vbs::Interpreter>();
        const bool ran = interpreter->AddCode(
            "For i = 1 To 100000\n    s = s & \"0123456789abcdef\"\nNext\nIf Len(s) <> 1600000 Then Err.Raise 5\n",
            "append.vbs");
        if (!ran)
            state.SkipWithError("the script failed");
        interpreter->Shutdown();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(VbsAppendSixteenCharacters)->Unit(benchmark::kMillisecond);

} // namespace

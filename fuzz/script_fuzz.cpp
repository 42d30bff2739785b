// Fuzzes the headless tool's script reader: what it accepts is within what the tool can act on.
#include <string>

#include "fuzz_input.h"
#include "script.h"

// Hands the raw bytes to script_parse as one string and traps unless a refusal starts with "line "
// or an accepted script keeps its limits, with every action still undone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Script s;
    std::string error;
    if (!script_parse(text, &s, &error)) {
        fuzz_check(error.rfind("line ", 0) == 0);
        return 0;
    }
    fuzz_check(s.max_fps >= 1 && s.max_fps <= 1000);
    fuzz_check(s.limit_ms >= 0 && s.every_ms >= 0);
    for (const ScriptAction& a : s.actions) {
        fuzz_check(a.at_ms >= 0 && !a.done);
        switch (a.kind) {
        case ActionKind::KeyDown:
        case ActionKind::KeyUp:
            fuzz_check(a.a >= 0 && a.a <= 255);
            break;
        case ActionKind::Click:
            fuzz_check(a.a >= 0 && a.a <= 0xFFFF && a.b >= 0 && a.b <= 0xFFFF);
            break;
        // Other kinds have no operand check here; only their time and done flag are checked.
        default:
            break;
        }
    }
    return 0;
}

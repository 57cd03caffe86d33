#pragma once
#include "app/script/LinePasses.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct lua_Debug;
class CProcessData;

// Which breakpoint a line event of the debugger stops at. A breakpoint on a
// line with code stops at the first event of that line in a pass. A breakpoint
// on a line without code of its own (a blank line, a comment, `else`, `end`,
// `while true do`, `repeat`) stops where the program runs on from that line:
// at the event that follows the moment the running function went past that
// place in its text, never when the code after it is reached from elsewhere.
// Where that place is in the compiled code is learnt by compiling the script's
// text once more with a small statement put on that line and comparing the two.
// Render thread only.
class CBreakpointHits {
public:
    struct Hit {
        int breakpoint = -1;  // the breakpoint line (0-based) that stops here, or -1
        int line = -1;        // the line (0-based) to show
    };

    // The text the script's functions are compiled from, under the chunk name
    // Lua keeps for it; forgets what was learnt of the text before.
    void SetSource(const char* text, size_t size, const std::string& chunkName);
    void Clear();

    // Inside the line hook, after FirstInPass of passes saw this event.
    Hit At(lua_Debug* ar, const CLinePasses& passes, bool firstInPass, const CProcessData& script);

    // Inside the line hook: true when line (1-based) holds no code of the
    // running function and lies in no function defined in it, and the
    // instruction about to run is the first of the function's code after it.
    // (The rule for a line whose place in the code could not be learnt.)
    static bool LeadsHere(lua_Debug* ar, int line);

private:
    // A line without code of a function, with its place in the code.
    struct Probe {
        int line = -1;               // 0-based
        int at = -1;                 // the instruction the program runs on to from the line
        std::vector<int> jumpsPast;  // jumps that go through the line on their way
    };
    // What the breakpoints are in one function.
    struct Function {
        const void* code = nullptr;  // the function's code while it lives
        std::vector<int> lines;      // every breakpoint in its lines, sorted
        std::vector<Probe> probes;   // those without code whose place is known
        std::vector<int> unplaced;   // those without code whose place is not
    };
    // The place of one line in the code, learnt from the text.
    struct Place {
        bool known = false;
        int linedefined = 0, lastlinedefined = 0;
        uint64_t shape = 0;      // the function's code, without the probe
        std::vector<int> loose;  // instructions whose line the probe changed
        int at = -1;
        std::vector<int> jumpsPast;
    };

    const Function& FunctionOf(const void* proto, const CProcessData& script);
    const Place& PlaceOf(int line);

    std::string m_text;
    std::string m_chunkName;
    uint64_t m_version = ~uint64_t(0);  // of the breakpoints the functions were read with
    std::unordered_map<const void*, Function> m_functions;
    std::unordered_map<int, Place> m_places;
    const void* m_lastProto = nullptr;
    const Function* m_last = nullptr;
};

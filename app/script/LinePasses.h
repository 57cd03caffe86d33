#pragma once
#include <cstddef>
#include <unordered_map>
#include <vector>

struct lua_State;
struct lua_Debug;

// Tells which line events of the debugger are new arrivals at a line. A
// function's code between two of its jumps back (one pass of a loop, or the run
// from its start) reaches each line once: a statement over several lines comes
// back to its first line for the call after its arguments below, and Lua
// reports that line again, but that return is not a new arrival. A jump back
// (a loop going round, even on one line) or a new call starts a new pass.
// Render thread only.
class CLinePasses {
public:
    // Inside the line hook: true when this is the first event at its line in
    // the current pass of the running function.
    bool FirstInPass(lua_State* L, lua_Debug* ar);
    // Forgets the passes of L (its line hook was off for a while and missed
    // events), or of every state.
    void Forget(lua_State* L = nullptr);
    // The calls on record now.
    size_t Calls() const { return m_calls.size(); }

private:
    struct Pass {
        lua_State* L = nullptr;
        const void* proto = nullptr;
        std::vector<int> lines;  // reached in this pass, in order
        int maxLine = -1;
    };
    // One pass per running call, by its call record.
    std::unordered_map<const void*, Pass> m_calls;
    static constexpr size_t kMaxCalls = 4096;  // calls long gone are dropped past this
};

#pragma once
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct lua_State;
struct lua_Debug;

// Tells which line events of the debugger are new arrivals at a line. A
// function's code between two of its jumps back (one pass of a loop, or the run
// from its start) reaches each line once: a statement over several lines comes
// back to its first line for the call after its arguments below, and Lua
// reports that line again, but that return is not a new arrival. A jump back
// (a loop going round, even on one line) or a new call starts a new pass.
// Also tells where a line without code of its own leads.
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

    // The line (1-based) of the instruction before the one about to run at the
    // last event FirstInPass saw (the line before the function for its first);
    // the lines between it and the event's line may lead to the event's line.
    int LineBefore() const { return m_lineBefore; }
    // Inside the line hook: true when line (1-based) holds no code of the
    // running function and lies in no function defined in it, and the
    // instruction about to run is the first of the function's code after it.
    static bool LeadsHere(lua_Debug* ar, int line);

private:
    struct Pass {
        lua_State* L = nullptr;
        const void* proto = nullptr;
        std::vector<int> lines;  // reached in this pass, in order
        int maxLine = -1;
    };
    Pass& CallOf(lua_State* L, const void* ci);
    // Drops the calls that have ended: kept are those on the call chain of a
    // thread that still exists.
    void DropEnded(lua_State* L);

    // One pass per running call, by its call record.
    std::unordered_map<const void*, Pass> m_calls;
    // The threads with calls on record, each also a weak key of a registry
    // table, which tells at DropEnded which of them still exist.
    std::unordered_set<const lua_State*> m_threads;
    static constexpr size_t kMinDrop = 4096;
    size_t m_dropAt = kMinDrop;  // twice the running calls at the last drop
    const void* m_lastCall = nullptr;  // the call of the last event and its pass
    Pass* m_last = nullptr;
    int m_lineBefore = 0;
};

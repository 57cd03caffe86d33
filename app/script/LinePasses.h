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
// Also tells where the running function came from at each event, for the
// lines without code of their own that it may have passed.
// Render thread only.
class CLinePasses {
public:
    // Inside the line hook: true when this is the first event at its line in
    // the current pass of the running function.
    bool FirstInPass(lua_State* L, lua_Debug* ar);
    // Forgets the passes of L (its line hook was off for a while and missed
    // events), or of every state.
    void Forget(lua_State* L = nullptr);
    // A state just made: its main thread is not on record yet.
    static void NewState(lua_State* L);
    // The calls on record now.
    size_t Calls() const { return m_calls.size(); }

    // The instructions (indices in the running function's code, -1 when not
    // known) of the last event FirstInPass saw: the one about to run, the one
    // run just before it in this call, and the one the call's event before
    // this one was at.
    struct Arrival {
        int at = -1;
        int from = -1;
        int lastEvent = -1;
    };
    const Arrival& LastArrival() const { return m_arrival; }

    // The line (1-based) of the instruction before the one about to run at the
    // last event FirstInPass saw (the line before the function for its first);
    // the lines between it and the event's line may lead to the event's line.
    int LineBefore() const { return m_lineBefore; }

private:
    struct Pass {
        lua_State* L = nullptr;
        const void* proto = nullptr;
        std::vector<int> lines;  // reached in this pass, in order
        int maxLine = -1;
        int eventPc = -1;  // the instruction of this call's last event
    };
    Pass& CallOf(lua_State* L, const void* ci);
    // Drops the calls that have ended: kept are those on the call chain of a
    // thread that still exists.
    void DropEnded(lua_State* L);

    // One pass per running call, by its call record.
    std::unordered_map<const void*, Pass> m_calls;
    static constexpr size_t kMinDrop = 4096;
    size_t m_dropAt = kMinDrop;  // twice the running calls at the last drop
    const void* m_lastCall = nullptr;  // the call of the last event and its pass
    Pass* m_last = nullptr;
    int m_lineBefore = 0;
    Arrival m_arrival;
};

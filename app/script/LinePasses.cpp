#include "app/script/LinePasses.h"

#include <lua.hpp>
extern "C" {
#include <ldebug.h>
#include <lobject.h>
#include <lstate.h>
}

#include <algorithm>
#include <iterator>

namespace {

const char kThreadsKey = 0;  // its address keys the registry's table of threads

// A thread is on record once its extra space holds its own address. A new
// coroutine starts with a copy of its main thread's, so one made where an
// ended one was is not taken for it.
lua_State*& Mark(lua_State* L)
{
    return *static_cast<lua_State**>(lua_getextraspace(L));
}

// Puts L into the registry's table of threads (weak keys). May raise a memory
// error, before anything of the caller changed.
void RegisterThread(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kThreadsKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_createtable(L, 0, 1);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kThreadsKey);
    }
    lua_pushthread(L);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    Mark(L) = L;
}

} // namespace

CLinePasses::Pass& CLinePasses::CallOf(lua_State* L, const void* ci)
{
    // also a thread that came to the calls of an ended one
    if (Mark(L) != L)
        RegisterThread(L);
    if (ci == m_lastCall)
        return *m_last;
    auto it = m_calls.find(ci);
    if (it == m_calls.end()) {
        if (m_calls.size() >= m_dropAt)
            DropEnded(L);
        it = m_calls.emplace(ci, Pass{}).first;
    }
    m_lastCall = ci;
    m_last = &it->second;
    return it->second;
}

void CLinePasses::NewState(lua_State* L)
{
    Mark(L) = nullptr;
}

void CLinePasses::DropEnded(lua_State* L)
{
    if (!lua_checkstack(L, 3))
        return;
    // the calls on the chain of every thread that exists, by their thread
    std::unordered_map<const void*, const lua_State*> running;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kThreadsKey) == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pop(L, 1);  // the key stays for the next step
            lua_State* thread = lua_tothread(L, -1);
            if (!thread)
                continue;
            for (const CallInfo* ci = thread->ci; ci && ci != &thread->base_ci; ci = ci->previous)
                running.emplace(ci, thread);
        }
    }
    lua_pop(L, 1);
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        const auto call = running.find(it->first);
        it = call == running.end() || call->second != it->second.L ? m_calls.erase(it) : std::next(it);
    }
    m_dropAt = std::max(kMinDrop, 2 * m_calls.size());
    m_lastCall = nullptr;
}

bool CLinePasses::FirstInPass(lua_State* L, lua_Debug* ar)
{
    CallInfo* ci = ar ? ar->i_ci : nullptr;
    m_lineBefore = ar ? ar->currentline : 0;
    m_arrival = Arrival();
    if (!L || !ci || !isLua(ci))
        return true;
    const Proto* p = clLvalue(ci->func)->p;
    const int line = ar->currentline;
    // Both point one past an instruction: the one about to run, the last one run.
    const Instruction* pc = ci->u.l.savedpc;
    m_lineBefore = pc > p->code + 1 ? getfuncline(p, int(pc - p->code) - 2) : p->linedefined;
    const Instruction* old = L->oldpc;
    const bool started = pc == p->code + 1;
    const bool ranHere = old > p->code && old <= p->code + p->sizecode;
    const bool back = ranHere && pc <= old;

    Pass& pass = CallOf(L, ci);
    const bool sameCall = !started && pass.L == L && pass.proto == p;
    m_arrival.at = int(pc - p->code) - 1;
    m_arrival.from = ranHere && !started ? int(old - p->code) - 1 : -1;
    m_arrival.lastEvent = sameCall ? pass.eventPc : -1;
    pass.eventPc = m_arrival.at;
    if (started || back || !ranHere || pass.L != L || pass.proto != p) {
        pass.L = L;
        pass.proto = p;
        pass.lines.assign(1, line);
        pass.maxLine = line;
        return true;
    }
    if (line > pass.maxLine) {
        pass.lines.push_back(line);
        pass.maxLine = line;
        return true;
    }
    // a return goes to a line of the statement just run: look from the end
    if (std::find(pass.lines.rbegin(), pass.lines.rend(), line) != pass.lines.rend())
        return false;
    pass.lines.push_back(line);
    return true;
}

void CLinePasses::Forget(lua_State* L)
{
    m_lastCall = nullptr;
    if (!L) {
        m_calls.clear();
        m_dropAt = kMinDrop;
        return;
    }
    for (auto it = m_calls.begin(); it != m_calls.end();)
        it = it->second.L == L ? m_calls.erase(it) : std::next(it);
}

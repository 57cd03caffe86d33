#include "app/script/LinePasses.h"

#include <lua.hpp>
extern "C" {
#include <lobject.h>
#include <lstate.h>
}

#include <algorithm>
#include <iterator>

bool CLinePasses::FirstInPass(lua_State* L, lua_Debug* ar)
{
    CallInfo* ci = ar ? ar->i_ci : nullptr;
    if (!L || !ci || !isLua(ci))
        return true;
    const Proto* p = clLvalue(ci->func)->p;
    const int line = ar->currentline;
    // Both point one past an instruction: the one about to run, the last one run.
    const Instruction* pc = ci->u.l.savedpc;
    const Instruction* old = L->oldpc;
    const bool started = pc == p->code + 1;
    const bool ranHere = old > p->code && old <= p->code + p->sizecode;
    const bool back = ranHere && pc <= old;

    if (m_calls.size() >= kMaxCalls && !m_calls.count(ci))
        m_calls.clear();
    Pass& pass = m_calls[ci];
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
    if (!L) {
        m_calls.clear();
        return;
    }
    for (auto it = m_calls.begin(); it != m_calls.end();)
        it = it->second.L == L ? m_calls.erase(it) : std::next(it);
}

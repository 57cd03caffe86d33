#include "app/script/BreakpointHits.h"

#include "app/script/ProcessData.h"

#include <lua.hpp>
extern "C" {
#include <ldebug.h>
#include <lobject.h>
#include <lopcodes.h>
#include <lstate.h>
}

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The constant of the statement put on a line to find its place in the code.
const char kProbeText[] = "\1qm-line-probe\1";
const char kProbeStatement[] = " do local _ = \"\\1qm-line-probe\\1\" end ";

const Proto* Running(lua_Debug* ar)
{
    CallInfo* ci = ar ? ar->i_ci : nullptr;
    if (!ci || !isLua(ci))
        return nullptr;
    const Proto* p = clLvalue(ci->func)->p;
    return p->lineinfo ? p : nullptr;
}

int LineOf(const Proto* p, int pc)
{
    return pc >= 0 && pc < p->sizecode ? getfuncline(p, pc) : -1;
}

// Where the instruction at pc jumps to when it takes its jump, or -1.
int JumpTarget(const Proto* p, int pc)
{
    if (pc < 0 || pc >= p->sizecode)
        return -1;
    const Instruction i = p->code[pc];
    switch (GET_OPCODE(i)) {
    case OP_JMP:
    case OP_FORLOOP:
    case OP_FORPREP:
    case OP_TFORLOOP: return pc + 1 + GETARG_sBx(i);
    default: return -1;
    }
}

// One way on from an instruction: where it goes, and the instruction whose jump
// takes it there (-1 when it runs on or skips).
struct Edge {
    int to = -1;
    int jump = -1;
};

// The ways on from the instruction at pc. A test and the jump after it run as
// one step, and so do the generic for's call and its loop.
int EdgesOf(const Proto* p, int pc, Edge (&edges)[2])
{
    const Instruction i = p->code[pc];
    const OpCode op = GET_OPCODE(i);
    if (testTMode(op) || op == OP_TFORCALL) {
        edges[0] = {pc + 2, -1};
        edges[1] = {JumpTarget(p, pc + 1), pc + 1};
        return 2;
    }
    switch (op) {
    case OP_JMP:
    case OP_FORPREP: edges[0] = {JumpTarget(p, pc), pc}; return 1;
    case OP_FORLOOP:
    case OP_TFORLOOP:
        edges[0] = {JumpTarget(p, pc), pc};
        edges[1] = {pc + 1, -1};
        return 2;
    case OP_RETURN:
    case OP_TAILCALL: return 0;
    case OP_LOADBOOL: edges[0] = {pc + (GETARG_C(i) ? 2 : 1), -1}; return 1;
    case OP_SETLIST: edges[0] = {pc + (GETARG_C(i) ? 1 : 2), -1}; return 1;
    default: edges[0] = {pc + 1, -1}; return 1;
    }
}

// Whether a way on goes through the probe at `at`: a jump that went through
// it in the code with the probe, or a run onto it.
bool Passes(const Edge& edge, int at, const std::vector<int>& jumpsPast)
{
    return edge.jump >= 0 ? std::binary_search(jumpsPast.begin(), jumpsPast.end(), edge.jump) : edge.to == at;
}

uint64_t Mix(uint64_t hash, uint64_t value)
{
    return (hash ^ value) * 1099511628211ull;
}

// The opcodes and lines of the code, the instruction at skip left out, and the
// lines of the instructions in loose (as they are without it) too.
uint64_t ShapeOf(const Proto* p, const std::vector<int>& loose, int skip = -1)
{
    uint64_t hash = 14695981039346656037ull;
    for (int pc = 0, at = 0; pc < p->sizecode; ++pc) {
        if (pc == skip)
            continue;
        const bool lineCounts = !std::binary_search(loose.begin(), loose.end(), at++);
        hash = Mix(hash, (uint64_t(GET_OPCODE(p->code[pc])) << 32) | (lineCounts ? uint32_t(getfuncline(p, pc)) : 0u));
    }
    return Mix(hash, uint64_t(p->sizecode - (skip >= 0 ? 1 : 0)));
}

bool IsProbe(const Proto* p, int pc)
{
    const Instruction i = p->code[pc];
    if (GET_OPCODE(i) != OP_LOADK)
        return false;
    const TValue* k = p->k + GETARG_Bx(i);
    return ttisstring(k) && vslen(k) == sizeof(kProbeText) - 1 &&
           std::memcmp(svalue(k), kProbeText, sizeof(kProbeText) - 1) == 0;
}

// The function of the tree that holds the probe, and the probe's index in it.
bool FindProbe(const Proto* p, const Proto*& found, int& at, int& count)
{
    for (int pc = 0; pc < p->sizecode; ++pc)
        if (IsProbe(p, pc)) {
            found = p;
            at = pc;
            ++count;
        }
    for (int i = 0; i < p->sizep; ++i)
        FindProbe(p->p[i], found, at, count);
    return count == 1;
}

// Letters, digits and '_' as Lua's lexer takes them: ASCII only, in any locale.
bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// Where on the line (its bytes from begin to end) the probe goes: after the
// words it starts with (`else`, `end`, `while true do`), before anything else.
size_t ProbeColumn(const char* begin, const char* end)
{
    const char* c = begin;
    size_t column = 0;
    for (;;) {
        while (c < end && (*c == ' ' || *c == '\t'))
            ++c;
        if (c == end || !IsNameStart(*c))
            return column;
        while (c < end && IsNameChar(*c))
            ++c;
        column = size_t(c - begin);
    }
}

// The start and end of line (1-based) in text, line breaks counted as Lua
// counts them ("\n", "\r", "\r\n", "\n\r"); false past the last line.
bool FindLine(const std::string& text, int line, size_t& begin, size_t& end)
{
    size_t at = 0;
    for (int n = 1; n < line; ++n) {
        while (at < text.size() && text[at] != '\n' && text[at] != '\r')
            ++at;
        if (at == text.size())
            return false;
        const char first = text[at++];
        if (at < text.size() && (text[at] == '\n' || text[at] == '\r') && text[at] != first)
            ++at;
    }
    begin = at;
    while (at < text.size() && text[at] != '\n' && text[at] != '\r')
        ++at;
    end = at;
    return true;
}

// Whether the run without an event of its own from the instruction at begin to
// the one at end (forward, on one line) went through the probe: looked for
// along every way the code allows between them.
bool RunPassed(const Proto* p, int begin, int end, int at, const std::vector<int>& jumpsPast)
{
    const int line = LineOf(p, end);
    if (begin < 0 || begin >= end || LineOf(p, begin) != line)
        return false;
    const auto jump = std::lower_bound(jumpsPast.begin(), jumpsPast.end(), begin);
    if (!(begin < at && at <= end) && (jump == jumpsPast.end() || *jump > end))
        return false;
    // reach[i]: 1 reached without the probe, 2 through it
    std::vector<unsigned char> reach(size_t(end - begin + 1), 0);
    reach[0] = 1;
    for (int pc = begin; pc < end; ++pc) {
        const unsigned char from = reach[size_t(pc - begin)];
        if (!from)
            continue;
        Edge edges[2];
        for (int k = EdgesOf(p, pc, edges); k-- > 0;) {
            const int to = edges[k].to;
            if (to > pc && to <= end && LineOf(p, to) == line)
                reach[size_t(to - begin)] |= Passes(edges[k], at, jumpsPast) ? 2 : from;
        }
    }
    return (reach.back() & 2) != 0;
}

// Whether going from the instruction at from to the one at to went through the probe.
bool StepPassed(const Proto* p, int from, int to, int at, const std::vector<int>& jumpsPast)
{
    if (from < 0 || from >= p->sizecode)
        return to == 0 && at == 0;  // the function starts there
    Edge edges[2];
    for (int k = EdgesOf(p, from, edges); k-- > 0;)
        if (edges[k].to == to && Passes(edges[k], at, jumpsPast))
            return true;
    return false;
}

bool HasCodeAt(const Proto* p, int line)
{
    for (int pc = 0; pc < p->sizecode; ++pc)
        if (getfuncline(p, pc) == line)
            return true;
    return false;
}

// The function defined in p whose lines hold line (1-based), or null.
const Proto* DefinedAt(const Proto* p, int line)
{
    for (int i = 0; i < p->sizep; ++i)
        if (p->p[i]->linedefined <= line && line <= p->p[i]->lastlinedefined)
            return p->p[i];
    return nullptr;
}

} // namespace

void CBreakpointHits::SetSource(const char* text, size_t size, const std::string& chunkName)
{
    Clear();
    m_text.assign(text, size);
    m_chunkName = chunkName;
}

void CBreakpointHits::Clear()
{
    m_text.clear();
    m_chunkName.clear();
    m_functions.clear();
    m_places.clear();
    m_version = ~uint64_t(0);
    m_lastProto = nullptr;
    m_last = nullptr;
}

const CBreakpointHits::Place& CBreakpointHits::PlaceOf(int line)
{
    const auto found = m_places.find(line);
    if (found != m_places.end())
        return found->second;
    Place& place = m_places[line];
    size_t begin = 0, end = 0;
    if (!FindLine(m_text, line, begin, end))
        return place;
    const size_t column = begin + ProbeColumn(m_text.data() + begin, m_text.data() + end);
    std::string text;
    text.reserve(m_text.size() + sizeof(kProbeStatement));
    text.append(m_text, 0, column).append(kProbeStatement).append(m_text, column, std::string::npos);
    // a state of its own: the script's state, its memory and its hook stay untouched
    lua_State* L = luaL_newstate();
    if (!L)
        return place;
    if (luaL_loadbufferx(L, text.data(), text.size(), m_chunkName.c_str(), "t") == LUA_OK) {
        const Proto* root = static_cast<const LClosure*>(lua_topointer(L, -1))->p;
        const Proto* p = nullptr;
        int at = -1, count = 0;
        if (FindProbe(root, p, at, count) && getfuncline(p, at) == line) {
            place.known = true;
            place.linedefined = p->linedefined;
            place.lastlinedefined = p->lastlinedefined;
            place.at = at;
            for (int pc = 0; pc < p->sizecode; ++pc) {
                if (pc == at)
                    continue;
                if (JumpTarget(p, pc) == at)
                    place.jumpsPast.push_back(pc < at ? pc : pc - 1);
                // what closes a block after the probe takes the probe's line
                if (getfuncline(p, pc) == line)
                    place.loose.push_back(pc < at ? pc : pc - 1);
            }
            place.shape = ShapeOf(p, place.loose, at);
        }
    }
    lua_close(L);
    return place;
}

const CBreakpointHits::Function& CBreakpointHits::FunctionOf(const void* proto, const CProcessData& script)
{
    const auto* p = static_cast<const Proto*>(proto);
    const uint64_t version = script.BreakpointsVersion();
    if (version != m_version) {
        m_functions.clear();
        m_version = version;
    } else if (proto == m_lastProto && m_last->code == p->code) {
        return *m_last;
    }
    Function& f = m_functions[proto];
    if (f.code != p->code) {
        f = Function();
        f.code = p->code;
        // its lines: the main chunk holds them all
        const bool main = p->linedefined == 0;
        const int first = main ? 0 : p->linedefined - 1, last = main ? INT_MAX : p->lastlinedefined - 1;
        const bool ours = p->source && m_chunkName == getstr(p->source);
        for (int b = script.FirstBreakpoint(first, last); b >= 0; b = b < last ? script.FirstBreakpoint(b + 1, last) : -1) {
            f.lines.push_back(b);
            const int line = b + 1;
            if (HasCodeAt(p, line) || DefinedAt(p, line) || (!main && line <= p->linedefined))
                continue;
            const Place* place = ours ? &PlaceOf(line) : nullptr;
            if (place && place->known && place->linedefined == p->linedefined &&
                place->lastlinedefined == p->lastlinedefined && place->shape == ShapeOf(p, place->loose))
                f.probes.push_back(Probe{b, place->at, place->jumpsPast});
            else
                f.unplaced.push_back(b);
        }
    }
    m_lastProto = proto;
    m_last = &f;
    return f;
}

CBreakpointHits::Hit CBreakpointHits::At(lua_Debug* ar, const CLinePasses& passes, bool firstInPass,
                                         const CProcessData& script)
{
    Hit hit;
    hit.line = ar->currentline - 1;
    const Proto* p = Running(ar);
    if (!p) {
        if (firstInPass && script.HasBreakpoint(hit.line))
            hit.breakpoint = hit.line;
        return hit;
    }
    const Function& f = FunctionOf(p, script);
    if (f.lines.empty())
        return hit;
    const CLinePasses::Arrival& arrival = passes.LastArrival();
    for (const Probe& probe : f.probes) {
        if (!StepPassed(p, arrival.from, arrival.at, probe.at, probe.jumpsPast) &&
            !RunPassed(p, arrival.lastEvent, arrival.from, probe.at, probe.jumpsPast))
            continue;
        hit.breakpoint = probe.line;
        // a function defined here runs its definition on its last line: shown on its first
        if (const Proto* defined = DefinedAt(p, ar->currentline))
            hit.line = defined->linedefined - 1;
        return hit;
    }
    if (!firstInPass)
        return hit;
    if (std::binary_search(f.lines.begin(), f.lines.end(), hit.line)) {
        hit.breakpoint = hit.line;
        return hit;
    }
    // (the lines after the line before this instruction's up to its own)
    const int from = std::min(passes.LineBefore(), hit.line);
    for (const int line : f.unplaced)
        if (line >= from && line < hit.line && LeadsHere(ar, line + 1)) {
            hit.breakpoint = line;
            return hit;
        }
    return hit;
}

bool CBreakpointHits::LeadsHere(lua_Debug* ar, int line)
{
    const Proto* p = Running(ar);
    CallInfo* ci = ar->i_ci;
    const int pc = p ? int(ci->u.l.savedpc - p->code) - 1 : -1;
    if (!p || pc < 0 || pc >= p->sizecode || line <= p->linedefined || line >= ar->currentline)
        return false;
    // no code of its own, and all code before this instruction above it
    for (int i = 0; i < p->sizecode; ++i) {
        const int at = getfuncline(p, i);
        if (at == line || (i < pc && at > line))
            return false;
    }
    return !DefinedAt(p, line);
}

// The line hook against a real Lua state on a render thread of its own and a
// fake editor on a fake GUI thread, meeting only through the debug link.
#include "app/script/LuaScript.h"
#include "app/script/SceneScripts.h"
#include "app/script/ScriptStop.h"
#include "fake_gui_queue.h"
#include "log_capture.h"
#include "platform/KeyState.h"
#include "app/script_test_support.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using scripttest::FakeScene;
using scripttest::WorkDir;
using scripttest::WriteScript;

namespace {

// The script with the size of its record of running calls in view.
class DebuggedScript : public CLuaScript {
public:
    size_t CallRecords() const { return m_linePasses.Calls(); }
};

class LineHook : public ::testing::Test {
protected:
    LineHook() { platform::ClearKeysHeld(); }
    ~LineHook() override
    {
        // a failed check may leave a frame stopped: release it before anything goes
        if (link)
            link->Close();
        RequestScriptStop(true);  // ends a call that never returns
        running.clear();
        RequestScriptStop(false);
        platform::ClearKeysHeld();
        script.Close();
        script.CProcessData::Close();
    }

    // Hosts the text as the scene's first script and opens its (fake) editor;
    // compiled first unless told not to.
    void Start(const std::string& text, std::chrono::microseconds guiDelay = 0us, bool compile = true)
    {
        WriteScript("Lua/Tracks.lua", text);
        script.Create(kScriptEventPrefix, &scene, 0);
        ASSERT_TRUE(script.Host(kSceneScriptPaths[0]));
        ASSERT_TRUE(script.ScriptChanged());
        if (compile) {
            ASSERT_TRUE(script.Compile());
        }
        link = script.GetLink();
        gui = std::make_unique<FakeGuiQueue>(guiDelay);
        link->SetPoster([this](std::function<void()> fn) { return gui->Post(std::move(fn)); });
        gui->Sync([this] {
            link->OpenEditor([this] {
                CDebugLink::ShowRequest r;
                if (link->TakeShowRequest(r)) {
                    ++shown;
                    shownLines.push_back(r.line);
                    last = std::move(r);
                }
            });
        });
        ASSERT_TRUE(script.AttachDebugger(true));
    }
    // What the editor does after a toggle or a trace switch.
    void Breakpoints(std::vector<int> lines, bool singleStep = false)
    {
        gui->Sync([&] {
            link->SetBreakpoints(lines);
            link->SetSingleStep(singleStep);
            link->Report(link->IsDebugging());
        });
    }
    std::shared_future<bool> Frame()
    {
        running.push_back(std::async(std::launch::async, [this] { return script.OnImage(1, 2, 3); }).share());
        return running.back();
    }
    void WaitStopped(int line)
    {
        for (int i = 0; i < 30000 && link->StoppedLine() != line; ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(link->StoppedLine(), line);
        // the delivery is posted just after the stop becomes visible
        for (int i = 0; i < 30000; ++i) {
            const auto shown = Last();
            if (shown.stop && shown.line == line)
                return;
            std::this_thread::sleep_for(1ms);
        }
        FAIL() << "the stop never reached the editor";
    }
    CDebugLink::ShowRequest Last()
    {
        CDebugLink::ShowRequest copy;
        gui->Sync([&] { copy = last; });
        return copy;
    }
    // Runs a frame to its end, continuing at each stop; the variable lists of the
    // stops, which must all be at line.
    std::vector<std::vector<std::string>> StopsInAFrame(int line)
    {
        std::vector<std::vector<std::string>> stops;
        int seen = 0;
        gui->Sync([&] { seen = shown; });
        const auto frame = Frame();
        for (int i = 0; i < 30000 && frame.wait_for(1ms) != std::future_status::ready; ++i) {
            if (link->StoppedLine() < 0)
                continue;
            int now = 0;
            CDebugLink::ShowRequest stop;
            gui->Sync([&] {
                now = shown;
                stop = last;
            });
            if (now == seen)
                continue;  // its delivery is on the way
            seen = now;
            EXPECT_TRUE(stop.stop);
            EXPECT_EQ(stop.line, line);
            stops.push_back(stop.vars);
            link->Continue();
        }
        if (frame.wait_for(0ms) != std::future_status::ready) {
            ADD_FAILURE() << "the frame never ended";
            link->Close();
        }
        EXPECT_TRUE(frame.get()) << script.GetLastError();
        return stops;
    }
    // The value text of a global in a variable list; "" when it is not there.
    static std::string Value(const std::vector<std::string>& vars, const std::string& name)
    {
        for (const std::string& line : vars)
            if (line.rfind(name + "=", 0) == 0)
                return line.substr(name.size() + 1, line.find(' ') - name.size() - 1);
        return {};
    }
    // Runs a frame to its end, continuing at each stop; the lines it stopped at
    // (line trace may show other lines meanwhile).
    std::vector<int> StopLinesInAFrame()
    {
        std::vector<int> stops;
        const auto frame = Frame();
        for (int i = 0; i < 30000 && frame.wait_for(1ms) != std::future_status::ready; ++i) {
            const int line = link->StoppedLine();
            if (line >= 0 && link->Continue())
                stops.push_back(line);
        }
        if (frame.wait_for(0ms) != std::future_status::ready) {
            ADD_FAILURE() << "the frame never ended";
            link->Close();
        }
        EXPECT_TRUE(frame.get()) << script.GetLastError();
        return stops;
    }
    // Runs on this thread with the editor answering at once: the line of each
    // stop and the breakpoint without code that led there (or -1), each
    // continued as it comes.
    std::vector<std::pair<int, int>> StopsWhile(const std::function<bool()>& run)
    {
        std::vector<std::pair<int, int>> stops;
        link->SetPoster([&](std::function<void()> fn) {
            fn();
            if (last.stop) {
                stops.emplace_back(last.line, last.breakpoint);
                last = {};
                link->Continue();
            }
            return true;
        });
        EXPECT_TRUE(run()) << script.GetLastError();
        link->SetPoster([this](std::function<void()> fn) { return gui->Post(std::move(fn)); });
        return stops;
    }
    static bool Has(const std::vector<std::string>& list, const std::string& line)
    {
        return std::find(list.begin(), list.end(), line) != list.end();
    }

    WorkDir dir;
    FakeScene scene;
    DebuggedScript script;
    DebugLinkPtr link;
    int shown = 0;  // GUI thread only
    std::vector<int> shownLines;  // GUI thread only
    CDebugLink::ShowRequest last;
    std::unique_ptr<FakeGuiQueue> gui;  // after what its thread uses
    std::vector<std::shared_future<bool>> running;  // the render thread's frames
};

const char* kFrameScript =
    "gCount = 7\n"                        // 0
    "function OnImage(a, b, index)\n"     // 1
    "  local t = {}\n"                    // 2
    "  local flag = true\n"               // 3
    "  local name = 'x'\n"                // 4
    "  frames = (frames or 0) + 1\n"      // 5
    "end\n";

TEST(ValueToText, EveryTypeHasItsText)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushnil(L);
    lua_pushboolean(L, 1);
    lua_pushboolean(L, 0);
    lua_pushlightuserdata(L, L);
    lua_pushinteger(L, 3);
    lua_pushnumber(L, -2.5);
    lua_pushstring(L, "text 12");
    lua_newuserdata(L, 8);
    lua_newthread(L);
    lua_newtable(L);
    lua_getglobal(L, "print");
    const char* expected[] = {"nil",   "1",       "0",      "lightusrdat", "3.000000", "-2.500000",
                              "text 12", "usrdat", "thread", "",            ""};
    std::string text = "stale";
    for (int i = 1; i <= 11; ++i) {
        CLuaCallBacks::ValueToText(L, i, text);
        EXPECT_EQ(text, expected[i - 1]) << "index " << i;
    }
    CLuaCallBacks::ValueToText(L, 12, text);
    EXPECT_EQ(text, "none");
    lua_pushnumber(L, 3.0e38);  // the widest numbers still fit
    CLuaCallBacks::ValueToText(L, -1, text);
    EXPECT_EQ(text.substr(text.size() - 7), ".000000");
    lua_close(L);
}

TEST(ValueToText, IntegersAreShownExactlyFloatsWithSixDecimals)
{
    struct Case {
        bool integer;
        double value;
        const char* text;
        const char* otherText = nullptr;
    };
    // integers beyond 2^24 lose digits in a single float
    const Case cases[] = {{true, 16777217, "16777217.000000"},
                          {true, 123456789, "123456789.000000"},
                          {true, 2147483647, "2147483647.000000"},
                          {true, 0, "0.000000"},
                          {true, -1, "-1.000000"},
                          {true, -2147483648.0, "-2147483648.000000"},
                          {false, 0.5, "0.500000"},
                          {false, std::nan(""), "nan", "-nan"}};
    lua_State* L = luaL_newstate();
    for (const Case& c : cases) {
        if (c.integer)
            lua_pushinteger(L, lua_Integer(c.value));
        else
            lua_pushnumber(L, lua_Number(c.value));
        std::string text;
        CLuaCallBacks::ValueToText(L, -1, text);
        if (text != c.text && !(c.otherText && text == c.otherText))
            ADD_FAILURE() << "shown as " << text << ", not " << c.text;
        lua_pop(L, 1);
    }
    lua_close(L);
}

TEST_F(LineHook, BreakpointStopsTheFrameWithTheVariablesUntilContinue)
{
    Start(kFrameScript);
    auto frame = Frame();
    EXPECT_EQ(frame.get(), true) << "no breakpoint: the frame runs";
    EXPECT_EQ(lua_gethookmask(script.GetState()) & LUA_MASKLINE, 0) << "the line hook is off until asked for";

    Breakpoints({5});
    frame = Frame();
    WaitStopped(5);
    EXPECT_EQ(frame.wait_for(50ms), std::future_status::timeout);
    const auto stop = Last();
    EXPECT_EQ(stop.line, 5);
    EXPECT_TRUE(stop.stop);
    const auto& v = stop.vars;
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0], "\r\n--------- LocalVarList ---------");
    EXPECT_TRUE(Has(v, "a=1.000000 number"));
    EXPECT_TRUE(Has(v, "index=3.000000 number"));
    EXPECT_TRUE(Has(v, "t= table"));
    EXPECT_TRUE(Has(v, "flag=1 boolean"));
    EXPECT_TRUE(Has(v, "name=x string"));
    const auto globals = std::find(v.begin(), v.end(), "\r\n--------- GlobalVarList ---------");
    ASSERT_NE(globals, v.end());
    EXPECT_GT(globals - v.begin(), 5) << "locals come first";
    EXPECT_TRUE(Has(v, "gCount=7.000000 number"));
    EXPECT_TRUE(Has(v, "OnImage= function"));
    EXPECT_TRUE(Has(v, "_VERSION=Lua 5.3 string"));
    EXPECT_EQ(script.GetVarList(), v);

    EXPECT_TRUE(link->Continue());
    EXPECT_TRUE(frame.get());
    EXPECT_EQ(script.GetGlobalNumber("frames"), 2);

    // the next frame stops at the same line again; removing the breakpoint there releases it
    frame = Frame();
    WaitStopped(5);
    Breakpoints({});
    EXPECT_TRUE(link->Continue());
    EXPECT_TRUE(frame.get());
    EXPECT_TRUE(Frame().get()) << "no breakpoint left: frames run";
    EXPECT_EQ(lua_gethookmask(script.GetState()) & LUA_MASKLINE, 0) << "the hook went off with the last breakpoint";
    EXPECT_TRUE(script.HasRun());
}

TEST_F(LineHook, ContinueWhileRunningDoesNotSkipTheNextBreakpoint)
{
    Start(kFrameScript);
    Breakpoints({4});
    EXPECT_FALSE(link->Continue());  // F5 while the script runs
    auto frame = Frame();
    WaitStopped(4);
    EXPECT_EQ(frame.wait_for(50ms), std::future_status::timeout);
    link->Continue();
    EXPECT_TRUE(frame.get());
}

TEST_F(LineHook, CloseWhileStoppedReleasesTheFrameAndNothingReachesTheEditorAfter)
{
    Start(kFrameScript);
    Breakpoints({3});
    auto frame = Frame();
    WaitStopped(3);
    gui->Sync([this] { link->CloseEditor(); });
    EXPECT_TRUE(frame.get());
    EXPECT_EQ(script.GetGlobalNumber("frames"), 1) << "the rest of the event ran";
    int before = 0;
    gui->Sync([&] { before = shown; });
    EXPECT_TRUE(Frame().get());
    int after = 0;
    gui->Sync([&] { after = shown; });
    EXPECT_EQ(after, before);
    EXPECT_FALSE(script.IsDebugging());

    // shutdown with a stopped frame: the links close, the frame ends, the scripts close
    gui->Sync([this] { link->OpenEditor([] {}); });
    Breakpoints({3});
    frame = Frame();
    WaitStopped(3);
    link->Close();
    EXPECT_TRUE(frame.get());
    CloseSceneScripts(&script, 1);
    EXPECT_EQ(script.GetState(), nullptr);
}

TEST_F(LineHook, LineTraceShowsEveryLineWithoutWaitingAndWithoutFloodingTheGui)
{
    Start("n = 0\n"
          "function OnImage(a, b, index)\n"
          "  for i = 1, 100000 do n = n + 1 end\n"
          "end\n");
    Breakpoints({}, true);
    // the GUI thread is busy for the whole frame: the frame must not wait for it
    std::promise<void> busy;
    auto held = busy.get_future().share();
    gui->Post([held] { held.wait(); });
    const uint64_t postsBefore = link->PostCount();
    EXPECT_TRUE(Frame().get());
    EXPECT_EQ(script.GetGlobalNumber("n"), 100000);
    EXPECT_EQ(link->PostCount() - postsBefore, 1u) << "one delivery waits in the queue, the newest line replaces the older";
    busy.set_value();
    EXPECT_EQ(Last().line, 3) << "the newest line wins";
    EXPECT_FALSE(Last().stop);
}

// A statement over several lines comes back to its first line for the call
// after its arguments below: that is no second stop, F5 lets the frame end.
struct Statement {
    const char* name;
    const char* text;  // OnImage from line 3 on
    int breakpoint;
};
void PrintTo(const Statement& s, std::ostream* os) { *os << s.name; }

class MultiLineStatement : public LineHook, public ::testing::WithParamInterface<Statement> {};

TEST_P(MultiLineStatement, StopsOnceAndContinueLetsTheFrameEnd)
{
    Start(std::string("calls = 0\n"                                       // 0
                      "function Record(...) calls = calls + 1 return 1 end\n"  // 1
                      "function Twice(v)\n"                                 // 2
                      "  return v * 2 end\n"                                // 3
                      "function OnImage(a, b, index)\n") +                  // 4
          GetParam().text +
          "  frames = (frames or 0) + 1\n"
          "end\n");
    Breakpoints({GetParam().breakpoint});
    for (int frame = 1; frame <= 2; ++frame) {
        EXPECT_EQ(StopsInAFrame(GetParam().breakpoint).size(), 1u) << "frame " << frame;
        EXPECT_EQ(script.GetGlobalNumber("calls"), frame) << "the statement ran once";
        EXPECT_EQ(script.GetGlobalNumber("frames"), frame);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, MultiLineStatement,
    ::testing::Values(Statement{"CallOverTwoLines",
                                "  Record(string.format('%d %d',\n"  // 5
                                "                       a, b))\n",   // 6
                                5},
                      Statement{"TableOverThreeLines",
                                "  Record({a,\n"    // 5
                                "          b,\n"    // 6
                                "          index})\n",  // 7
                                5},
                      // the lines of a script function called from the arguments come between
                      Statement{"ScriptCallInTheArguments",
                                "  Record(string.format('%d',\n"  // 5
                                "                       Twice(a)))\n",  // 6
                                5},
                      // the store of the result comes back to the second line
                      Statement{"SecondLineOfAnAssignment",
                                "  result = Record(\n"  // 5
                                "    a)\n",             // 6
                                6}),
    [](const ::testing::TestParamInfo<Statement>& info) { return std::string(info.param.name); });

// A loop goes round by a jump back: each pass is a new stop, whether the loop
// is on one line or its body on the lines below; the first stop is before the loop.
struct LoopCase {
    const char* name;
    const char* text;            // OnImage from line 2 on; the breakpoint is on line 2
    std::vector<std::string> x;  // x at each stop
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopPasses : public LineHook, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopPasses, StopAsTheLoopStartsAndAtEachPass)
{
    Start(std::string("x = 0\n"
                      "function OnImage(a, b, index)\n") +
          GetParam().text + "end\n");
    Breakpoints({2});
    std::vector<std::string> x;
    for (const auto& vars : StopsInAFrame(2))
        x.push_back(Value(vars, "x"));
    EXPECT_EQ(x, GetParam().x);
    EXPECT_EQ(script.GetGlobalNumber("x"), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, LoopPasses,
    ::testing::Values(LoopCase{"ForOnOneLine", "  for i = 1, 3 do x = x + i end\n",
                               {"0.000000", "0.000000", "1.000000", "3.000000"}},
                      LoopCase{"WhileOnOneLine", "  while x < 6 do x = x + 2 end\n",
                               {"0.000000", "2.000000", "4.000000", "6.000000"}},
                      LoopCase{"ForWithItsBodyBelow",
                               "  for i = 1, 3 do\n"
                               "    x = x + i\n"
                               "  end\n",
                               {"0.000000", "1.000000", "3.000000", "6.000000"}},
                      // the loop's test belongs to the first line: no stop between the
                      // header's lines
                      LoopCase{"ForWithItsHeaderOverTwoLines",
                               "  for i = 1,\n"
                               "          3 do\n"
                               "    x = x + i\n"
                               "  end\n",
                               {"0.000000", "1.000000", "3.000000", "6.000000"}}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// However many calls run inside the arguments of a statement over two lines,
// 5 000 nested calls or 5 000 coroutines left suspended (each a call still
// running), the statement stops once and runs once.
struct ManyCalls {
    const char* name;
    const char* functions;  // lines 2 and 3
    const char* argument;
};
void PrintTo(const ManyCalls& c, std::ostream* os) { *os << c.name; }

class ManyCallsInTheArguments : public LineHook, public ::testing::WithParamInterface<ManyCalls> {};

TEST_P(ManyCallsInTheArguments, StopOnceAndRunOnce)
{
    Start(std::string("calls = 0 live = {}\n"                                // 0
                      "function Rec(...) calls = calls + 1 return 1 end\n") +  // 1
          GetParam().functions +                                             // 2, 3
          "function OnImage(a, b, index)\n"                                  // 4
          "  Rec(" + GetParam().argument + ",\n"                             // 5
          "      a)\n"                                                       // 6
          "  frames = (frames or 0) + 1\n"
          "end\n");
    Breakpoints({5});
    for (int frame = 1; frame <= 2; ++frame) {
        EXPECT_EQ(StopsInAFrame(5).size(), 1u) << "frame " << frame;
        EXPECT_EQ(script.GetGlobalNumber("calls"), frame) << "the statement ran once";
        EXPECT_EQ(script.GetGlobalNumber("frames"), frame);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ManyCallsInTheArguments,
    ::testing::Values(ManyCalls{"NestedCalls",
                                "function Deep(k) if k == 0 then return 0 end\n"
                                "  return Deep(k - 1) + 1 end\n",
                                "Deep(5000)"},
                      ManyCalls{"LiveCoroutines",
                                "function Spawn(k) for i = 1, k do local co = coroutine.wrap(function() coroutine.yield() end)\n"
                                "  co() live[#live + 1] = co end return k end\n",
                                "Spawn(5000)"}),
    [](const ::testing::TestParamInfo<ManyCalls>& info) { return std::string(info.param.name); });

// A pool of 3 000 live coroutines, 50 new ones made in the arguments each frame
// (the oldest dropped): one stop a frame for 400 frames. 50 more each frame run
// to their end and are kept: the record of running calls does not keep theirs.
TEST_F(LineHook, CoroutinesMadeEachFrameInTheArgumentsStopOnceAFrame)
{
    Start("calls = 0 pool = {} slot = 1 ended = {}\n"                                       // 0
          "function Rec(...) calls = calls + 1 return 1 end\n"                              // 1
          "function Spawn(k) for i = 1, k do\n"                                             // 2
          "  local co = coroutine.wrap(function() coroutine.yield() end)\n"                 // 3
          "  co() pool[slot] = co slot = slot % 3000 + 1\n"                                 // 4
          "  local done = coroutine.wrap(function() end) done() ended[#ended + 1] = done\n"  // 5
          "  end return k end\n"                                                            // 6
          "function OnImage(a, b, index)\n"                                                 // 7
          "  Rec(Spawn(50),\n"                                                              // 8
          "      a)\n"                                                                      // 9
          "  if calls % 20 == 0 then collectgarbage() end\n"                                // 10
          "end\n");
    Breakpoints({8});
    std::vector<int> twice;
    for (int frame = 1; frame <= 400; ++frame) {
        if (StopsInAFrame(8).size() != 1)
            twice.push_back(frame);
        ASSERT_EQ(script.GetGlobalNumber("calls"), frame);
    }
    EXPECT_TRUE(twice.empty()) << twice.size() << " frames did not stop once, the first " << twice[0];
    EXPECT_LT(script.CallRecords(), 400u * 50 / 2) << "the records of ended calls are dropped";
}

// A breakpoint on a line without code of its own stops at the next line that
// runs in its function, once for each pass of its statement: a loop of 0, 1
// and 3 passes.
struct NoCodeLine {
    const char* name;
    const char* text;  // OnImage from line 4 on; PASSES is the number of passes
    int breakpoint;
    int stopLine;
    std::vector<int> n[3];  // the local n at each stop, with 0, 1 and 3 passes
};
void PrintTo(const NoCodeLine& c, std::ostream* os) { *os << c.name; }

class LineWithoutCode : public LineHook, public ::testing::WithParamInterface<std::tuple<NoCodeLine, int>> {};

TEST_P(LineWithoutCode, StopsWhereItsStatementRunsCode)
{
    const auto& [row, passes] = GetParam();
    std::string text = row.text;
    for (size_t at; (at = text.find("PASSES")) != std::string::npos;)
        text.replace(at, 6, std::to_string(passes));
    Start("calls = 0\n"                                                 // 0
          "function Rec(...) calls = calls + 1 return 1 end\n"          // 1
          "function OnImage(a, b, index)\n"                             // 2
          "  local n = 0\n" +                                           // 3
          text +
          "  frames = (frames or 0) + 1\n"
          "end\n");
    Breakpoints({row.breakpoint});
    std::vector<int> n;
    for (const auto& vars : StopsInAFrame(row.stopLine))
        n.push_back(std::atoi(Value(vars, "n").c_str()));
    EXPECT_EQ(n, row.n[passes == 0 ? 0 : passes == 1 ? 1 : 2]);
    EXPECT_EQ(script.GetGlobalNumber("frames"), 1);
}

const NoCodeLine kNoCodeLines[] = {
    {"WhileTrue",
     "  while true do\n"                    // 4
     "    if n >= PASSES then break end\n"  // 5
     "    n = n + 1\n"                      // 6
     "  end\n",                             // 7
     4, 5, {{0}, {0, 1}, {0, 1, 2, 3}}},
    {"Repeat",
     "  repeat\n"                           // 4
     "    n = n + 1\n"                      // 5
     "  until n >= PASSES\n",               // 6
     4, 5, {{0}, {0}, {0, 1, 2}}},
    {"Else",
     "  for i = 1, PASSES do\n"             // 4
     "    if i % 2 == 0 then\n"             // 5
     "      n = n + 10\n"                   // 6
     "    else\n"                           // 7
     "      n = n + 1\n"                    // 8
     "    end\n"                            // 9
     "  end\n",                             // 10
     7, 8, {{}, {0}, {0, 11}}},
    {"BlankLineInALoop",
     "  for i = 1, PASSES do\n"             // 4
     "    n = n + 1\n"                      // 5
     "\n"                                   // 6
     "    n = n + 2\n"                      // 7
     "  end\n",                             // 8
     6, 7, {{}, {1}, {1, 4, 7}}},
    {"CommentInALoop",
     "  while n < PASSES do\n"              // 4
     "    -- one more\n"                    // 5
     "    n = n + 1\n"                      // 6
     "  end\n",                             // 7
     5, 6, {{}, {0}, {0, 1, 2}}},
    {"CommentBeforeALoop",
     "  -- the loop\n"                      // 4
     "  for i = 1, PASSES do\n"             // 5
     "    n = n + 1\n"                      // 6
     "  end\n",                             // 7
     4, 5, {{0}, {0}, {0}}},
    // the comment is the function's: it stops there, at each call
    {"CommentInAFunctionDefinedHere",
     "  local f = function(n)\n"                 // 4
     "    -- one more\n"                         // 5
     "    return n + 1\n"                        // 6
     "  end\n"                                   // 7
     "  for i = 1, PASSES do n = f(n) end\n",    // 8
     5, 6, {{}, {0}, {0, 1, 2}}},
    // the sum is made on the operator's line, after the call below it
    {"OperatorOnALineOfItsOwn",
     "  for i = 1, PASSES do\n"                  // 4
     "    n = n\n"                               // 5
     "      +\n"                                 // 6
     "      Rec(n)\n"                            // 7
     "  end\n",                                  // 8
     6, 6, {{}, {0}, {0, 1, 2}}},
    // lines with code, as before
    {"ForOnOneLine",
     "  for i = 1, PASSES do n = n + 1 end\n",  // 4
     4, 4, {{0}, {0, 0}, {0, 0, 1, 2}}},
    // after each jump back to the lower line the call stops once
    {"CallOverTwoLinesInALoop",
     "  for i = 1, PASSES do\n"             // 4
     "    Rec(string.format('%d',\n"        // 5
     "                      n))\n"          // 6
     "    n = n + 1\n"                      // 7
     "  end\n",                             // 8
     5, 5, {{}, {0}, {0, 1, 2}}},
};

std::string NoCodeName(const ::testing::TestParamInfo<std::tuple<NoCodeLine, int>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param)) + "Passes";
}
INSTANTIATE_TEST_SUITE_P(Lines, LineWithoutCode,
                         ::testing::Combine(::testing::ValuesIn(kNoCodeLines), ::testing::Values(0, 1, 3)), NoCodeName);

// Where a breakpoint on a line without code of its own stops: where the
// program runs on from that line, at the code that runs next, never where that
// code is reached from elsewhere. Each row is a script, its breakpoints, and
// the lines it stops at while it compiles, in an odd frame (the branch taken)
// and in an even one; the breakpoints on lines with code work as they always did.
struct Shape {
    const char* name;
    const char* body;  // OnImage from line 4 on (with `odd`), and what follows it
    std::vector<int> breakpoints;
    std::vector<int> compile, odd, even;
};
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class LineShapes : public LineHook, public ::testing::WithParamInterface<Shape> {};

TEST_P(LineShapes, StopWhereTheProgramRunsOnFromTheLine)
{
    const Shape& row = GetParam();
    Start(std::string("n = 0\n"                           // 0
                      "function OnImage(a, b, index)\n"   // 1
                      "  n = n + 1\n"                     // 2
                      "  local odd = n % 2 == 1\n") +     // 3
              row.body,
          0us, false);
    Breakpoints(row.breakpoints);
    const auto lines = [&](const std::vector<std::pair<int, int>>& stops) {
        std::vector<int> at;
        for (const auto& [line, breakpoint] : stops) {
            at.push_back(line);
            // the marker lit is the breakpoint's that led there
            const int lit = breakpoint >= 0 ? breakpoint : line;
            EXPECT_NE(std::find(row.breakpoints.begin(), row.breakpoints.end(), lit), row.breakpoints.end())
                << "stop at " << line << " lights " << lit;
        }
        return at;
    };
    EXPECT_EQ(lines(StopsWhile([&] { return script.Compile(); })), row.compile) << "while it compiles";
    for (int frame = 1; frame <= 4; ++frame)
        EXPECT_EQ(lines(StopsWhile([&] { return script.OnImage(1, 2, 3); })), frame % 2 ? row.odd : row.even)
            << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LineShapes,
    ::testing::Values(
        Shape{"CommentBeforeAStatement",
              "  k = 1\n"          // 4
              "  -- then two\n"    // 5
              "  k = 2\n"          // 6
              "end\n",
              {5}, {}, {6}, {6}},
        Shape{"CommentEndingAThenBranch",
              "  if odd then\n"     // 4
              "    k = 1\n"         // 5
              "    -- then done\n"  // 6
              "  else\n"            // 7
              "    k = 2\n"         // 8
              "  end\n"             // 9
              "  k = 3\n"           // 10
              "end\n",
              {6}, {}, {10}, {}},
        Shape{"BlankLineEndingAThenBranchWithAnIfInIt",
              "  if odd then\n"                      // 4
              "    if n > 100 then k = 1 end\n"      // 5
              "\n"                                   // 6
              "  else\n"                             // 7
              "    k = 2\n"                          // 8
              "  end\n"                              // 9
              "  k = 3\n"                            // 10
              "end\n",
              {6}, {}, {10}, {}},
        Shape{"EmptyElse",
              "  if odd then\n"  // 4
              "    k = 1\n"      // 5
              "  else\n"         // 6
              "  end\n"          // 7
              "  k = 3\n"        // 8
              "end\n",
              {6}, {}, {}, {8}},
        Shape{"ElseWithCode",
              "  if odd then\n"  // 4
              "    k = 1\n"      // 5
              "  else\n"         // 6
              "    k = 2\n"      // 7
              "  end\n"          // 8
              "end\n",
              {6}, {}, {}, {7}},
        Shape{"CommentAboveAWhileLoop",
              "  local k = 0\n"       // 4
              "  -- the loop\n"       // 5
              "  while k < 3 do\n"    // 6
              "    k = k + 1\n"       // 7
              "  end\n"               // 8
              "end\n",
              {5}, {}, {6}, {6}},
        Shape{"CommentAboveAForLoop",
              "  -- the loop\n"       // 4
              "  for i = 1, 3 do\n"   // 5
              "    k = i\n"           // 6
              "  end\n"               // 7
              "end\n",
              {4}, {}, {5}, {5}},
        Shape{"EndOfAnIfEndingAForBody",
              "  for i = 1, 3 do\n"   // 4
              "    if odd then\n"     // 5
              "      k = i\n"         // 6
              "    end\n"             // 7
              "  end\n"               // 8
              "  k = 0\n"             // 9
              "end\n",
              {7}, {}, {4, 4, 4}, {4, 4, 4}},
        Shape{"CommentEndingAForBody",
              "  for i = 1, 3 do\n"    // 4
              "    k = i\n"            // 5
              "    -- one more\n"      // 6
              "  end\n"                // 7
              "  k = 0\n"              // 8
              "end\n",
              {6}, {}, {4, 4, 4}, {4, 4, 4}},
        Shape{"CommentEndingAWhileBody",
              "  local k = 0\n"        // 4
              "  while k < 3 do\n"     // 5
              "    k = k + 1\n"        // 6
              "    -- one more\n"      // 7
              "  end\n"                // 8
              "  k = 0\n"              // 9
              "end\n",
              {7}, {}, {5, 5, 5}, {5, 5, 5}},
        // the body's code on the loop's line: the loop's start does not go past it
        Shape{"CommentEndingABodyOnTheForLine",
              "  for i = 1, 3 do k = i\n"  // 4
              "    -- one more\n"          // 5
              "  end\n"                    // 6
              "  k = 0\n"                  // 7
              "end\n",
              {5}, {}, {4, 4, 7}, {4, 4, 7}},
        Shape{"WhileTrue",
              "  local k = 0\n"                      // 4
              "  while true do\n"                    // 5
              "    k = k + 1\n"                      // 6
              "    if k == 3 then break end\n"       // 7
              "  end\n"                              // 8
              "end\n",
              {5}, {}, {6, 6, 6}, {6, 6, 6}},
        Shape{"Repeat",
              "  local k = 0\n"        // 4
              "  repeat\n"             // 5
              "    k = k + 1\n"        // 6
              "  until k == 3\n"       // 7
              "end\n",
              {5}, {}, {6, 6, 6}, {6, 6, 6}},
        Shape{"ForOnOneLine",
              "  for i = 1, 3 do k = i end\n"  // 4
              "end\n",
              {4}, {}, {4, 4, 4, 4}, {4, 4, 4, 4}},
        Shape{"CallOverTwoLines",
              "  k = math.max(1,\n"     // 4
              "               2)\n"     // 5
              "end\n",
              {4}, {}, {4}, {4}},
        // the main chunk runs as the script compiles: its definitions stop on their first line
        Shape{"BlankLineBetweenTwoFunctions",
              "end\n"                    // 4
              "\n"                       // 5
              "function Other()\n"       // 6
              "  return 1\n"             // 7
              "end\n"                    // 8
              "-- the last one\n"        // 9
              "last = 1\n",              // 10
              {5, 9}, {6, 10}, {}, {}}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// 20 coroutines wait inside a call over two lines whose first line holds the
// breakpoint; each frame resumes them, one of them a new one made where an
// ended one was, beside a pool of 3 000 coroutines with 50 new ones a frame
// and a collection every 7th frame: each frame stops 20 times.
TEST_F(LineHook, CoroutinesWaitingInsideAStatementStopOnceAPass)
{
    Start("pool = {} slot = 1 waiting = {}\n"                                  // 0
          "function Rec(...) return 1 end\n"                                   // 1
          "function Wait() coroutine.yield() return 1 end\n"                   // 2
          "function Body() while true do\n"                                    // 3
          "  Rec(Wait(),\n"                                                    // 4
          "      1)\n"                                                         // 5
          "  end end\n"                                                        // 6
          "function Spawn(k) for i = 1, k do\n"                                // 7
          "  local co = coroutine.wrap(function() coroutine.yield() end)\n"    // 8
          "  co() pool[slot] = co slot = slot % 3000 + 1\n"                    // 9
          "  end end\n"                                                        // 10
          "function OnImage(a, b, index)\n"                                    // 11
          "  frame = (frame or 0) + 1\n"                                       // 12
          "  Spawn(50)\n"                                                      // 13
          "  waiting[frame % 20 + 1] = coroutine.wrap(Body)\n"                 // 14
          "  for i = 1, 20 do if waiting[i] then waiting[i]() end end\n"       // 15
          "  if frame % 7 == 0 then collectgarbage() end\n"                    // 16
          "end\n");
    Breakpoints({4});
    std::vector<int> wrong;
    for (int frame = 1; frame <= 600; ++frame)
        if (StopsWhile([&] { return script.OnImage(1, 2, 3); }).size() != size_t(std::min(frame, 20)))
            wrong.push_back(frame);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " frames did not stop once for each coroutine, the first "
                               << wrong[0];
}

const char* kNoCodeScript =
    "n = 0\n"                                    // 0
    "function Rec(...) return 1 end\n"           // 1
    "function OnImage(a, b, index)\n"            // 2
    "  while true do\n"                          // 3
    "    Rec(string.format('%d',\n"              // 4
    "                      n))\n"                // 5
    "    n = n + 1\n"                            // 6
    "    if n % 2 == 0 then break end\n"         // 7
    "  end\n"                                    // 8
    "\n"                                         // 9
    "  n = n + 10\n"                             // 10
    "end\n";                                     // 11

// Line trace lists the lines as it always did, also while a breakpoint on a
// line without code stops at the next line (the loop's two passes, the
// statement after the blank line).
TEST_F(LineHook, LineTraceIsUnchangedByBreakpointsOnLinesWithoutCode)
{
    Start(kNoCodeScript);
    // every line handed over at once, not only the newest
    link->SetPoster([](std::function<void()> fn) {
        fn();
        return true;
    });
    const std::vector<int> trace = {4, 5, 1, 6, 7, 4, 5, 1, 6, 7, 10, 11};
    Breakpoints({}, true);
    EXPECT_TRUE(StopLinesInAFrame().empty()) << "line trace alone never stops";
    EXPECT_EQ(shownLines, trace);
    shownLines.clear();
    Breakpoints({3, 9}, true);
    EXPECT_EQ(StopLinesInAFrame(), (std::vector<int>{4, 4, 10}));
    EXPECT_EQ(shownLines, trace);
}

// The hook off (no breakpoint left) and on again: the same stops, each pass once.
TEST_F(LineHook, BreakpointsOnLinesWithoutCodeHoldWhenTheHookGoesOffAndOn)
{
    Start(kNoCodeScript);
    for (int round = 0; round < 2; ++round) {
        Breakpoints({3, 4, 9});
        EXPECT_EQ(StopLinesInAFrame(), (std::vector<int>{4, 4, 10})) << "round " << round;
        Breakpoints({});
        EXPECT_TRUE(StopLinesInAFrame().empty());
        EXPECT_EQ(lua_gethookmask(script.GetState()) & LUA_MASKLINE, 0);
    }
    EXPECT_EQ(script.GetGlobalNumber("n"), 4 * 12);
}

// Line trace lists each line once per pass: a statement over two lines as two
// lines, a one-line loop once as it starts and once for each pass.
TEST_F(LineHook, LineTraceListsEachLineOncePerPass)
{
    Start("x = 0\n"                                   // 0
          "function OnImage(a, b, index)\n"           // 1
          "  Record(string.format('%d %d',\n"         // 2
          "                       a, b))\n"           // 3
          "  for i = 1, 2 do x = x + i end\n"         // 4
          "end\n"                                     // 5
          "function Record() end\n");                 // 6
    // every line handed over at once, not only the newest
    link->SetPoster([](std::function<void()> fn) {
        fn();
        return true;
    });
    Breakpoints({}, true);
    EXPECT_TRUE(Frame().get()) << script.GetLastError();
    EXPECT_EQ(shownLines, (std::vector<int>{2, 3, 6, 4, 4, 4, 5}));
}

TEST_F(LineHook, CtrlShiftCEndsADebuggedCall)
{
    Start(kFrameScript);
    platform::SetKeyHeld(platform::vkside::kLControl, true);
    platform::SetKeyHeld(platform::vkside::kLShift, true);
    platform::SetKeyHeld('C', true);
    EXPECT_TRUE(Frame().get()) << "not debugging: the keys do nothing";
    Breakpoints({}, true);
    platform::SetKeyHeld(platform::vkside::kLShift, false);
    EXPECT_TRUE(Frame().get()) << "the right keys only";
    platform::SetKeyHeld(platform::vkside::kLShift, true);
    LogCapture log;
    EXPECT_FALSE(Frame().get());
    EXPECT_NE(script.GetLastError().find("USER PRESS CTRL+SHIFT+C"), std::string::npos) << script.GetLastError();
    EXPECT_FALSE(script.HasRun()) << "no more events until it compiles again";
    EXPECT_TRUE(log.Contains("USER PRESS CTRL+SHIFT+C"));
}

TEST_F(LineHook, OddGlobalsAreListedSafelyAndReadRaw)
{
    Start("_G[true] = 1\n"
          "_G[1] = 2\n"
          "_G[2.5] = 'f'\n"
          "_G[{}] = 3\n"
          "setmetatable(_G, {__index = function() error('no such global') end})\n"
          "function OnImage(a, b, index)\n"
          "  seen = (rawget(_G, 'seen') or 0) + 1\n"
          "end\n");
    Breakpoints({}, true);
    EXPECT_TRUE(Frame().get()) << script.GetLastError();
    EXPECT_TRUE(Frame().get()) << script.GetLastError();
    const auto v = Last().vars;
    EXPECT_TRUE(Has(v, "1=2.000000 number"));
    EXPECT_TRUE(Has(v, "2.5=f string"));
    for (const std::string& line : v)
        EXPECT_NE(line.substr(0, 5), "true=") << "boolean keys are skipped";
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const std::string& l) { return l == "=3.000000 number"; }), 0)
        << "table keys are skipped";
    EXPECT_TRUE(script.HasRun());
}

// A frame whose call never returns, in the event itself and in a coroutine
// (which has a hook of its own): the editor's switches reach it all the same.
struct Loop {
    const char* name;
    const char* text;
};
void PrintTo(const Loop& loop, std::ostream* os) { *os << loop.name; }

class LoopingCall : public LineHook, public ::testing::WithParamInterface<Loop> {
protected:
    // The global n in a variable list; -1 when it is not there.
    static double N(const std::vector<std::string>& vars)
    {
        for (const std::string& line : vars)
            if (line.rfind("n=", 0) == 0)
                return std::strtod(line.c_str() + 2, nullptr);
        return -1;
    }
};

TEST_P(LoopingCall, BreakpointTraceAndCtrlShiftCReachIt)
{
    Start(GetParam().text);
    auto frame = Frame();
    ASSERT_EQ(frame.wait_for(50ms), std::future_status::timeout);

    Breakpoints({3});
    ASSERT_NO_FATAL_FAILURE(WaitStopped(3));
    const double first = N(Last().vars);
    EXPECT_GE(first, 0);
    EXPECT_TRUE(link->Continue());
    // one round later it stops at the same line again
    double next = first;
    for (int i = 0; i < 30000 && next == first; ++i) {
        std::this_thread::sleep_for(1ms);
        const auto shown = Last();
        if (shown.stop && shown.line == 3)
            next = N(shown.vars);
    }
    EXPECT_EQ(next, first + 1);
    ASSERT_EQ(link->StoppedLine(), 3);

    // the breakpoint gone, the hook goes off after the stop; the trace switches it on mid-call
    Breakpoints({});
    EXPECT_TRUE(link->Continue());
    EXPECT_EQ(frame.wait_for(50ms), std::future_status::timeout);
    Breakpoints({}, true);
    platform::SetKeyHeld(platform::vkside::kLControl, true);
    platform::SetKeyHeld(platform::vkside::kLShift, true);
    platform::SetKeyHeld('C', true);
    ASSERT_EQ(frame.wait_for(30s), std::future_status::ready) << "Ctrl+Shift+C never reached the call";
    EXPECT_FALSE(frame.get());
    EXPECT_NE(script.GetLastError().find("USER PRESS CTRL+SHIFT+C"), std::string::npos) << script.GetLastError();
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopingCall,
                         ::testing::Values(Loop{"InTheEvent",
                                                "n = 0\n"
                                                "function OnImage(a, b, index)\n"
                                                "  while true do\n"
                                                "    n = n + 1\n"
                                                "  end\n"
                                                "end\n"},
                                           Loop{"InACoroutine",
                                                "n = 0\n"
                                                "function OnImage(a, b, index)\n"
                                                "  coroutine.wrap(function() while true do\n"
                                                "    n = n + 1\n"
                                                "  end end)()\n"
                                                "end\n"}),
                         [](const ::testing::TestParamInfo<Loop>& info) { return std::string(info.param.name); });

// A coroutine made at load and resumed once a frame for a few instructions: its
// hook is its own, copied when it was made, so the editor's switch has to reach it
// at the resume, in the first frame after the switch.
class OlderCoroutine : public LoopingCall {
protected:
    void Start()
    {
        LineHook::Start(GetParam().text);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(Frame().get()) << script.GetLastError();
    }
    // Waits for the stop at line; fails at once when the frame ends without it.
    void StopsAt(const std::shared_future<bool>& frame, int line)
    {
        for (int i = 0; i < 30000 && link->StoppedLine() != line; ++i) {
            ASSERT_EQ(frame.wait_for(1ms), std::future_status::timeout) << "the frame ran through line " << line;
        }
        WaitStopped(line);
    }
    // The coroutine's own state: the thread itself, or the upvalue of its wrapper.
    lua_State* Coroutine()
    {
        lua_State* L = script.GetState();
        lua_getglobal(L, "co");
        if (lua_type(L, -1) == LUA_TFUNCTION)
            lua_getupvalue(L, -1, 1);
        lua_State* co = lua_tothread(L, -1);
        lua_settop(L, 0);
        return co;
    }
};

TEST_P(OlderCoroutine, BreakpointStopsTheFirstFrame)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Breakpoints({2});
    auto frame = Frame();
    ASSERT_NO_FATAL_FAILURE(StopsAt(frame, 2));
    EXPECT_EQ(N(Last().vars), 3) << "stopped in the frame after the breakpoint was set";
    EXPECT_TRUE(link->Continue());
    EXPECT_TRUE(frame.get());
    // the last breakpoint gone, the coroutine runs without its line hook again
    Breakpoints({});
    EXPECT_TRUE(Frame().get());
    ASSERT_NE(Coroutine(), nullptr);
    EXPECT_EQ(lua_gethookmask(Coroutine()) & LUA_MASKLINE, 0);
    EXPECT_EQ(script.GetGlobalNumber("n"), 5);
}

TEST_P(OlderCoroutine, TraceShowsItsLinesInTheFirstFrame)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Breakpoints({}, true);
    EXPECT_TRUE(Frame().get());
    const auto shown = Last();
    EXPECT_EQ(shown.line, 3) << "the coroutine's yield is the frame's last line";
    EXPECT_EQ(N(shown.vars), 4);
}

TEST_P(OlderCoroutine, CtrlShiftCEndsItAtItsNextLine)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // stopped in the event before the resume; the keys are held when it goes on
    Breakpoints({4});
    auto frame = Frame();
    ASSERT_NO_FATAL_FAILURE(StopsAt(frame, 4));
    Breakpoints({}, true);
    platform::SetKeyHeld(platform::vkside::kLControl, true);
    platform::SetKeyHeld(platform::vkside::kLShift, true);
    platform::SetKeyHeld('C', true);
    EXPECT_TRUE(link->Continue());
    ASSERT_EQ(frame.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(frame.get()) << "the coroutine ran its lines unchecked";
    EXPECT_NE(script.GetLastError().find("USER PRESS CTRL+SHIFT+C"), std::string::npos) << script.GetLastError();
    EXPECT_EQ(script.GetGlobalNumber("n"), 3) << "ended before its next line ran";
}

INSTANTIATE_TEST_SUITE_P(Resumes, OlderCoroutine,
                         ::testing::Values(Loop{"Wrap",
                                                "n = 0\n"
                                                "co = coroutine.wrap(function() while true do\n"
                                                "  n = n + 1\n"
                                                "  coroutine.yield() end end)\n"
                                                "function OnImage(a, b, index) co() end\n"},
                                           Loop{"Resume",
                                                "n = 0\n"
                                                "co = coroutine.create(function() while true do\n"
                                                "  n = n + 1\n"
                                                "  coroutine.yield() end end)\n"
                                                "function OnImage(a, b, index) assert(coroutine.resume(co)) end\n"},
                                           // resumed by another coroutine made at load
                                           Loop{"ResumeInsideACoroutine",
                                                "n = 0\n"
                                                "co = coroutine.create(function() while true do\n"
                                                "  n = n + 1\n"
                                                "  coroutine.yield() end end)\n"
                                                "outer = coroutine.wrap(function() while true do assert(coroutine.resume(co)) coroutine.yield() end end)\n"
                                                "function OnImage(a, b, index) outer() end\n"}),
                         [](const ::testing::TestParamInfo<Loop>& info) { return std::string(info.param.name); });

// The editor side as the GUI thread's handler sees it.
std::vector<CDebugLink::EditorRequest> g_requests;
void RecordRequest(const DebugLinkPtr&, const CDebugLink::EditorRequest& request)
{
    g_requests.push_back(request);
}

TEST_F(LineHook, ToggleOpensTheLuaFileAndLogsAMissingOne)
{
    Start(kFrameScript);
    gui->Sync([this] { link->CloseEditor(); });
    CDebugLink::SetEditorHandler(RecordRequest);
    script.SetPath("Lua//Missing.luac");
    LogCapture log;
    EXPECT_TRUE(script.ToggleEditor(true));
    gui->Sync();
    CDebugLink::SetEditorHandler(nullptr);
    ASSERT_EQ(g_requests.size(), 1u);
    const auto& r = g_requests[0];
    EXPECT_EQ(r.kind, CDebugLink::EditorRequest::Toggle);
    EXPECT_TRUE(r.topmost);
    EXPECT_EQ(r.path, "Lua//Missing.lua");
    EXPECT_EQ(r.runEvent, "IDSTR-1-0");
    EXPECT_EQ(r.compileEvent, "IDSTR-2-0");
    EXPECT_EQ(r.debugEvent, "IDSTR-3-0");
    EXPECT_TRUE(log.Contains("CProcessData::Path not found or empty:\nLua//Missing.lua"));
    g_requests.clear();
}

} // namespace

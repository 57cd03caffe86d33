// The script host against a fake scene: compile, events, errors, recompile.
#include "app/script/LuaScript.h"
#include "app/script/SceneScripts.h"
#include "app/script/ScriptStop.h"
#include "foundation/core/InputState.h"
#include "log_capture.h"
#include "script_test_support.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>

using scripttest::FakeScene;
using scripttest::WorkDir;
using scripttest::WriteScript;

namespace {

// Each test gets its own work folder, fake scene and script host. Run writes the script text,
// hosts it and compiles it, so every later call on `script` acts on the state from the last Run or
// Compile. Members are built in the order they are declared, so `dir` exists before `scene` and
// `script`, and it is destroyed after them.
class ScriptHost : public ::testing::Test {
protected:
    WorkDir dir;
    FakeScene scene;
    CLuaScript script;

    // Hosts "Lua//Trains.lua" with the text and compiles it.
    bool Run(const std::string& text, int index = 1)
    {
        // The file is written with one slash, but the host is given "Lua//Trains.lua". The log
        // lines below quote that double-slash path when they name the hosted script.
        WriteScript("Lua/Trains.lua", text);
        // The index goes into the event names Create builds, "TEST-1-<index>" for the run event
        // and so on.
        script.Create("TEST", &scene, index);
        EXPECT_TRUE(script.Host("Lua//Trains.lua"));
        // The first poll after hosting reports the file as new. Asking here also means a second
        // poll, with no write in between, returns false.
        EXPECT_TRUE(script.ScriptChanged());
        // A runtime error in the top-level chunk also makes this false, as the error({}) and
        // memory cases show. Compiling alone is not enough.
        return script.Compile();
    }
    // A global that is missing, or is not a number, reads as 0. The tests rely on this, for
    // example "images" before OnImage ever ran.
    double Global(const char* name) { return script.GetGlobalNumber(name); }
    // Counts lines that contain the text, not how many times it occurs, so a line holding it twice
    // counts once.
    static size_t Count(const LogCapture& log, const std::string& text)
    {
        size_t n = 0;
        for (const std::string& l : log.Lines())
            n += l.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(ScriptHost, EventsReachOnlyDefinedFunctionsAndLeaveTheStackAsItWas)
{
    ASSERT_TRUE(Run("frames = 0\n"
                    "function OnImage(a, b, index) frames = frames + 1; last = a * 100 + b * 10 + index end\n"));
    lua_State* L = script.GetState();
    // `top` is kept to check that each event call pops all it pushed, whether or not the handler
    // exists.
    int top = lua_gettop(L);
    EXPECT_TRUE(script.OnImage(0, 0, 2));
    // The last call sets last = 0*100 + 0*10 + 1 = 1, and frames reaches 2.
    EXPECT_TRUE(script.OnImage(0, 0, 1));
    EXPECT_EQ(Global("frames"), 2);
    EXPECT_EQ(Global("last"), 1);
    // no OnObj in this script: nothing called, the stack untouched
    EXPECT_FALSE(script.OnObj(3, CVec3(1, 2, 3), CVec3(4, 5, 6)));
    EXPECT_FALSE(script.OnUsrDat("a", "b", 1));
    // OnIdle gives 0 when the script defines no OnIdle.
    EXPECT_EQ(script.OnIdle(1), 0);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(script.HasRun());  // a missing handler is no error

    // a global that is not a function is not called either
    ASSERT_TRUE(Run("OnImage = 5\nfunction OnIdle(n) return n * 2 end\n"
                    "function OnObj(id, px, py, pz, rx, ry, rz)\n"
                    "  got = string.format('%d %.2f %.2f %.2f %.2f %.2f %.2f', id, px, py, pz, rx, ry, rz)\n"
                    "end"));
    L = script.GetState();  // hosting again made a new state
    top = lua_gettop(L);
    // OnImage is the number 5 here, so the event is false and nothing is called.
    EXPECT_FALSE(script.OnImage(0, 0, 1));
    // The handler's return value comes back through OnIdle: 21 * 2 = 42.
    EXPECT_EQ(script.OnIdle(21), 42);
    // The id and the six vector components reach Lua as seven numbers. 1.5 and 6.25 are exact in
    // float, so "%.2f" prints "1.50" and "6.25".
    EXPECT_TRUE(script.OnObj(3, CVec3(1.5f, 2, 3), CVec3(4, 5, 6.25f)));
    EXPECT_EQ(script.GetGlobalString("got"), "3 1.50 2.00 3.00 4.00 5.00 6.25");
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(ScriptHost, RuntimeErrorInAnEventStopsEventsUntilTheFileChanges)
{
    std::string text;
    for (int i = 1; i <= 10; ++i)
        text += "-- line " + std::to_string(i) + "\n";
    text += "function OnObj(id, px, py, pz, rx, ry, rz)\n"  // line 11
            "  local t = nil; return t.x\n"                 // line 12
            "end\n"
            "function OnImage() images = (images or 0) + 1 end\n";
    ASSERT_TRUE(Run(text));
    LogCapture log;
    EXPECT_FALSE(script.OnObj(0, CVec3(), CVec3()));
    // The "(n)" line is one below the Lua line in the message: "Trains.lua:12" is logged as
    // "(11)", as the ReportErrorLine table also shows.
    EXPECT_EQ(Count(log, "(11) attempt to index a nil value"), 1u);
    // The LuaErr line drops the folder part of the path and starts on a fresh "\r\n".
    EXPECT_EQ(Count(log, "\r\nCLuaScript::LuaErr ERRRUN  Trains.lua:12: attempt to index a nil value"), 1u);
    EXPECT_EQ(script.GetLastErrorCode(), LUA_ERRRUN);
    // After a runtime error HasRun is false, and every event is refused until a compile succeeds.
    EXPECT_FALSE(script.HasRun());

    // no more events of either kind, and nothing more logged
    log.Clear();
    EXPECT_FALSE(script.OnObj(0, CVec3(), CVec3()));
    EXPECT_FALSE(script.OnImage(0, 0, 1));
    // Still 0: OnImage was never run after the error.
    EXPECT_EQ(Global("images"), 0);
    EXPECT_TRUE(log.Lines().empty());
    // The error itself does not count as a change of the file, so the poll would not recompile.
    EXPECT_FALSE(script.ScriptChanged());  // nothing changed yet: no recompile

    // the fixed file is noticed, compiled again, and the events resume
    WriteScript("Lua/Trains.lua", "function OnObj() objs = (objs or 0) + 1 end\n"
                                  "function OnImage() images = (images or 0) + 1 end\n");
    // The poll sees the rewritten file and compiles it again, which sets HasRun back.
    PollScripts(&script, 1);
    EXPECT_TRUE(script.HasRun());
    EXPECT_TRUE(log.Contains("CLuaScript::Compile File Lua//Trains.lua Succseed"));
    EXPECT_TRUE(script.OnObj(0, CVec3(), CVec3()));
    EXPECT_TRUE(script.OnImage(0, 0, 1));
    EXPECT_EQ(Global("objs"), 1);
    EXPECT_EQ(Global("images"), 1);
}

TEST_F(ScriptHost, CompileErrorsAreTaggedByTheirKind)
{
    LogCapture log;
    EXPECT_FALSE(Run("x = = 1\n"));
    EXPECT_EQ(script.GetLastErrorCode(), LUA_ERRSYNTAX);
    EXPECT_TRUE(log.Contains("CLuaScript::LuaErr SYNTAXERR  Trains.lua:1:"));
    EXPECT_TRUE(log.Contains("(0) unexpected symbol near '='"));

    // Compile with a path compiles that file. A missing file gives LUA_ERRFILE, and the message
    // shows the single-slash path.
    EXPECT_FALSE(script.Compile("Lua//Missing.lua"));
    EXPECT_EQ(script.GetLastErrorCode(), LUA_ERRFILE);
    EXPECT_TRUE(log.Contains("CLuaScript::LuaErr ERRFILE  cannot open Lua/Missing.lua"));

    // an error object that is not a string
    log.Clear();
    // An error value that is not a string is still reported: a table or nil by its type name, a
    // number as its text.
    EXPECT_FALSE(Run("error({})\n"));
    EXPECT_TRUE(log.Contains("CLuaScript::LuaErr ERRRUN  (error object is a table value)"));
    EXPECT_FALSE(Run("error(42)\n"));
    EXPECT_TRUE(log.Contains("CLuaScript::LuaErr ERRRUN  42"));
    // error() with no argument raises nil, so it gets the nil-value text.
    EXPECT_FALSE(Run("error()\n"));
    EXPECT_TRUE(log.Contains("CLuaScript::LuaErr ERRRUN  (error object is a nil value)"));

    // a compile that fails does not leave the earlier handlers running
    ASSERT_TRUE(Run("function OnImage() end"));
    // The rewritten file does not parse. After the poll OnImage is refused, so the handler from
    // the earlier good compile no longer runs.
    WriteScript("Lua/Trains.lua", "function OnImage( end");
    PollScripts(&script, 1);
    EXPECT_FALSE(script.OnImage(0, 0, 1));
}

// An error without a message is reported like any other: a fallback text, the
// events stopped, the stack reset, and never the text of an earlier error.
TEST_F(ScriptHost, EmptyErrorMessagesAreReportedWithAFallback)
{
    LogCapture log;
    // Level 0 adds no position, so the message is the empty string and the fallback "(no message)"
    // is logged.
    EXPECT_FALSE(Run("error('', 0)\n"));
    EXPECT_TRUE(log.Contains("CLuaScript::LuaErr ERRRUN  (no message)"));

    // Index 1 raises 'first'; any other index raises an empty message at level 2. The hosted chunk
    // must still compile and run.
    ASSERT_TRUE(Run("function OnImage(a, b, index) if index == 1 then error('first') end error('', 2) end\n"));
    lua_State* L = script.GetState();
    const int top = lua_gettop(L);
    log.Clear();
    EXPECT_FALSE(script.OnImage(0, 0, 1));
    EXPECT_TRUE(log.Contains("first"));
    // compiled again: the next error is empty and must not repeat "first"
    ASSERT_TRUE(script.Compile());
    log.Clear();
    EXPECT_FALSE(script.OnImage(0, 0, 2));
    EXPECT_TRUE(log.Contains("CLuaScript::LuaErr ERRRUN  (no message)"));
    EXPECT_FALSE(log.Contains("first"));
    EXPECT_FALSE(script.HasRun()) << "an empty error stops the events too";
    // The stack is back at `top` even though the handler raised.
    EXPECT_EQ(lua_gettop(L), top);
    log.Clear();
    EXPECT_FALSE(script.OnImage(0, 0, 2));
    // Once stopped, a further event logs nothing at all.
    EXPECT_TRUE(log.Lines().empty());
}

// The shell learns which script the render thread is inside, for as long as the
// call lasts, also while a state's finalizers run as it closes.
TEST_F(ScriptHost, TheRunningScriptCallIsKnownToOtherThreads)
{
    // OnImage loops until the global `stop` turns true. gKeep's __gc loops until gFinal() is true,
    // so closing the state blocks inside a finalizer. Neither helper exists until it is registered
    // below, and each is looked up by name only when called.
    ASSERT_TRUE(Run("function OnImage() while not stop do gStopAsk() end end\n"
                    "gKeep = setmetatable({}, {__gc = function() while not gFinal() do end end})\n"));
    EXPECT_EQ(CurrentScriptCall(), "");
    std::atomic<bool> release{false};
    // The release flag is reached through a static pointer because the lambdas passed to
    // lua_register take no captures; they must convert to lua_CFunction.
    static std::atomic<bool>* s_release;
    s_release = &release;
    lua_State* L = script.GetState();
    lua_register(L, "gStopAsk", [](lua_State* L) {
        lua_pushboolean(L, s_release->load());
        lua_setglobal(L, "stop");
        return 0;
    });
    lua_register(L, "gFinal", [](lua_State* L) {
        lua_pushboolean(L, s_release->load());
        return 1;
    });
    // The first pass blocks inside the event. The second blocks inside Close, while gKeep's
    // finalizer runs.
    for (int closing = 0; closing < 2; ++closing) {
        release = false;
        std::string seen;
        // The watcher polls every 2 ms, at most 500 times (about a second), for a non-empty
        // CurrentScriptCall. It then sets release whether or not it saw one, so the blocked call
        // on this thread always ends.
        std::thread watcher([&] {
            for (int i = 0; i < 500 && seen.empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                seen = CurrentScriptCall();
            }
            release = true;
        });
        if (closing)
            script.Close();
        else
            script.OnImage(0, 0, 1);
        watcher.join();
        EXPECT_EQ(seen, "Lua//Trains.lua") << (closing ? "closing" : "event");
        // Once the call returns, no script call is reported.
        EXPECT_EQ(CurrentScriptCall(), "");
    }
}

TEST_F(ScriptHost, ErrorLinesKeepTheFileNameAndLine)
{
    ASSERT_TRUE(Run(""));
    struct Case {
        const char* message;
        const char* stripped;  // the message as the LuaErr line shows it
        const char* line;      // the "(n) text" line, or "" for none
        bool result;
    };
    // Each row is a message, the text left after the path before it is cut, the "(n)" line logged,
    // and the result. For example "Lua//Trains.lua:12: msg" becomes "Trains.lua:12: msg" and logs
    // "(11) msg". "Trains.lua:3:" logs "(2) " with a trailing space. Messages without a
    // "name:line:" position log nothing, and "a:" and "x/y" also return false.
    const Case cases[] = {
        {"Lua//Trains.lua:12: msg", "Trains.lua:12: msg", "(11) msg", true},
        {"/tmp/x/Lua/Tracks.lua:1: a:b:c", "Tracks.lua:1: a:b:c", "(0) a:b:c", true},
        {"C:\\data\\Lua\\Options.lua:7: boom", "Options.lua:7: boom", "(6) boom", true},
        {"Trains.lua:3:", "Trains.lua:3:", "(2) ", true},
        {"[string \"a/b\"]:2: x", "[string \"a/b\"]:2: x", "(1) x", true},
        {"no position here", "no position here", "", true},
        {"cannot open Lua//Gone.lua", "cannot open Lua//Gone.lua", "", true},
        {"a:", "a:", "", false},
        {"x/y", "x/y", "", false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        std::string m = c.message;
        // The message is passed by reference and rewritten in place; `m` is then compared with the
        // stripped text.
        EXPECT_EQ(CLuaCallBacks::ReportErrorLine(script.GetState(), "ERRRUN ", m), c.result) << c.message;
        EXPECT_EQ(m, c.stripped) << c.message;
        if (*c.line) {
            ASSERT_EQ(log.Lines().size(), 1u) << c.message;
            // The position line is logged under the "CVersions::" prefix.
            EXPECT_EQ(log.Lines()[0], std::string("CVersions::") + c.line);
        } else {
            EXPECT_TRUE(log.Lines().empty()) << c.message;
        }
    }
    std::string empty;
    // An empty message gives false, and so does a null state, even with a well-formed message.
    EXPECT_FALSE(CLuaCallBacks::ReportErrorLine(script.GetState(), "ERRRUN ", empty));
    std::string m = "Trains.lua:1: x";
    EXPECT_FALSE(CLuaCallBacks::ReportErrorLine(nullptr, "ERRRUN ", m));
    // LuaErr without a message reports the stored error again, or nothing when none
    LogCapture log;
    // No message and no stored error: false, and nothing is logged.
    EXPECT_FALSE(script.LuaErr(0, nullptr));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(script.LuaErr(LUA_ERRMEM, "not enough memory"));
    // An empty message logs the stored LUA_ERRMEM text again, so that line is counted twice.
    EXPECT_FALSE(script.LuaErr(0, ""));
    EXPECT_EQ(Count(log, "CLuaScript::LuaErr LUA_ERRMEM  not enough memory"), 2u);
}

TEST_F(ScriptHost, ErroringGlobalMetamethodsCannotCrashTheHost)
{
    // gBoundBox is set before the metatable, so it is a raw global. The __index and __newindex
    // functions raise for any other name read or written afterwards.
    ASSERT_TRUE(Run("gBoundBox = 1\n"
                    "setmetatable(_G, {__index = function(t, k) error('no global ' .. k) end,\n"
                    "                  __newindex = function() error('read only') end})\n"));
    EXPECT_FALSE(script.OnImage(0, 0, 1));  // not defined; the look-up does not run __index
    EXPECT_TRUE(script.HasRun());
    // Reading a missing global through the host gives 0, not an error from __index, and HasRun
    // above stays true.
    EXPECT_EQ(Global("missing"), 0);
    EXPECT_EQ(Global("gBoundBox"), 1);
    EXPECT_EQ(script.GetGlobalString("missing"), "");
    // The number 1 is read back as the string "1". A missing global reads as "".
    EXPECT_EQ(script.GetGlobalString("gBoundBox"), "1");
}

TEST_F(ScriptHost, AllocationsPastTheLimitFailAsAMemoryError)
{
    // 4u << 20 is 4 MiB. The limit is set back right after Run so that later compiles, in this
    // test and in others, get the default.
    CLuaScript::SetMemoryLimit(4u << 20);
    LogCapture log;
    // Ten million string entries pass the 4 MiB limit while the top-level chunk runs, so the
    // compile fails with LUA_ERRMEM.
    const bool ok = Run("function OnImage() end\nlocal t = {}\nfor i = 1, 1e7 do t[i] = tostring(i) end\n");
    CLuaScript::SetMemoryLimit(CLuaScript::kDefaultMemoryLimit);
    EXPECT_FALSE(ok);
    EXPECT_EQ(script.GetLastErrorCode(), LUA_ERRMEM);
    // The memory error is logged with the hosted path in front of Lua's text.
    EXPECT_TRUE(log.Contains("CLuaScript::LuaErr LUA_ERRMEM  Lua//Trains.lua: not enough memory"));
    // the same inside an event
    CLuaScript::SetMemoryLimit(4u << 20);
    ASSERT_TRUE(Run("function OnImage() local t = {} for i = 1, 1e7 do t[i] = i end end\n"));
    CLuaScript::SetMemoryLimit(CLuaScript::kDefaultMemoryLimit);
    // A new capture, so only the lines logged by the event are looked at.
    LogCapture eventLog;
    EXPECT_FALSE(script.OnImage(0, 0, 1));
    EXPECT_EQ(script.GetLastErrorCode(), LUA_ERRMEM);
    EXPECT_TRUE(eventLog.Contains("CLuaScript::LuaErr LUA_ERRMEM  Lua//Trains.lua: not enough memory"));
    // the state is still usable: the garbage is collected and a good file runs
    WriteScript("Lua/Trains.lua", "function OnImage() n = (n or 0) + 1 end\n");
    PollScripts(&script, 1);
    EXPECT_TRUE(script.OnImage(0, 0, 1));
    EXPECT_EQ(Global("n"), 1);
}

TEST_F(ScriptHost, StopRequestEndsEndlessLoops)
{
    // Its destructor clears the stop request even if an ASSERT leaves the test early, so later
    // tests are not stopped.
    struct Reset {
        ~Reset() { RequestScriptStop(false); }
    } reset;
    // One loop is in the top-level chunk and is stopped during Run's compile. The other is in an
    // event, inside pcall inside a loop, so the stop must get past pcall and is not swallowed by
    // it.
    for (const char* text : {"while true do end\n",
                             "function OnImage() while true do pcall(function() while true do end end) end end\n"}) {
        const bool inEvent = std::string(text).find("OnImage") != std::string::npos;
        if (inEvent) {
            ASSERT_TRUE(Run(text));
        }
        // The request is made after 100 ms, while this thread is already spinning in the script.
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            RequestScriptStop(true);
        });
        LogCapture log;
        const bool ran = inEvent ? script.OnImage(0, 0, 1) : Run(text);
        stopper.join();
        // Cleared before the expectations, so the next case's Run is not stopped at once.
        RequestScriptStop(false);
        EXPECT_FALSE(ran) << text;
        EXPECT_TRUE(log.Contains("script stopped: the program is closing")) << text;
    }
    // without the request scripts run as before
    EXPECT_TRUE(Run("for i = 1, 100000 do end\n"));
}

// Scripts see coroutine.resume and coroutine.wrap exactly as the library gives
// them: results, errors with their positions, status, nesting and depth. Each case
// runs as the chunk "case" in a hosted script and in a plain state.
TEST_F(ScriptHost, CoroutinesResumeAndWrapAsTheLibraryDoes)
{
    struct Case {
        const char* code;
        const char* result;  // what pcall gives, as text
    };
    const Case cases[] = {
        {"local co = coroutine.create(function(a, b)\n"
         "  local c, d = coroutine.yield(a + b, 'y')\n"
         "  return c .. d, coroutine.status(coroutine.running()), coroutine.isyieldable()\n"
         "end)\n"
         "local r1 = show(coroutine.resume(co, 1, 2))\n"
         "local r2 = show(coroutine.resume(co, 'p', 'q'))\n"
         "return r1, r2, coroutine.status(co), show(coroutine.resume(co))",
         "true true 3 y true pq running true dead false cannot resume dead coroutine"},
        {"return coroutine.resume(coroutine.create(function() error('boom') end))", "true false case:1: boom"},
        {"return coroutine.resume(coroutine.create(function()\n"
         "  error(setmetatable({}, {__tostring = function() return 'obj' end}))\n"
         "end))",
         "true false obj"},
        {"local ok = coroutine.resume(5)", "false case:1: bad argument #1 to 'resume' (thread expected)"},
        {"return pcall(coroutine.resume, 5)", "true false bad argument #1 to 'coroutine.resume' (thread expected)"},
        {"local outer\n"
         "outer = coroutine.create(function()\n"
         "  local inner = coroutine.create(function() return coroutine.status(outer), coroutine.resume(outer) end)\n"
         "  return coroutine.resume(inner)\n"
         "end)\n"
         "return coroutine.resume(outer)",
         "true true true normal false cannot resume non-suspended coroutine"},
        {"local gen = coroutine.wrap(function(a) local b = coroutine.yield(a * 2) return b, 'done' end)\n"
         "return gen(4), gen('x')",
         "true 8 x done"},
        {"local f = coroutine.wrap(function()\n"
         "  error('boom')\n"
         "end)\n"
         "local ok = f()",
         "false case:4: case:2: boom"},
        {"local f = coroutine.wrap(function() error(42) end)\nlocal ok = f()", "false 42"},
        {"local f = coroutine.wrap(function() end)\nf()\nlocal ok = f()", "false case:3: cannot resume dead coroutine"},
        {"local f = coroutine.wrap(5)", "false case:1: bad argument #1 to 'wrap' (function expected, got number)"},
        {"return pcall(coroutine.wrap)", "true false bad argument #1 to 'coroutine.wrap' (function expected, got no value)"},
        {"local f = coroutine.wrap(function() error('in', 0) end)\nreturn pcall(f)", "true false in"},
        {"local outer = coroutine.wrap(function()\n"
         "  local inner = coroutine.wrap(function() coroutine.yield(1) coroutine.yield(2) end)\n"
         "  coroutine.yield(inner() + inner())\n"
         "  coroutine.yield(pcall(coroutine.yield, 'in pcall'))\n"
         "end)\n"
         "return outer(), outer(), outer('back')",
         "true 3 in pcall true back"},
        {"return coroutine.isyieldable(), coroutine.wrap(function() return coroutine.isyieldable() end)()",
         "true false true"},
        {"local function nest(n)\n"
         "  if n == 0 then return 0 end\n"
         "  return coroutine.wrap(function() return nest(n - 1) + 1 end)()\n"
         "end\n"
         "return nest(150)",
         "true 150"},
        // as deep as the C stack allows: each level costs what a C call of a Lua function costs
        {"local function depth(call)\n"
         "  local d = 0\n"
         "  local function dive() d = d + 1 call(dive) end\n"
         "  pcall(dive)\n"
         "  return d\n"
         "end\n"
         "local ref = depth(function(f) string.gsub('x', 'x', f) end)\n"
         "return depth(function(f) coroutine.wrap(f)() end) - ref,\n"
         "  depth(function(f) assert(coroutine.resume(coroutine.create(f))) end) - ref",
         "true 0 0"},
    };
    // Each case runs first in a plain state with the standard libraries. That gives the expected
    // text, which must also equal the row's result. The same text then runs as the hosted script.
    for (const Case& c : cases) {
        // show turns every value into text and joins them with spaces. It uses table.pack's n so
        // nils are kept. The case is loaded as the chunk "=case", so positions read "case:n:". The
        // [==[ brackets let the case's own code hold ]] safely.
        const std::string text = "function show(...)\n"
                                  "  local t = table.pack(...)\n"
                                  "  for i = 1, t.n do t[i] = tostring(t[i]) end\n"
                                  "  return table.concat(t, ' ', 1, t.n)\n"
                                  "end\n"
                                  "result = show(pcall(load([==[" +
                                  std::string(c.code) + "]==], '=case')))\n";
        lua_State* plain = luaL_newstate();
        luaL_openlibs(plain);
        // luaL_dostring must succeed, because pcall catches each case's errors.
        ASSERT_EQ(luaL_dostring(plain, text.c_str()), LUA_OK) << c.code;
        lua_getglobal(plain, "result");
        const std::string expected = lua_tostring(plain, -1);
        lua_close(plain);
        EXPECT_EQ(expected, c.result) << c.code;
        ASSERT_TRUE(Run(text)) << script.GetLastError();
        EXPECT_EQ(script.GetGlobalString("result"), expected) << c.code;
    }
}

// A scene script that is no regular file, or is far too large, is refused by
// the poll with one line naming it (not once a second); a script file that
// begins with a byte order mark or a "#" line keeps its line numbers.
TEST_F(ScriptHost, ScriptsAreReadThroughTheFileHelper)
{
    script.Create("TEST", &scene, 1);
    ASSERT_TRUE(script.Host("Lua//Trains.lua"));
    // Each case leaves Lua/Trains.lua in a form that cannot be read as source: a FIFO, a folder,
    // or a 65 MiB file (65u << 20).
    const struct {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"fifo", [] { ASSERT_EQ(mkfifo("Lua/Trains.lua", 0600), 0); }, "not a regular file"},
        {"folder", [] { std::filesystem::create_directory("Lua/Trains.lua"); }, "a folder, not a file"},
        {"huge", [] { WriteScript("Lua/Trains.lua", ""); std::filesystem::resize_file("Lua/Trains.lua", 65u << 20); },
         "too large"},
    };
    for (const auto& c : cases) {
        // remove_all clears what the last case left, including the folder.
        std::filesystem::remove_all("Lua/Trains.lua");
        c.make();
        LogCapture log;
        PollScripts(&script, 1);
        // Two polls but one logged line: the refusal is not repeated on each poll.
        PollScripts(&script, 1);
        ASSERT_EQ(log.Lines().size(), 1u) << c.what;
        EXPECT_NE(log.Lines()[0].find("CLuaScript::LuaErr ERRFILE  cannot open Lua/Trains.lua: " +
                                      std::string(c.reason)),
                  std::string::npos)
            << log.Lines()[0];
        EXPECT_FALSE(script.HasRun());
    }
    std::filesystem::remove_all("Lua/Trains.lua");

    for (const char* head : {"\xEF\xBB\xBF-- one\n", "#!/usr/bin/lua\n", "\xEF\xBB\xBF# one\n"}) {
        LogCapture log;
        EXPECT_FALSE(Run(std::string(head) + "x = 1\nerror('three')\n")) << head;
        EXPECT_TRUE(log.Contains("CLuaScript::LuaErr ERRRUN  Trains.lua:3: three")) << head;
        EXPECT_EQ(Global("x"), 1);
    }
}

// A precompiled chunk is never run, also after a byte order mark or a "#" line:
// one line names the file and says that only Lua source is run.
TEST_F(ScriptHost, PrecompiledChunksAreRefused)
{
    // The chunk is dumped from a plain state. The writer appends each block to `chunk` and returns
    // 0 so the dump goes on.
    std::string chunk; // "x = 7", as luac writes it
    {
        lua_State* L = luaL_newstate();
        ASSERT_EQ(luaL_loadstring(L, "x = 7"), LUA_OK);
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &chunk, 0);
        lua_close(L);
    }
    // Each head is tried in turn: none, a "#" line, a BOM, and a BOM with a "#" line. The dumped
    // chunk must be refused each time with one line, and x stays unset.
    for (const std::string head : {"", "#!/usr/bin/lua\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF# one\n"}) {
        LogCapture log;
        EXPECT_FALSE(Run(head + chunk)) << head;
        EXPECT_EQ(Global("x"), 0) << head;
        EXPECT_EQ(Count(log, "only Lua source is run"), 1u) << head;
        EXPECT_EQ(Count(log, "Lua/Trains.lua: a precompiled chunk"), 1u) << head;
    }
    // A "#" line before plain source still runs.
    EXPECT_TRUE(Run("#!/usr/bin/lua\nx = 7\n"));
    EXPECT_EQ(Global("x"), 7);
}

TEST_F(ScriptHost, ScriptChangedSeesNewWriteTimesAndTheCompileEvent)
{
    WriteScript("Lua/Trains.lua", "x = 1\n");
    script.Create("TEST", &scene, 1);
    // The names are "<id>-<kind>-<index>": kind 1 for run, 2 for compile, 3 for debug.
    EXPECT_EQ(script.GetRunEventName(), "TEST-1-1");
    EXPECT_EQ(script.GetCompileEventName(), "TEST-2-1");
    EXPECT_EQ(script.GetDebugEventName(), "TEST-3-1");
    ASSERT_TRUE(script.Host("Lua//Trains.lua"));
    EXPECT_TRUE(script.ScriptChanged());  // first poll: the file runs
    EXPECT_FALSE(script.ScriptChanged());
    WriteScript("Lua/Trains.lua", "x = 2\n");
    EXPECT_TRUE(script.ScriptChanged());
    EXPECT_FALSE(script.ScriptChanged());
    // the editor's save signals the compile event; the poll resets it
    platform::OpenNamedEvent("TEST-2-1")->Set();
    EXPECT_TRUE(script.ScriptChanged());
    EXPECT_FALSE(script.GetCompileEvent()->IsSet());
    EXPECT_FALSE(script.ScriptChanged());
    // A removed file is no change.
    std::filesystem::remove("Lua/Trains.lua");
    EXPECT_FALSE(script.ScriptChanged());
    // closing forgets the path and the write time
    script.CProcessData::Close();
    EXPECT_EQ(script.GetPath(), "");
    EXPECT_FALSE(script.GetCompileEvent());
    // the file is found whatever the case of its name on disk
    WriteScript("Lua/trains.lua", "found = 1\n");
    ASSERT_TRUE(script.Host("Lua//Trains.lua"));
    EXPECT_TRUE(script.ScriptChanged());
    EXPECT_TRUE(script.Compile());
    EXPECT_EQ(script.GetGlobalNumber("found"), 1);
}

TEST_F(ScriptHost, ClosedOrDestroyedScriptsAnswerNothing)
{
    ASSERT_TRUE(Run("function OnImage() end\nv = 3\n"));
    // The static GetLuaNumber reads from the script that was hosted last.
    EXPECT_EQ(CLuaScript::GetLuaNumber("v"), 3);
    script.Close();
    EXPECT_EQ(script.GetState(), nullptr);
    EXPECT_FALSE(script.OnImage(0, 0, 1));
    EXPECT_FALSE(script.Compile());
    // After Close it reads 0, and so does every event and compile on this script.
    EXPECT_EQ(CLuaScript::GetLuaNumber("v"), 0);
    {
        CLuaScript other;
        other.Create("TEST", &scene, 2);
        ASSERT_TRUE(other.Host("Lua//Trains.lua"));
        // Hosting `other` makes it the last hosted script. Its destruction at the end of the block
        // resets the pointer to null.
        EXPECT_EQ(g_LastHostedScript, &other);
    }
    EXPECT_EQ(g_LastHostedScript, nullptr);  // never left pointing at a dead script
    EXPECT_EQ(CLuaScript::GetLuaNumber("v"), 0);
}

TEST_F(ScriptHost, TheLastHostedScriptServesTheSceneGlobals)
{
    WriteScript("Lua/Tracks.lua", "gSceneSz = 1111\ngBoundBox = 0\n");
    WriteScript("Lua/Trains.lua", "gSceneSz = 2222\n");
    WriteScript("Lua/Options.lua", "gSceneSz = 2048.75\ngBoundBox = 1\n");
    // Tracks.lua, Trains.lua and Options.lua all set gSceneSz.
    CLuaScript scripts[kSceneScriptCount];
    ASSERT_TRUE(HostSceneScripts(scripts, &scene));
    // scripts[2] is hosted last, and the values read through g_InputState are the ones Options.lua
    // sets: 2048.75 and 1.
    EXPECT_EQ(g_LastHostedScript, &scripts[2]);
    for (const CLuaScript& s : scripts)
        EXPECT_TRUE(s.HasRun()) << s.GetPath();
    // scripts[0] was created with the id "IDSTR" and index 0.
    EXPECT_EQ(scripts[0].GetRunEventName(), "IDSTR-1-0");
    EXPECT_FLOAT_EQ(float(g_InputState.GetValue("gSceneSz")), 2048.75f);
    EXPECT_EQ(g_InputState.GetValue("gBoundBox"), 1);
    EXPECT_EQ(g_InputState.GetValue("nothing"), 0);
    // After closing, the scene globals read 0 and each script's path is empty.
    CloseSceneScripts(scripts, kSceneScriptCount);
    EXPECT_EQ(g_InputState.GetValue("gSceneSz"), 0);
    EXPECT_EQ(scripts[2].GetPath(), "");
}

} // namespace

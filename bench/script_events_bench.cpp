// Per-frame cost of the script events: "OnObj" in Trains.lua for each flagged
// model, then "OnImage" in all three scripts, each block under the Lua lock, with
// the program's own scripts against a scene that only records the calls. The
// frame budget at 60 frames per second is 16.7 ms.
// The debugger's line hook: the cost of one line event while breakpoints are
// set (none of them reached), against the same loop with the hook off.
#include <benchmark/benchmark.h>

#include "app/script/LuaLock.h"
#include "app/script/LuaScript.h"
#include "app/script/SceneScripts.h"
#include "app/script/ScriptScene.h"
#include "foundation/core/Versions.h"
#include "platform/Speech.h"

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

class Scene final : public IScriptScene {
public:
    struct Model {
        int id;
        bool flagged;
        CVec3 pos, rot;
    };
    std::vector<Model> models;
    int Load3DS(const std::string&, const CVec3& pos, float, bool, bool subtils) override
    {
        models.push_back({int(models.size()), subtils, pos, CVec3()});
        return 100;
    }
    void Clear3DS() override { models.clear(); }
    void SetModelPosRot(int id, const CVec3& pos, const CVec3& rot) override
    {
        for (Model& m : models)
            if (m.id == id) {
                m.pos = pos;
                m.rot = rot;
                return;
            }
    }
};

class Silent final : public platform::SpeechBackend {
public:
    void Speak(const std::string&) override {}
};

void Frame(CLuaScript* scripts, Scene& scene)
{
    for (size_t i = 0; i < scene.models.size(); ++i) {
        const Scene::Model m = scene.models[i];
        if (!m.flagged)
            continue;
        EnterLuaLock();
        scripts[1].OnObj(m.id, m.pos, m.rot);
        LeaveLuaLock();
    }
    EnterLuaLock();
    for (int k = 0; k < kSceneScriptCount; ++k)
        scripts[k].OnImage(0, 0, k);
    LeaveLuaLock();
}

// extra = models loaded with the collision flag on top of the shipped ones
void BM_FrameEvents(benchmark::State& state)
{
    CVersions::SetSpeechBackend(std::make_unique<Silent>());
    char tmpl[] = "/tmp/qm_script_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const auto old = std::filesystem::current_path();
    std::filesystem::copy(std::string(QM_DATA_DIR) + "/Lua", dir + "/Lua");
    std::filesystem::current_path(dir);
    {
        Scene scene;
        CLuaScript scripts[kSceneScriptCount];
        if (!HostSceneScripts(scripts, &scene) || !scripts[1].HasRun()) {
            state.SkipWithError("the scene scripts did not run");
        } else {
            for (int i = 0; i < state.range(0); ++i)
                scene.Load3DS("extra", CVec3(float(i), 0.0f, 0.0f), 1.0f, false, true);
            int flagged = 0;
            for (const auto& m : scene.models)
                flagged += m.flagged;
            for (auto _ : state)
                Frame(scripts, scene);
            state.counters["flagged_models"] = flagged;
        }
        CloseSceneScripts(scripts, kSceneScriptCount);
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FrameEvents)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

// A loop whose body has a blank line and a comment, and a function never called
// (ns_per_line_event: the time of a call over its line events)
// that holds the breakpoints (on code lines and on lines without code).
const char* kLoopScript =
    "function OnImage(a, b, index)\n"  // 0
    "  local x = 0\n"                  // 1
    "  for i = 1, 20000 do\n"          // 2
    "    x = x + i\n"                  // 3
    "\n"                               // 4
    "    -- a comment\n"               // 5
    "    x = x - 1\n"                  // 6
    "  end\n"                          // 7
    "  return x\n"                     // 8
    "end\n"                            // 9
    "function Never()\n"               // 10
    "  while true do\n"                // 11
    "    y = 1\n"                      // 12
    "\n"                               // 13
    "  end\n"                          // 14
    "end\n";                           // 15

// Line events of one OnImage call of the script, counted by a hook of its own.
int64_t LineEventsPerCall(const char* text)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, text);
    static int64_t events;
    events = 0;
    lua_sethook(L, [](lua_State*, lua_Debug*) { ++events; }, LUA_MASKLINE, 0);
    lua_getglobal(L, "OnImage");
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 0);
    lua_pushinteger(L, 0);
    lua_call(L, 3, 0);
    lua_close(L);
    return events;
}

// OnImage of the script as Tracks.lua with its editor open and the breakpoints
// set (the line hook on while there is one).
void TimeDebugged(benchmark::State& state, const char* text, const std::vector<int>& breakpoints)
{
    char tmpl[] = "/tmp/qm_line_hook_bench_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const auto old = std::filesystem::current_path();
    std::filesystem::create_directories(dir + "/Lua");
    std::filesystem::current_path(dir);
    std::ofstream(kSceneScriptPaths[0], std::ios::binary) << text;
    {
        Scene scene;
        CLuaScript script;
        script.Create(kScriptEventPrefix, &scene, 0);
        if (!script.Host(kSceneScriptPaths[0]) || !script.Compile()) {
            state.SkipWithError("the script did not run");
        } else {
            const DebugLinkPtr link = script.GetLink();
            link->SetPoster([](std::function<void()> fn) {
                fn();
                return true;
            });
            link->OpenEditor([] {});
            script.AttachDebugger(true);
            link->SetBreakpoints(breakpoints);
            link->Report(link->IsDebugging());
            for (auto _ : state)
                benchmark::DoNotOptimize(script.OnImage(0, 0, 0));
            state.counters["ns_per_line_event"] =
                benchmark::Counter(double(LineEventsPerCall(text)) * 1e-9,
                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
            link->Close();
        }
        script.Close();
        script.CProcessData::Close();
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

// range(0): 1 with the breakpoints set (the hook on), 0 without (the hook off)
void BM_LineHook(benchmark::State& state)
{
    TimeDebugged(state, kLoopScript, state.range(0) ? std::vector<int>{10, 11, 12, 13, 14} : std::vector<int>{});
}
BENCHMARK(BM_LineHook)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The loop with a branch it never takes, holding a comment and a blank line
// with breakpoints: the running function itself has breakpoints without code
// to look out for at each event.
const char* kBranchScript =
    "function OnImage(a, b, index)\n"  // 0
    "  local x = 0\n"                  // 1
    "  for i = 1, 20000 do\n"          // 2
    "    x = x + i\n"                  // 3
    "    if x < 0 then\n"              // 4
    "      -- never\n"                 // 5
    "      x = 0\n"                    // 6
    "\n"                               // 7
    "    end\n"                        // 8
    "    x = x - 1\n"                  // 9
    "  end\n"                          // 10
    "  return x\n"                     // 11
    "end\n";                           // 12

void BM_LineHookWithBreakpointsInTheFunction(benchmark::State& state)
{
    TimeDebugged(state, kBranchScript, {5, 7});
}
BENCHMARK(BM_LineHookWithBreakpointsInTheFunction)->Unit(benchmark::kMicrosecond);

// A recursion 10 000 calls deep in each frame, with a breakpoint set in a
// function never called (1) or none (0).
const char* kDeepScript =
    "function Deep(k) if k == 0 then return 0 end\n"  // 0
    "  return Deep(k - 1) + 1 end\n"                  // 1
    "function OnImage(a, b, index)\n"                 // 2
    "  return Deep(10000)\n"                          // 3
    "end\n"                                           // 4
    "function Never()\n"                              // 5
    "  y = 1\n"                                       // 6
    "end\n";                                          // 7

void BM_DeepRecursion(benchmark::State& state)
{
    TimeDebugged(state, kDeepScript, state.range(0) ? std::vector<int>{6} : std::vector<int>{});
}
BENCHMARK(BM_DeepRecursion)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

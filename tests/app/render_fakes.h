#pragma once
// The scene and window sides of the render loop as the loop tests see them.
#include "app/shell/RenderLoop.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// One log of the calls the loop makes into scene and host, in order.
struct Calls {
    std::vector<std::string> list;
    void Add(std::string s) { list.push_back(std::move(s)); }
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& s : list)
            n += s.rfind(prefix, 0) == 0;
        return n;
    }
    // The calls that start with one of the prefixes, in order.
    std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const
    {
        std::vector<std::string> out;
        for (const auto& s : list)
            for (const char* p : prefixes)
                if (s.rfind(p, 0) == 0)
                    out.push_back(s);
        return out;
    }
};

struct FakeHost final : IRenderHost {
    explicit FakeHost(Calls& c) : calls(c) {}
    Calls& calls;
    bool glOk = true;
    bool InitGL() override
    {
        calls.Add("InitGL");
        return glOk;
    }
    void ReleaseGL() override { calls.Add("ReleaseGL"); }
    void SetVSync(bool on) override { calls.Add(std::string("SetVSync ") + (on ? "1" : "0")); }
    void PostShowPanel() override { calls.Add("ShowPanel"); }
    void PostFullScreen(bool on) override { calls.Add(std::string("FullScreen ") + (on ? "1" : "0")); }
    void PostEndInputCapture() override { calls.Add("EndCapture"); }
    void ThreadEnded() override { calls.Add("ThreadEnded"); }
};

// A scene that does nothing; a fake overrides what it watches.
struct QuietScene : IRenderScene {
    bool Create() override { return true; }
    void Resize(int, int) override {}
    void SelectView(int) override {}
    void CopyPoseToView0() override {}
    void RenderFrame(unsigned) override {}
    void SetFrameRate(int) override {}
    void SetWireframe(bool) override {}
    void SetSpeedFactor(float) override {}
    void ToggleScriptEditors(bool) override {}
    void PollScripts() override {}
    void Free() override {}
};

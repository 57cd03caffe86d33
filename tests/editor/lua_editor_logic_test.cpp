// The script editor window's logic that needs no display: its accelerator
// table and title.
#include "editor/window/AccelTable.h"
#include "editor/window/LuaEditor.h"
#include "platform/VirtualKeys.h"

#include <gtest/gtest.h>

using platform::kModAltKey;
using platform::kModCtrlKey;
using platform::kModNone;
using platform::kModShiftKey;

// The table under CLuaEditor::kAccelId must hold exactly the 18 bindings listed below, one case
// per entry; some commands come from two keys, such as 57634 from 'C' or key 45, both with Ctrl.
TEST(LuaEditorAccelerators, Table128MapsEveryKeyToItsCommand)
{
    CAccelTable t;
    ASSERT_TRUE(t.LoadResource(CLuaEditor::kAccelId));
    EXPECT_EQ(t.Entries().size(), 18u);
    struct Case {
        int vk;
        unsigned mods;
        unsigned command;
    };
    const Case cases[] = {
        {120, kModNone, 40013},          {116, kModNone, 40012},          {117, kModNone, 40015},
        {'C', kModCtrlKey, 57634},       {45, kModCtrlKey, 57634},        {'X', kModCtrlKey, 57635},
        {46, kModShiftKey, 57635},       {'V', kModCtrlKey, 57637},       {45, kModShiftKey, 57637},
        {'Z', kModCtrlKey, 57643},       {8, kModAltKey, 57643},          {'Y', kModCtrlKey, 57644},
        {'F', kModCtrlKey, 57636},       {'H', kModCtrlKey, 57641},       {114, kModNone, 32778},
        {114, kModShiftKey, 32779},      {'A', kModCtrlKey, 57642},       {'S', kModCtrlKey, 57603},
        // modifiers must match exactly
        {'C', kModNone, 0},              {'C', kModCtrlKey | kModShiftKey, 0}, {120, kModCtrlKey, 0},
        {45, kModNone, 0},               {8, kModNone, 0},
    };
    // Translate returns 0 where no entry matches both the key and the whole modifier set, so an
    // extra Shift or a missing Ctrl gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(t.Translate(c.vk, c.mods), c.command) << "vk " << c.vk << " mods " << c.mods;
}

TEST(LuaEditorAccelerators, MalformedTablesAreRefused)
{
    const uint8_t one[8] = {0x81, 0, 120, 0, 0x4D, 0x9C, 0, 0};
    CAccelTable t;
    // A single whole entry of 8 bytes is a valid table.
    EXPECT_TRUE(t.Load(one, 8));
    EXPECT_EQ(t.Translate(120, 0), 40013u);
    EXPECT_FALSE(t.Load(one, 7));  // not whole entries
    // A refused load leaves the table unloaded instead of keeping the one loaded before, which is
    // why Translate(120, 0) returns 0 at the end.
    EXPECT_FALSE(t.IsLoaded());
    const uint8_t unterminated[8] = {0x01, 0, 120, 0, 0x4D, 0x9C, 0, 0};
    EXPECT_FALSE(t.Load(unterminated, 8));
    uint8_t trailing[16] = {0x81, 0, 120, 0, 0x4D, 0x9C, 0, 0, 0x01, 0, 116, 0, 0x4C, 0x9C, 0, 0};
    // The first eight bytes here are those of one, which loads alone, so the extra eight are what
    // make it fail.
    EXPECT_FALSE(t.Load(trailing, 16));
    EXPECT_FALSE(t.Load(nullptr, 0));
    EXPECT_EQ(t.Translate(120, 0), 0u);
}

TEST(LuaEditorTitle, PathInBracketsAndModifiedMark)
{
    // The modified mark and the space take the same place, so the title keeps its length when the
    // mark toggles, and an empty path still gets its brackets.
    EXPECT_EQ(LuaEditorTitle("Lua/Tracks.lua", true), "LuaEdit [Lua/Tracks.lua]*");
    EXPECT_EQ(LuaEditorTitle("Lua/Tracks.lua", false), "LuaEdit [Lua/Tracks.lua] ");
    EXPECT_EQ(LuaEditorTitle("", false), "LuaEdit [] ");
}


// The panel's rules without a browser: mouse-ups into store items, stored items
// into page scripts, the placement beside the owner and the shape's region.
#include "app/panel/PanelRegion.h"
#include "app/panel/PanelRules.h"
#include "foundation/image/BmpFile.h"
#include "built_in_paths.h"
#include "work_folder.h"

#include <QFile>
#include <algorithm>
#include <QImage>
#include <QRegularExpression>
#include <array>
#include <gtest/gtest.h>

namespace {

// The document path passed with each mouse-up; PanelPageFromUrl reduces it to "Options", which
// every resulting item must carry as its page.
const std::string kOptionsUrl = "/opt/quillmont/html/Options.htm";

// One input report with the value and checked text its stored item must end up with; going by the
// cases, the report holds class, name, the element's state before the click, and the element's
// value.
struct MouseUpCase {
    const char* what;
    PanelInputReport report;
    const char* value;
    const char* checked;
};

TEST(PanelMouseUp, InputsBecomeItemsAdjustedByClass)
{
    // Checkboxes turn their prior state into "0" or "1"; toggles follow the "active" in their
    // class, not the flag; sliders keep the integer part ("042.7" gives "42", no number gives
    // "0"); the red button keeps its value and is armed with "1"; any other class, including a
    // checkbox class with extra words, keeps the element's value with "-1".
    const MouseUpCase cases[] = {
        {"checked box is being unchecked", {"styledCheckbox", "wireframe", true, "on"}, "0", "0"},
        {"unchecked box is being checked", {"styledCheckbox", "wireframe", false, "on"}, "1", "1"},
        {"active toggle is being switched off", {"toggleButton active", "TrackOn", false, "Edit"}, "1", "0"},
        {"inactive toggle is being switched on", {"toggleButton", "TrackOn", true, "Edit"}, "0", "-1"},
        {"slider value as an integer", {"rangeSlider", "framerate", false, "042.7"}, "42", "0"},
        {"slider without a number", {"rangeSlider", "framerate", false, "abc"}, "0", "0"},
        {"red button is armed", {"styledButtonRed", "Clear", false, "Clear"}, "Clear", "1"},
        {"other classes keep what the element says", {"fancy", "x", true, "v"}, "v", "-1"},
        {"checkbox rule needs the exact class", {"styledCheckbox big", "y", true, "on"}, "on", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty pending page means no tab is waiting, so none of these reports can be held back
        // as a page switch.
        const PanelMouseUp r = PanelOnMouseUp(c.report, kOptionsUrl, "");
        // Asserted rather than expected, since the item fields checked next mean nothing without
        // an update.
        ASSERT_TRUE(r.update);
        EXPECT_FALSE(r.setPending);
        EXPECT_EQ(r.item.page, "Options");
        EXPECT_EQ(r.item.name, c.report.name);
        EXPECT_EQ(r.item.className, c.report.className);
        EXPECT_EQ(r.item.value, c.value);
        EXPECT_EQ(r.item.checked, c.checked);
    }
}

TEST(PanelMouseUp, TabNamesThePendingPageOnlyWhenNoneWaits)
{
    // For a tab, the report's value names the page to switch to.
    const PanelInputReport tab{"tab", "", false, "Trains"};
    PanelMouseUp r = PanelOnMouseUp(tab, kOptionsUrl, "");
    EXPECT_TRUE(r.setPending);
    EXPECT_EQ(r.pendingPage, "Trains");
    EXPECT_FALSE(r.update);

    // A page already pending blocks the new tab, and the tab still produces no update.
    r = PanelOnMouseUp(tab, kOptionsUrl, "Tracks");
    EXPECT_FALSE(r.setPending) << "a waiting page is not replaced";
    EXPECT_FALSE(r.update);

    // "tab active" is not the exact class, so it falls through to an ordinary item update.
    r = PanelOnMouseUp({"tab active", "", false, "Trains"}, kOptionsUrl, "");
    EXPECT_FALSE(r.setPending) << "only the exact class is a tab";
    EXPECT_TRUE(r.update);
}

TEST(PanelMouseUp, PageIsTheDocumentFileWithoutExtension)
{
    // Query and fragment are dropped, backslashes separate folders too, only the last extension is
    // removed ("Trains.page.htm" gives "Trains.page"), and a name without one stays whole.
    EXPECT_EQ(PanelPageFromUrl("file:///a/b/Tracks.htm"), "Tracks");
    EXPECT_EQ(PanelPageFromUrl("/a/b.c/Trains.page.htm?x=1#top"), "Trains.page");
    EXPECT_EQ(PanelPageFromUrl("C:\\prog\\html\\Options.htm"), "Options");
    EXPECT_EQ(PanelPageFromUrl("/a/noext"), "noext");
}

TEST(PanelPush, ScriptsFollowTheClassRulesAndEscapeValues)
{
    CHtmlItemStore store;
    // Below the framerate slider's range, so the push must show the minimum, 10, not the stored
    // "-5".
    store.Update({"Options", "framerate", "-5", "0", "rangeSlider"});
    store.Update({"Options", "vsync", "1", "1", "styledCheckbox"});
    store.Update({"Options", "fullscreen", "-1", "-1", "styledcheckbox"}); // class compared without case
    store.Update({"Options", "Clear", "Clear", "1", "styledButtonRed"});
    // A quote, a closing script tag and a backslash, each of which must be escaped inside the
    // pushed string literal.
    store.Update({"Options", "note", "a\"b</script>\\", "0", "text"});
    store.Update({"Options", "TrackOn", "0", "0", "toggleButton"});
    store.Update({"Trains", "Speed", "100", "0", "rangeSlider"});

    // The indexes checked below assume scripts come in the order the items were stored, with Clear
    // skipped.
    const std::vector<std::string> s = PanelPushScripts(store, "Options");
    // Seven items stored: Clear is never pushed and Trains/Speed belongs to another page, leaving
    // five.
    ASSERT_EQ(s.size(), 5u) << "the red button is never pushed, other pages not at all";
    EXPECT_NE(s[0].find("getElementsByName(\"framerate\")"), std::string::npos);
    EXPECT_NE(s[0].find("e.value=\"10\""), std::string::npos) << "below its range: the minimum: " << s[0];
    EXPECT_NE(s[1].find("e.checked=true"), std::string::npos) << s[1];
    EXPECT_NE(s[2].find("e.checked=false"), std::string::npos) << "only a checked text of 1 checks: " << s[2];
    EXPECT_NE(s[3].find("e.value=\"a\\\"b\\u003c/script>\\\\\""), std::string::npos) << s[3];
    // A toggle is pushed as a call rather than a property; its stored value "0" gives false.
    EXPECT_EQ(s[4], "updateToggleButtonState(false);");
    for (const auto& script : s)
        EXPECT_EQ(script.find("setAttribute"), std::string::npos) << "properties, not attributes";

    // pushing reset the red button: a following lookup finds it disarmed
    EXPECT_EQ(store.Lookup("Options", "Clear"), "0");
}

// The value a stored slider text gives the page (what the push sets) and the
// program (what the render thread takes): one range, both sides.
TEST(PanelSlider, PageAndProgramTakeTheSameValueInTheSlidersRange)
{
    // One stored slider text and the integer that both the program and the push must agree on.
    struct Case {
        const char* page;
        const char* name;
        const char* stored; // nullptr: no item
        int value;          // -1: missing, the page keeps its own, the program its current one
    };
    // framerate is held to 10..120 and Speed to 0..200; an overflowing text clamps to the maximum,
    // an empty or non-numeric one gives nothing, and a name without a range is only held at zero
    // from below.
    const Case cases[] = {
        {"Options", "framerate", "60", 60},   {"Options", "framerate", "-5", 10},  {"Options", "framerate", "0", 10},
        {"Options", "framerate", "10", 10},   {"Options", "framerate", "120", 120}, {"Options", "framerate", "121", 120},
        {"Options", "framerate", "99999999999", 120}, {"Options", "framerate", "", -1}, {"Options", "framerate", "abc", -1},
        {"Options", "framerate", nullptr, -1}, {"Trains", "Speed", "100", 100}, {"Trains", "Speed", "-3", 0},
        {"Trains", "Speed", "250", 200},      {"Trains", "Speed", "0", 0},       {"Trains", "Speed", "", -1},
        {"Trains", "Other", "-7", 0},          {"Trains", "Other", "5000", 5000}, // not a page slider: never negative
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.page) + "/" + c.name + "=" + (c.stored ? c.stored : "(none)");
        CHtmlItemStore store;
        if (c.stored)
            store.Update({c.page, c.name, c.stored, "0", "rangeSlider"});
        int taken = -1;
        // On false, taken is reset so a rejected text compares as missing whatever the call wrote.
        if (!PanelSliderValue(c.page, c.name, store.Lookup(c.page, c.name), taken))
            taken = -1;
        EXPECT_EQ(taken, c.value) << what;
        // The same store is pushed to check that the page receives the very value the program
        // took.
        const std::vector<std::string> pushed = PanelPushScripts(store, c.page);
        if (c.value < 0) {
            EXPECT_TRUE(pushed.empty()) << what;
        } else {
            ASSERT_EQ(pushed.size(), 1u) << what;
            EXPECT_NE(pushed[0].find("e.value=\"" + std::to_string(c.value) + "\""), std::string::npos)
                << what << ": " << pushed[0];
        }
    }
}

// Every slider of the shipped pages has the range the program applies.
TEST(PanelSlider, ShippedPagesUseTheSharedRanges)
{
    // Finds inputs whose class is exactly rangeSlider, then their double-quoted name, min and max
    // attributes.
    const QRegularExpression input("<input[^>]*class=\"rangeSlider\"[^>]*>");
    const QRegularExpression attr("(name|min|max)=\"([^\"]*)\"");
    int sliders = 0;
    for (const char* page : {"Options", "Tracks", "Trains"}) {
        QFile f(QString::fromStdString(ShippedData()) + "/html/" + page + ".htm");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page;
        const QString html = QString::fromUtf8(f.readAll());
        for (auto m = input.globalMatch(html); m.hasNext();) {
            std::string name;
            // Left at -1 so an input lacking min or max fails the comparison with the program's
            // range.
            int min = -1, max = -1;
            for (auto a = attr.globalMatch(m.next().captured(0)); a.hasNext();) {
                const auto am = a.next();
                if (am.captured(1) == "name")
                    name = am.captured(2).toStdString();
                else
                    (am.captured(1) == "min" ? min : max) = am.captured(2).toInt();
            }
            // A null range means the program applies no range to a slider the page ships.
            const PanelSliderRange* range = PanelSliderRangeOf(page, name);
            ASSERT_NE(range, nullptr) << page << "/" << name;
            EXPECT_EQ(range->min, min) << page << "/" << name;
            EXPECT_EQ(range->max, max) << page << "/" << name;
            ++sliders;
        }
    }
    // Guards against the pattern silently matching no slider at all.
    EXPECT_EQ(sliders, 2);
}

TEST(PanelPush, JsonQuoteEscapesEverythingAStringLiteralCannotHold)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"plain 60", "\"plain 60\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {std::string("x\0y\x1f", 4), "\"x\\u0000y\\u001f\""},
        {"');alert(1);('", "\"');alert(1);('\""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(JsonQuote(in), out);
}

TEST(PanelPlacement, RightEdgeOfTheClientAreaReachingOverTheCaption)
{
    // The expected numbers fit a panel 460 wide whose right edge is the client's (440 + 460 = 900
    // = 100 + 800) and which starts 38 pixels above the client top while ending at its bottom (12
    // + 638 = 650 = 50 + 600).
    const PanelRect r = PanelPlacement({100, 50, 800, 600});
    EXPECT_EQ(r.x, 440);
    EXPECT_EQ(r.y, 12);
    EXPECT_EQ(r.width, 460);
    EXPECT_EQ(r.height, 638);
    EXPECT_EQ(PanelMarginScript(48, 80),
              "document.body.style.marginLeft='48px'; document.body.style.marginTop='80px';");
}

TEST(PanelRegion, NearlyBlackPixelsAreCutAndRunsEndAtTheWidth)
{
    // Seven pixels of three bytes give 21 bytes, which QImage pads to 24 per row, so the view must
    // step by bytesPerLine, not by the width.
    QImage img(7, 3, QImage::Format_BGR888); // odd width: padded rows
    img.fill(qRgb(0, 0, 0));
    // With the threshold of 32 passed below, a pixel is kept once any one channel reaches 32.
    img.setPixel(0, 0, qRgb(31, 31, 31)); // cut
    img.setPixel(1, 0, qRgb(32, 0, 0));   // kept
    img.setPixel(2, 0, qRgb(0, 0, 32));   // kept
    img.setPixel(4, 0, qRgb(0, 40, 0));   // kept, a second run
    for (int x = 3; x < 7; ++x)
        img.setPixel(x, 2, qRgb(200, 200, 200)); // a run to the row's end
    // 24 bits per pixel, matching the three-byte BGR rows filled above.
    const PictureView view{img.width(), img.height(), 24, img.constBits(), ptrdiff_t(img.bytesPerLine())};
    std::vector<RegionRun> runs;
    ASSERT_TRUE(RegionRunsFromPicture(view, 32, 100, runs));
    ASSERT_EQ(runs.size(), 3u);
    // Runs are one row tall with exclusive right and bottom: pixels 1 and 2 of row 0 give left 1,
    // right 3, top 0, bottom 1; black pixel 3 ends the run, so pixel 4 starts a second one.
    EXPECT_EQ((std::array{runs[0].left, runs[0].top, runs[0].right, runs[0].bottom}), (std::array{1, 0, 3, 1}));
    EXPECT_EQ((std::array{runs[1].left, runs[1].right}), (std::array{4, 5}));
    EXPECT_EQ((std::array{runs[2].left, runs[2].top, runs[2].right, runs[2].bottom}), (std::array{3, 2, 7, 3}));
    // Three runs exceed a limit of two, so the call reports failure.
    EXPECT_FALSE(RegionRunsFromPicture(view, 32, 2, runs)) << "more runs than allowed";
    // An empty view succeeds and leaves the vector empty, clearing the runs of the earlier call.
    EXPECT_TRUE(RegionRunsFromPicture(PictureView{}, 32, 100, runs));
    EXPECT_TRUE(runs.empty());
}

// An 8-bit grey BMP of a checkerboard in squares of `cell` pixels.
std::vector<uint8_t> CheckerBmp(int size, int cell)
{
    // A negative height stores rows top-down; the 256-entry palette maps each byte to the same
    // grey.
    BitmapInfo info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biClrUsed = 256;
    for (int i = 0; i < 256; ++i)
        info.bmiColors[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    std::vector<uint8_t> bits(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            bits[size_t(y) * size_t(size) + size_t(x)] = ((x / cell + y / cell) % 2) ? 255 : 0;
    return BuildBmpFile(info, bits.data());
}

void WriteBytes(const WorkFolder& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    // Bytes are copied into a string because WorkFolder::Write takes text.
    dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

TEST(PanelRegion, ShapeFileIsTheShippedKindOfBmpAndItsRunsAreBounded)
{
    WorkFolder dir("region");
    QImage grey(5, 2, QImage::Format_Indexed8);
    grey.setColorCount(256);
    for (int i = 0; i < 256; ++i)
        grey.setColor(i, qRgb(i, i, i));
    grey.fill(0);
    // 32 is exactly the threshold, so pixels 2 and 3 of row 1 form one run, left 2 to right 4.
    grey.setPixel(2, 1, 32);
    grey.setPixel(3, 1, 255);
    ASSERT_TRUE(grey.save("grey.bmp"));
    QImage rgb(9, 1, QImage::Format_RGB888);
    rgb.fill(qRgb(90, 60, 40));
    // Nine three-byte pixels per row, so reading must handle row padding; its run has to reach
    // right 9.
    ASSERT_TRUE(rgb.save("odd.bmp"));
    ASSERT_TRUE(rgb.save("shape.png"));
    // One bit per pixel is not among the accepted depths.
    ASSERT_TRUE(rgb.convertToFormat(QImage::Format_Mono).save("mono.bmp"));
    dir.Write("shape.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='3000' height='3000'/>");
    dir.Write("garbage.bmp", "BM not a picture");
    WriteBytes(dir, "checker.bmp", CheckerBmp(300, 1)); // 45 000 runs
    WriteBytes(dir, "blocks.bmp", CheckerBmp(300, 15)); // 10 runs a row, 3000 in all
    // a header saying 5000 x 5000: refused before anything is decoded
    std::vector<uint8_t> huge = CheckerBmp(4, 1);
    // 5000 as four little-endian bytes, written over the width field at offset 18 and the height
    // field at offset 22 of the standard BMP headers.
    const uint8_t side[4] = {0x88, 0x13, 0, 0}; // 5000
    std::copy(side, side + 4, huge.begin() + 18);
    std::copy(side, side + 4, huge.begin() + 22);
    WriteBytes(dir, "huge.bmp", huge);
    std::vector<uint8_t> cut = CheckerBmp(300, 15);
    // Halving the file leaves a header that promises more pixel data than the file holds.
    cut.resize(cut.size() / 2);
    WriteBytes(dir, "cut.bmp", cut);

    struct Case {
        const char* file;
        size_t runs;       // when read
        const char* why;   // nullptr: read
    };
    // ODD.BMP finds odd.bmp; checker exceeds the cap of 10000 runs; huge reports its 25 000 000
    // pixels against the limit.
    const Case cases[] = {
        {"grey.bmp", 1, nullptr},
        {"ODD.BMP", 1, nullptr}, // the path is resolved without regard to case
        {"blocks.bmp", 3000, nullptr},
        {"checker.bmp", 0, "more than 10000 rectangles"},
        {"shape.png", 0, "not an uncompressed 8, 24 or 32-bit BMP"},
        {"shape.svg", 0, "not an uncompressed 8, 24 or 32-bit BMP"},
        {"mono.bmp", 0, "not an uncompressed 8, 24 or 32-bit BMP"},
        {"garbage.bmp", 0, "the BMP header does not match the file"},
        {"huge.bmp", 0, "25000000 pixels, more than 16777216"},
        {"cut.bmp", 0, "the BMP header does not match the file"},
        {"map\\missing.bmp", 0, "not found"},
    };
    for (const Case& c : cases) {
        // Seeded with one stale run: a failure must leave the vector empty and a success replace
        // the seed.
        std::vector<RegionRun> runs{{1, 1, 2, 2}};
        std::string why;
        EXPECT_EQ(RegionRunsFromFile(c.file, 32, runs, why), c.why == nullptr) << c.file << ": " << why;
        EXPECT_EQ(runs.size(), c.runs) << c.file;
        // The reason is compared only for failures.
        if (c.why) {
            EXPECT_EQ(why, c.why) << c.file;
        }
    }
    std::vector<RegionRun> runs;
    std::string why;
    ASSERT_TRUE(RegionRunsFromFile("grey.bmp", 32, runs, why));
    EXPECT_EQ((std::array{runs[0].left, runs[0].top, runs[0].right}), (std::array{2, 1, 4}));
    ASSERT_TRUE(RegionRunsFromFile("odd.bmp", 32, runs, why));
    EXPECT_EQ(runs[0].right, 9);
}

} // namespace

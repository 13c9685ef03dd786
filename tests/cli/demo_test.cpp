// `vekt-render demo`: every effect built gets an image on the contact sheet, and the sheet
// opens in a browser with every image loading.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "front/text.h"
#include "tests/cli/program.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// Runs the demo command at 160x90 into a scratch folder, then checks the gallery it leaves against
// the bundles built, the program's own describe and render commands, and a headless chromium where
// one is found. The Demo fixture holds the run and its folder in statics, so the tests of a suite
// read one gallery, and they check the exit status before trusting it. Page checks are text
// searches over index.html and depend on its exact markup. ContactSheetInBrowser is a suite of its
// own, so GoogleTest runs the inherited suite set-up, and with it the demo, again for it.
std::string textOf(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps page order and repeats, so a caller can detect an image listed twice. Only tags with src
// directly after img match.
std::vector<std::string> imagesOn(const std::string& page)
{
    std::vector<std::string> images;
    const std::regex image("<img src=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), image); it != std::sregex_iterator(); ++it) {
        images.push_back((*it)[1]);
    }
    return images;
}

int bundlesBuilt()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(bundleFolder())) {
        count += entry.path().filename().string().ends_with(".ofx.bundle") ? 1 : 0;
    }
    return count;
}

// One demo for all the tests here: it is the slowest thing they do.
class Demo : public ::testing::Test {
protected:
    // The folder comes first because the run's arguments need its path.
    static void SetUpTestSuite()
    {
        folder = new ScratchFolder;
        run = new ProgramRun(vektRender({"demo", folder->file("gallery"), "--size", "160x90"}));
    }

    // The pointers are left as they are; the next suite's set-up assigns both before a test reads
    // them.
    static void TearDownTestSuite()
    {
        delete run;
        delete folder;
    }

    static std::filesystem::path gallery() { return folder->path() / "gallery"; }

    static ScratchFolder* folder;
    static ProgramRun* run;
};

ScratchFolder* Demo::folder = nullptr;
ProgramRun* Demo::run = nullptr;

TEST_F(Demo, ShowsEveryEffectBuiltBesideItsSources)
{
    ASSERT_EQ(run->status, 0) << run->err;
    const auto images = imagesOn(textOf(gallery() / "index.html"));
    // The 2 stands for the source images, so 10 bundles need 12 images on the page.
    EXPECT_EQ(static_cast<int>(images.size()), 2 + bundlesBuilt());
    // A set drops repeats, so equal sizes mean no duplicates. Without this, an image shown twice
    // could hide a missing one in the count above.
    EXPECT_EQ(std::set<std::string>(images.begin(), images.end()).size(), images.size());
    for (const std::string& image : images) {
        const PixelFile file = readPixels(gallery() / image);
        EXPECT_EQ(file.width, 160) << image;
        EXPECT_EQ(file.height, 90) << image;
    }
}

TEST_F(Demo, ShowsEachEffectTheBuildMakesByName)
{
    ASSERT_EQ(run->status, 0) << run->err;
    const std::string page = textOf(gallery() / "index.html");
    for (const std::string& bundle : front::split(VEKT_PLUGIN_BUNDLES, ',')) {
        const ProgramRun described = vektRender({"describe", bundle});
        ASSERT_EQ(described.status, 0) << described.err;
        // The name is the output's first word, so "Mirror" followed by a space leads to
        // mirror.png. With no space, find gives npos and substr keeps the whole output.
        const std::string shortName = described.out.substr(0, described.out.find(' '));
        EXPECT_NE(page.find("<img src=\"" + front::lower(shortName) + ".png\""), std::string::npos)
            << bundle << " (" << shortName << ") has no image on the contact sheet";
    }
}

TEST_F(Demo, EachCommandOnTheSheetRendersItsImageAgain)
{
    ASSERT_EQ(run->status, 0) << run->err;
    VEKT_REQUIRE_PLUGIN("vekt.Mirror");
    const std::string page = textOf(gallery() / "index.html");
    // Keep this text in step with the arguments run below: they differ only in using full paths
    // and another output name.
    const std::string command = "vekt-render render Mirror -i source.png -o mirror.png --set Angle=30 --set Center=0.5,0.5";
    ASSERT_NE(page.find("<code>" + command + "</code>"), std::string::npos) << page;
    const ProgramRun again = vektRender({"render", "Mirror", "-i", (gallery() / "source.png").string(), "-o",
                                         folder->file("again.png"), "--set", "Angle=30", "--set", "Center=0.5,0.5"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readPixels(folder->path() / "again.png"), readPixels(gallery() / "mirror.png"));
}

// Effects whose change is a few pixels wide show an enlarged detail beside the source's, and
// the detail shows the change.
TEST_F(Demo, EffectsTooFineForTheCardShowADetailThatChanges)
{
    ASSERT_EQ(run->status, 0) << run->err;
    const std::string page = textOf(gallery() / "index.html");
    for (const char* effect : {"sharpen", "quickblur"}) {
        SCOPED_TRACE(effect);
        // Captures x, y, width and height, then requires the source's div directly followed by the
        // effect's, with only whitespace between.
        const std::regex detail("<div class=\"detail\" data-region=\"(\\d+),(\\d+),(\\d+),(\\d+)\">\\s*"
                                "<div style=\"[^\"]*url\\('source.png'\\)[^\"]*\"></div>\\s*"
                                "<div style=\"[^\"]*url\\('" +
                                std::string(effect) + ".png'\\)");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(page, found, detail)) << page;
        const int x = std::stoi(found[1]), y = std::stoi(found[2]);
        const int width = std::stoi(found[3]), height = std::stoi(found[4]);
        const PixelFile source = readPixels(gallery() / "source.png");
        const PixelFile output = readPixels(gallery() / (std::string(effect) + ".png"));
        // The loops below read up to x + width - 1, so x = 100 and width = 60 just fit a source
        // 160 wide. The pattern admits no minus sign, so x and y cannot be negative.
        ASSERT_LE(x + width, source.width);
        ASSERT_LE(y + height, source.height);
        float largest = 0.0f;
        for (int j = y; j < y + height; ++j) {
            for (int i = x; i < x + width; ++i) {
                for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(output.at(i, j)[c] - source.at(i, j)[c]));
            }
        }
        // Alpha is not compared. On a scale of 255 steps, a change of 25 (0.098) fails and 26
        // (0.102) passes; an empty region leaves 0 and fails too.
        EXPECT_GT(largest, 0.1f) << "the detail shows no change";
    }
}

// The first match along PATH wins. An unset PATH gives no folders and so nullopt; an empty entry
// looks in the current directory.
std::optional<std::filesystem::path> chromium()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "chromium";
        if (std::filesystem::exists(candidate)) return candidate;
    }
    return std::nullopt;
}

class ContactSheetInBrowser : public Demo {
protected:
    // A failed assertion or a skip here keeps the test body from running, so open() can
    // dereference browser without checking it.
    void SetUp() override
    {
        ASSERT_EQ(run->status, 0) << run->err;
        browser = chromium();
        if (!browser) GTEST_SKIP() << "chromium is not installed (Debian's package chromium), so the sheet was not opened";
    }

    // The caller's options go before the page's address. timeout ends a browser that hangs for 120
    // seconds, and the profile lies in the scratch folder, apart from the user's own.
    ProgramRun open(const std::vector<std::string>& what) const
    {
        std::vector<std::string> command = {"timeout", "120", browser->string(), "--headless", "--no-sandbox",
                                            "--disable-gpu", "--hide-scrollbars",
                                            "--user-data-dir=" + folder->file("browser-profile"),
                                            "--virtual-time-budget=10000"};
        command.insert(command.end(), what.begin(), what.end());
        command.push_back("file://" + (gallery() / "index.html").string());
        return runProgram(command);
    }

    // What the page's own check counted once it had loaded.
    std::string brokenImages() const
    {
        const ProgramRun dump = open({"--dump-dom"});
        // EXPECT, because GoogleTest's ASSERT macros need a function returning void.
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::smatch found;
        // Words rather than a number, so a page without the attribute fails against both "0" and
        // "1".
        if (!std::regex_search(dump.out, found, std::regex("data-broken-images=\"(\\d+)\""))) return "no verdict";
        return found[1];
    }

    std::optional<std::filesystem::path> browser;
};

TEST_F(ContactSheetInBrowser, LoadsEveryImage)
{
    EXPECT_EQ(brokenImages(), "0");

    const std::filesystem::path shot = folder->path() / "sheet.png";
    const ProgramRun screenshot = open({"--window-size=1280,2000", "--screenshot=" + shot.string()});
    ASSERT_EQ(screenshot.status, 0) << screenshot.err;
    const PixelFile picture = readPixels(shot);
    EXPECT_EQ(picture.width, 1280);
    std::set<std::array<float, 3>> colours;
    // Every seventh pixel is enough to tell a drawn page from a blank one: 1280 across gives 183
    // samples a row.
    for (int y = 0; y < picture.height; y += 7) {
        for (int x = 0; x < picture.width; x += 7) {
            const Rgba pixel = picture.at(x, y);
            colours.insert({pixel[0], pixel[1], pixel[2]});
        }
    }
    EXPECT_GT(colours.size(), 100u) << "the screenshot looks blank";
}

TEST_F(ContactSheetInBrowser, CountsAnImageThatDoesNotLoad)
{
    const std::filesystem::path image = gallery() / "second.png";
    const std::filesystem::path aside = folder->path() / "second.png";
    // Moved out of the gallery, yet within the same scratch folder, so the page's reference to it
    // breaks.
    std::filesystem::rename(image, aside);
    const std::string verdict = brokenImages();
    // Put back before the verdict is checked, so the gallery the suite shares is whole again even
    // when the check fails.
    std::filesystem::rename(aside, image);
    EXPECT_EQ(verdict, "1");
}

}  // namespace
}  // namespace vekt::testing

// What the program says of itself: its version, the headings of its list, and where its help
// says plug-ins are found.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/program.h"

namespace vekt::testing {
namespace {

// Checks the text the program prints to standard output, with an exit status of 0 each time. The
// version must match to the last character, the list is judged by its header line alone, and the
// help texts are only searched for the places they must name.
TEST(Help, VersionIsTheProjectsOwn)
{
    const ProgramRun run = runProgram({VEKT_RENDER_PROGRAM, "--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "vekt-render " VEKT_VERSION "\n");
}

TEST(Help, TheListHeadsEveryColumn)
{
    const ProgramRun run = vektRender({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string header;
    std::getline(lines, header);
    std::istringstream words(header);
    std::vector<std::string> headings;
    // Splitting at white space leaves column widths free to change, but a heading of two words
    // would count as two.
    for (std::string word; words >> word;) headings.push_back(word);
    EXPECT_EQ(headings, (std::vector<std::string>{"NAME", "IDENTIFIER", "LABEL", "GROUP", "CONTEXTS", "VISIBILITY"}));
}

TEST(Help, NamesEveryPlaceThePluginsAreSearched)
{
    // The first element spells out its type so that the braces form a list of vectors; the loop
    // could not deduce it from bare nested braces.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--help"}, {"list", "--help"}, {"render", "--help"}}) {
        std::vector<std::string> arguments = {VEKT_RENDER_PROGRAM};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const ProgramRun run = runProgram(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const char* place : {"--plugin-path", "OFX_PLUGIN_PATH", "beside this program", "/usr/OFX/Plugins"}) {
            EXPECT_NE(run.out.find(place), std::string::npos) << place << " not in " << command.front() << ":\n" << run.out;
        }
    }
}

}  // namespace
}  // namespace vekt::testing

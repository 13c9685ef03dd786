// The README's counts of effects, written as words, and its table of them, against the build:
// a new effect that leaves them stale fails here, saying which.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "front/text.h"

namespace vekt::testing {
namespace {

// Checks the README's prose and effect table against counts fixed at build time. One test turns
// the number of plug-in bundles and of GPU effects into English words and looks for set phrases
// holding them; the other counts the table's rows. Both read the README afresh from the source
// tree, and a file that cannot be opened reads as empty text, so the searches then fail.
std::string readme()
{
    std::ifstream in(VEKT_SOURCE_DIR "/README.md");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string numberWord(std::size_t count)
{
    static const std::array<const char*, 31> words = {
        "zero",        "one",         "two",        "three",        "four",         "five",
        "six",         "seven",       "eight",      "nine",         "ten",          "eleven",
        "twelve",      "thirteen",    "fourteen",   "fifteen",      "sixteen",      "seventeen",
        "eighteen",    "nineteen",    "twenty",     "twenty-one",   "twenty-two",   "twenty-three",
        "twenty-four", "twenty-five", "twenty-six", "twenty-seven", "twenty-eight", "twenty-nine",
        "thirty"};
    // The words stop at thirty; 31 comes back as the digits "31", so the README would have to use
    // digits from there on.
    return count < words.size() ? words[count] : std::to_string(count);
}

std::string ordinalWord(std::size_t count)
{
    const std::string word = numberWord(count);
    static const std::array<std::pair<const char*, const char*>, 8> irregular = {
        {{"one", "first"},
         {"two", "second"},
         {"three", "third"},
         {"five", "fifth"},
         {"eight", "eighth"},
         {"nine", "ninth"},
         {"twelve", "twelfth"},
         {"ty", "tieth"}}};
    // Only the ending is replaced, so compounds work too: "twenty-one" gives "twenty-first" and
    // "twenty" gives "twentieth". "eighteen" matches no ending and falls through to "eighteenth".
    for (const auto& [ending, ordinal] : irregular) {
        if (word.ends_with(ending))
            return word.substr(0, word.size() - std::strlen(ending)) + ordinal;
    }
    return word + "th";
}

TEST(ReadmeCounts, AreThoseOfTheBuild)
{
    // Lower case lets a number that opens a sentence match, so the phrases sought below must be
    // lower case as well. A line break within a phrase in the README would defeat the search.
    const std::string text = front::lower(readme());
    const std::size_t plugins = front::split(VEKT_PLUGIN_BUNDLES, ',').size();
    const std::size_t gpu = VEKT_GPU_EFFECT_COUNT;
    EXPECT_NE(text.find(numberWord(plugins) + " openfx image-effect plug-ins"), std::string::npos)
        << "the README's first line does not say " << numberWord(plugins) << " plug-ins";
    EXPECT_NE(text.find(numberWord(gpu) + " of the effects are gpu effects"), std::string::npos)
        << "the README does not say " << numberWord(gpu) << " GPU effects";
    EXPECT_NE(text.find("the " + ordinalWord(plugins) + ", time slice"), std::string::npos)
        << "the README does not call Time Slice the " << ordinalWord(plugins);
    EXPECT_NE(text.find("the " + numberWord(plugins) + " plug-ins inside it"), std::string::npos)
        << "the README's Python install does not say " << numberWord(plugins) << " plug-ins";
}

TEST(ReadmeCounts, TheEffectTableHasARowForEachPlugin)
{
    const std::string text = readme();
    const auto table = text.find("| Effect | Group |");
    // Must stop the test here, since substr throws when given npos.
    ASSERT_NE(table, std::string::npos);
    std::istringstream lines(text.substr(table));
    std::string line;
    // Skips the heading row and the separator row under it; counting then ends at the first line
    // not starting with "| ".
    std::getline(lines, line);
    std::getline(lines, line);
    std::size_t rows = 0;
    while (std::getline(lines, line) && line.starts_with("| ")) ++rows;
    EXPECT_EQ(rows, front::split(VEKT_PLUGIN_BUNDLES, ',').size());
}

}  // namespace
}  // namespace vekt::testing

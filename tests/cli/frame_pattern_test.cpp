// Sequence names: which files a pattern names and which it finds on disk.
#include <gtest/gtest.h>

#include <fstream>

#include "front/errors.h"
#include "front/frame_pattern.h"
#include "front/frame_range.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

// One case of pathOf: the pattern, the frame written through it and the exact path that must come
// out.
struct Naming {
    const char* pattern;
    int frame;
    const char* file;
};

class FrameNames : public ::testing::TestWithParam<Naming> {};

TEST_P(FrameNames, WriteTheFrameNumberAsThePatternSays)
{
    const auto pattern = front::FramePattern::parse(GetParam().pattern);
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->pathOf(GetParam().frame).string(), GetParam().file);
}

// The sign is not counted in the padding: -3 through #### gives -0003. Padding is a minimum width,
// so 12345 keeps its five digits. One # or @ pads nothing. Marks in a folder name (v#2) or earlier
// in the file name (mail@home) stay as they are.
INSTANTIATE_TEST_SUITE_P(Patterns, FrameNames,
                         ::testing::Values(Naming{"shot.####.exr", 7, "shot.0007.exr"},
                                           Naming{"shot.####.exr", 12345, "shot.12345.exr"},
                                           Naming{"shot.#.exr", 7, "shot.7.exr"},
                                           Naming{"a/b.%04d.png", 101, "a/b.0101.png"},
                                           Naming{"b_%d.png", 101, "b_101.png"},
                                           Naming{"shot.####.exr", -3, "shot.-0003.exr"},
                                           Naming{"v#2/f.##.png", 5, "v#2/f.05.png"},
                                           Naming{"shot.@.exr", 101, "shot.101.exr"},
                                           Naming{"shot.@.exr", 7, "shot.7.exr"},
                                           Naming{"shot.@@@@.exr", 7, "shot.0007.exr"},
                                           Naming{"shot.%016d.exr", 7, "shot.0000000000000007.exr"},
                                           Naming{"mail@home.####.exr", 7, "mail@home.0007.exr"}));

TEST(FramePattern, PaddingWiderThanAnyFrameNumberIsRefusedInFewWords)
{
    // The limit is 16 digits: %017d and the runs of 17 marks are one too wide. The width of twenty
    // nines does not fit in 64 bits, so it must be refused without wrapping round to a small
    // number that passes.
    for (const char* wide : {"o.%0999999999d.png", "o.%99999999999999999999d.png", "o.%017d.png",
                             "o.#################.png", "o.@@@@@@@@@@@@@@@@@.png"}) {
        try {
            front::FramePattern::parse(wide);
            ADD_FAILURE() << wide << " was taken";
        } catch (const front::UsageError& error) {
            // A message that repeated the expanded padding would go past 120 characters, so the
            // size is checked as well as the words.
            const std::string message = error.what();
            EXPECT_LT(message.size(), 120u) << wide;
            EXPECT_NE(message.find("at most 16 digits"), std::string::npos) << message;
        }
    }
}

TEST(FramePattern, NamesWithoutAFrameNumberAreSingleFiles)
{
    // A percent sign with no d after it is ordinary text, and a # counts only in the file name,
    // not in its folder.
    EXPECT_FALSE(front::FramePattern::parse("photo.png").has_value());
    EXPECT_FALSE(front::FramePattern::parse("100%.png").has_value());
    EXPECT_FALSE(front::FramePattern::parse("shots#/photo.png").has_value());
}

TEST(FramePattern, FindsOnlyTheFramesWrittenItsWay)
{
    ScratchFolder folder;
    // With four digits of padding, f.001 is too short and f.00002 has a zero too many, while
    // f.10000 fits because its fifth digit is needed. The jpg and the g file differ outside the
    // number.
    for (const char* name : {"f.0001.png", "f.0003.png", "f.10000.png", "f.001.png", "f.00002.png", "f.0004.jpg",
                             "g.0005.png", "f.-0002.png"}) {
        std::ofstream(folder / name) << "";
    }
    const auto pattern = front::FramePattern::parse(folder / "f.####.png");
    EXPECT_EQ(pattern->framesOnDisk(), (std::vector<int>{-2, 1, 3, 10000}));
}

TEST(FramePattern, NamesTheFilesNumberedWithAnotherPadding)
{
    ScratchFolder folder;
    for (const char* name : {"shot.101.exr", "shot.102.exr", "shot.-7.exr", "shot.0001.exr", "shot.x.exr",
                             "shot.103.png", "take.104.exr"}) {
        std::ofstream(folder / name) << "";
    }
    // Files that already fit the pattern are left out, so 0001 is missing from the first list and
    // is the only one in the second. A name without a number, another extension or another stem is
    // not listed.
    EXPECT_EQ(front::FramePattern::parse(folder / "shot.####.exr")->filesPaddedOtherwise(),
              (std::vector<std::string>{"shot.-7.exr", "shot.101.exr", "shot.102.exr"}));
    EXPECT_EQ(front::FramePattern::parse(folder / "shot.@.exr")->filesPaddedOtherwise(),
              (std::vector<std::string>{"shot.0001.exr"}));
    const auto pattern = front::FramePattern::parse(folder / "shot.####.exr");
    // The mark is taken from the file's own digits: no leading zero gives @, with or without a
    // sign, and 007 gives three marks.
    EXPECT_EQ(pattern->namePaddedAs("shot.101.exr"), "shot.@.exr");
    EXPECT_EQ(pattern->namePaddedAs("shot.-7.exr"), "shot.@.exr");
    EXPECT_EQ(pattern->namePaddedAs("shot.007.exr"), "shot.###.exr");
}

TEST(FrameRange, ReadsARangeOrOneFrame)
{
    EXPECT_EQ(front::parseFrameRange("101-200"), (front::FrameRange{101, 200}));
    EXPECT_EQ(front::parseFrameRange("7"), (front::FrameRange{7, 7}));
    // The first minus is a sign, the second separates the two frames and the third is a sign
    // again.
    EXPECT_EQ(front::parseFrameRange("-5--2"), (front::FrameRange{-5, -2}));
    // Missing ends, a range running backwards, a third number and a fraction are all usage errors,
    // not ranges cut short.
    for (const char* bad : {"", "-", "1-", "a-b", "5-3", "1-2-3", "1.5"}) {
        EXPECT_THROW(front::parseFrameRange(bad), front::UsageError) << bad;
    }
}

}  // namespace
}  // namespace vekt::testing

// Bytes streamed into a partial file by an encoder that goes back to fill in a table (OpenEXR's
// offsets): what is written at an offset lands there, and the committed file is the whole.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "image_files/file_error.h"
#include "image_files/partial_file.h"
#include "tests/cli/test_files.h"

namespace vekt::testing {
namespace {

std::span<const std::byte> bytesOf(const std::string& text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(PartialFileStreaming, WritesAtOffsetsFillTheFileInPlace)
{
    ScratchFolder folder;
    const std::filesystem::path target = folder / "streamed.bin";
    {
        image_files::PartialFile file(target);
        file.writeAt(bytesOf("........tail"), 0);
        file.writeAt(bytesOf("head"), 0);
        file.writeAt(bytesOf("more"), 12);
        file.writeAt(bytesOf("mid"), 5);
        EXPECT_FALSE(std::filesystem::exists(target));
        file.commit();
    }
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "head.mid" + std::string("tailmore"));
    EXPECT_EQ(folder.contents(), std::vector<std::string>{"streamed.bin"});
}

TEST(PartialFileStreaming, AStreamNeverCommittedLeavesNothing)
{
    ScratchFolder folder;
    {
        image_files::PartialFile file(folder / "abandoned.bin");
        file.writeAt(bytesOf("half a frame"), 4096);
    }
    EXPECT_TRUE(folder.contents().empty());
}

}  // namespace
}  // namespace vekt::testing

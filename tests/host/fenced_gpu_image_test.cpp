// The fenced OpenCL images the host hands out for clip images of another size than the window:
// they see a write anywhere outside the corner the render may draw, and the host's copies to
// and from them stay within the image and exchange the part the two sizes share.
#include <gtest/gtest.h>

#include <array>

#include "host/fenced_gpu_image.h"
#include "host/gpu_image.h"
#include "tests/support/images.h"

namespace vekt::testing {
namespace {

class FencedGpuImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        compute_ = host::ComputeContext::create();
        ASSERT_NE(compute_, nullptr);
    }

    // Writes one float pixel at (x, y) of the image, as a kernel would.
    void writePixel(const host::FencedGpuImage& image, int x, int y)
    {
        const std::array<float, 4> pixel{0.25f, 0.5f, 0.75f, 1.0f};
        const std::size_t origin[3] = {static_cast<std::size_t>(x), static_cast<std::size_t>(y), 0};
        const std::size_t region[3] = {1, 1, 1};
        ASSERT_EQ(clEnqueueWriteImage(compute_->queue(), image.memory(), CL_TRUE, origin, region, 0,
                                      0, pixel.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
    }

    std::unique_ptr<host::ComputeContext> compute_;
};

TEST_F(FencedGpuImageTest, SeesAWriteOutsideTheCornerItMayTake)
{
    struct Case {
        int x, y;
        bool inside;
    };
    for (const Case& c : {Case{0, 0, true}, Case{3, 2, true}, Case{4, 0, false}, Case{0, 3, false},
                          Case{7, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        host::FencedGpuImage image(*compute_, host::PixelDepth::Float, 8, 6);
        image.seal();
        writePixel(image, c.x, c.y);
        EXPECT_EQ(image.untouchedOutside(4, 3), c.inside);
        EXPECT_FALSE(image.untouchedOutside(0, 0));
    }
}

TEST_F(FencedGpuImageTest, CopiesKeepToTheSharedPart)
{
    for (const host::Bounds pixels : {host::Bounds{0, 0, 12, 9}, host::Bounds{0, 0, 3, 2}}) {
        SCOPED_TRACE(std::to_string(pixels.width()) + " x " + std::to_string(pixels.height()));
        host::FencedGpuImage image(*compute_, host::PixelDepth::Half, 5, 4);
        image.seal();
        const Image written = host::convert(randomImage(pixels, 3), host::PixelDepth::Half);
        host::uploadGpuImage(*compute_, image.memory(), written, pixels, host::PixelDepth::Half);
        EXPECT_TRUE(image.untouchedOutside(5, 4)) << "the upload went past the image";
        const int columns = std::min(pixels.width(), 5);
        const int rows = std::min(pixels.height(), 4);

        Image read(host::PixelDepth::Half, pixels);
        host::downloadGpuImage(*compute_, image.memory(), read);
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                const bool shared = x < columns && y < rows;
                EXPECT_EQ(pixelAt(read, x, y), shared ? pixelAt(written, x, y) : Pixel{})
                    << "(" << x << ", " << y << ")";
            }
        }
    }
}

}  // namespace
}  // namespace vekt::testing

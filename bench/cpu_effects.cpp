/*
 * Runs point-wise, blur and block-average effects over a frame on the CPU. CpuEffect::run() picks
 * a channel type by pixel depth and runAt() picks the effect, so the inner loops are compiled for
 * each depth and do their maths on floats. The two-pass effects write float rows to rowPass and
 * read them back in the second pass, so the first forEachSlice call has to be finished before the
 * second starts. Slices read shared data but write separate rows, which is why there are no locks.
 */
#include "bench/cpu_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bench/worker_pool.h"
#include "effects/pixelate/block_sizes.h"
#include "host/half.h"

namespace vekt::bench {

namespace {

struct ByteChannel {
    using Stored = std::uint8_t;
    static float load(Stored v) { return static_cast<float>(v) * (1.0f / 255.0f); }
    static Stored store(float v)
    {
        // Clamping comes first because converting an out-of-range float to an integer type is
        // undefined. Adding 0.5 makes the truncating cast round to nearest: 0.5 becomes 127.5 +
        // 0.5 = 128, and 1.0 becomes 255.5, which still truncates to 255.
        return static_cast<Stored>(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
    }
};

struct ShortChannel {
    using Stored = std::uint16_t;
    static float load(Stored v) { return static_cast<float>(v) * (1.0f / 65535.0f); }
    static Stored store(float v)
    {
        return static_cast<Stored>(std::min(std::max(v, 0.0f), 1.0f) * 65535.0f + 0.5f);
    }
};

// Stored is the same type as in ShortChannel but holds half-float bits, so only the channel type
// tells the two apart. Nothing is clamped to 0 to 1 here.
struct HalfChannel {
    using Stored = std::uint16_t;
    static float load(Stored v) { return host::halfToFloat(v); }
    static Stored store(float v) { return host::floatToHalf(v); }
};

struct FloatChannel {
    using Stored = float;
    static float load(Stored v) { return v; }
    static Stored store(float v) { return v; }
};

// The Rec. 709 luma weights; they add up to 1, so a grey pixel keeps its value.
constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

template <typename Channel>
auto* rowOf(const host::Image& image, std::size_t y)
{
    return reinterpret_cast<const typename Channel::Stored*>(image.data() + y * image.rowBytes());
}

template <typename Channel>
auto* rowOf(host::Image& image, std::size_t y)
{
    return reinterpret_cast<typename Channel::Stored*>(image.data() + y * image.rowBytes());
}

// Hands `maths` one pixel's four floats to change in place, so a formula can read all channels
// before it writes one. The output must have the source's size, because the loop bounds come from
// the source alone.
template <typename Channel, typename PixelMaths>
void pointWise(const host::Image& source, host::Image& output, PixelMaths maths)
{
    const std::size_t width = static_cast<std::size_t>(source.width());
    workerPool().forEachSlice(
        static_cast<std::size_t>(source.height()), [&](std::size_t first, std::size_t last) {
            for (std::size_t y = first; y < last; ++y) {
                const auto* in = rowOf<Channel>(source, y);
                auto* out = rowOf<Channel>(output, y);
                for (std::size_t i = 0; i < 4 * width; i += 4) {
                    float p[4] = {Channel::load(in[i]), Channel::load(in[i + 1]),
                                  Channel::load(in[i + 2]), Channel::load(in[i + 3])};
                    maths(p);
                    for (std::size_t c = 0; c < 4; ++c) out[i + c] = Channel::store(p[c]);
                }
            }
        });
}

// The pass along rows: each row loaded once into a line padded by the radius with its edge
// pixels, then convolved into `rowPass`.
template <typename Channel>
void blurRows(const host::Image& source, const std::vector<float>& weights,
              std::vector<float>& rowPass)
{
    const int width = source.width();
    const int radius = static_cast<int>(weights.size()) - 1;
    workerPool().forEachSlice(static_cast<std::size_t>(source.height()), [&](std::size_t first,
                                                                             std::size_t last) {
        std::vector<float> line(4 * static_cast<std::size_t>(width + 2 * radius));
        for (std::size_t y = first; y < last; ++y) {
            const auto* in = rowOf<Channel>(source, y);
            for (int x = -radius; x < width + radius; ++x) {
                // Repeats the edge pixels: with width 1920 and radius 6, x from -6 to -1 reads
                // pixel 0 and x from 1920 to 1925 reads pixel 1919. The width must be at least 1,
                // as std::clamp needs its bounds in order.
                const std::size_t from = 4 * static_cast<std::size_t>(std::clamp(x, 0, width - 1));
                for (std::size_t c = 0; c < 4; ++c) {
                    line[4 * static_cast<std::size_t>(x + radius) + c] =
                        Channel::load(in[from + c]);
                }
            }
            float* out = rowPass.data() + y * 4 * static_cast<std::size_t>(width);
            for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(width); ++i) {
                // Skips the left padding, so at i = 0 centre[-4 * radius] is line[0]. Steps of 4
                // stay on the same channel.
                const float* centre = &line[i + 4 * static_cast<std::size_t>(radius)];
                float sum = weights[0] * centre[0];
                for (int t = 1; t <= radius; ++t) {
                    // The kernel is symmetric, so `weights` holds just its centre and one side,
                    // and each side weight serves two pixels.
                    sum += weights[t] * (centre[-4 * t] + centre[4 * t]);
                }
                out[i] = sum;
            }
        }
    });
}

// The pass down the columns, each blurred row then mixed with the source row by `finish`.
template <typename Channel, typename Finish>
void blurColumns(const host::Image& source, host::Image& output, const std::vector<float>& weights,
                 const std::vector<float>& rowPass, Finish finish)
{
    const std::size_t values = 4 * static_cast<std::size_t>(source.width());
    const int height = source.height();
    const int radius = static_cast<int>(weights.size()) - 1;
    workerPool().forEachSlice(static_cast<std::size_t>(height), [&](std::size_t first,
                                                                    std::size_t last) {
        std::vector<float> blurred(values);
        for (std::size_t y = first; y < last; ++y) {
            const auto row = [&](int offset) {
                const int at = std::clamp(static_cast<int>(y) + offset, 0, height - 1);
                return rowPass.data() + static_cast<std::size_t>(at) * values;
            };
            const float* centre = row(0);
            for (std::size_t i = 0; i < values; ++i) blurred[i] = weights[0] * centre[i];
            // Adds a pair of whole rows per weight instead of finishing one pixel at a time, so
            // memory is read along rows and not down columns.
            for (int t = 1; t <= radius; ++t) {
                const float* above = row(t);
                const float* below = row(-t);
                for (std::size_t i = 0; i < values; ++i) {
                    blurred[i] += weights[t] * (above[i] + below[i]);
                }
            }
            const auto* in = rowOf<Channel>(source, y);
            auto* out = rowOf<Channel>(output, y);
            for (std::size_t i = 0; i < values; i += 4) {
                for (std::size_t c = 0; c < 4; ++c) {
                    // `finish` also gets the channel index, which lets an effect treat alpha
                    // differently.
                    out[i + c] =
                        Channel::store(finish(Channel::load(in[i + c]), blurred[i + c], c));
                }
            }
        }
    });
}

// Where run k of a line of `length` pixels starts, for runs `size` pixels long: ceil(k size).
int runStart(int run, float size, int length)
{
    // For size 2.5 and length 10 the starts are 0, 3, 5, 8 and 10, so runs of 3 and 2 pixels
    // alternate. The cap at `length` cuts the last run short at the edge.
    return std::min(length, static_cast<int>(std::ceil(static_cast<double>(run) * size)));
}

// Pixelate's two passes, as its kernels make them: each row's runs of `size.width` pixels
// averaged into `rowPass`, then each band of `size.height` rows averaged down every column.
template <typename Channel>
void pixelate(const host::Image& source, host::Image& output, BlockSizes size,
              std::vector<float>& rowPass)
{
    const int width = source.width();
    const int height = source.height();
    const std::size_t values = 4 * static_cast<std::size_t>(width);
    workerPool().forEachSlice(static_cast<std::size_t>(height), [&](std::size_t first,
                                                                    std::size_t last) {
        for (std::size_t y = first; y < last; ++y) {
            const auto* in = rowOf<Channel>(source, y);
            float* out = rowPass.data() + y * values;
            for (int run = 0, start = 0; start < width; ++run) {
                // A run takes at least one pixel, so the loop moves on even when `size` is below 1
                // and two starts round to the same pixel.
                const int end = std::max(start + 1, runStart(run + 1, size.width, width));
                float sum[4] = {};
                for (int x = start; x < end; ++x) {
                    for (int c = 0; c < 4; ++c) sum[c] += Channel::load(in[4 * x + c]);
                }
                for (int x = start; x < end; ++x) {
                    for (int c = 0; c < 4; ++c) out[4 * x + c] = sum[c] / static_cast<float>(end - start);
                }
                start = end;
            }
        }
    });
    // Band edges, worked out up front so that whole bands can be shared out among the slices.
    // Height 10 with size 2.5 gives 0, 3, 5, 8, 10: five edges, four bands, hence the size() - 1
    // below.
    std::vector<int> bands{0};
    for (int run = 1; bands.back() < height; ++run) {
        bands.push_back(std::max(bands.back() + 1, runStart(run, size.height, height)));
    }
    workerPool().forEachSlice(bands.size() - 1, [&](std::size_t first, std::size_t last) {
        std::vector<float> sum(values);
        for (std::size_t band = first; band < last; ++band) {
            const int top = bands[band];
            const int bottom = bands[band + 1];
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int y = top; y < bottom; ++y) {
                const float* row = rowPass.data() + static_cast<std::size_t>(y) * values;
                for (std::size_t i = 0; i < values; ++i) sum[i] += row[i];
            }
            for (int y = top; y < bottom; ++y) {
                auto* out = rowOf<Channel>(output, static_cast<std::size_t>(y));
                for (std::size_t i = 0; i < values; ++i) {
                    // All rows of a band have the same runs, so averaging the row averages gives
                    // the plain mean of the block.
                    out[i] = Channel::store(sum[i] / static_cast<float>(bottom - top));
                }
            }
        }
    });
}

template <typename Channel>
void runAt(CpuReference kind, float amount, const host::Image& source, host::Image& output,
           const std::vector<float>& weights, std::vector<float>& rowPass)
{
    switch (kind) {
    case CpuReference::None: return;
    case CpuReference::Invert:
        pointWise<Channel>(source, output, [amount](float* p) {
            // Blends from p towards 1 - p: with amount 0.75, 0.2 becomes 0.2 + 0.75 * 0.6 = 0.65.
            // The loop stops before alpha.
            for (int c = 0; c < 3; ++c) p[c] += amount * ((1.0f - p[c]) - p[c]);
        });
        return;
    case CpuReference::BlackAndWhite:
        pointWise<Channel>(source, output, [amount](float* p) {
            // Taken before the loop, which overwrites the channels it is made from. Pure red at
            // amount 0.75 ends at about 0.41, 0.16, 0.16.
            const float luma = kLumaR * p[0] + kLumaG * p[1] + kLumaB * p[2];
            for (int c = 0; c < 3; ++c) p[c] += amount * (luma - p[c]);
        });
        return;
    case CpuReference::QuickBlur:
        blurRows<Channel>(source, weights, rowPass);
        blurColumns<Channel>(source, output, weights, rowPass,
                             [amount](float in, float blurred, std::size_t) {
                                 return in + amount * (blurred - in);
                             });
        return;
    case CpuReference::Sharpen:
        blurRows<Channel>(source, weights, rowPass);
        blurColumns<Channel>(source, output, weights, rowPass,
                             [amount](float in, float blurred, std::size_t c) {
                                 // Pushes a colour away from its blur: 0.5 over a blur of 0.4 at
                                 // amount 0.5 becomes 0.55. Alpha stays the source's.
                                 return c == 3 ? in : in + amount * (in - blurred);
                             });
        return;
    case CpuReference::Pixelate:
        pixelate<Channel>(source, output,
                          blockSizes(source.width(), source.height(), 1.0, amount, amount),
                          rowPass);
        return;
    }
}

// The kernels' fixed blurs, in pixels: Quick Blur sigma 2 over 13 taps, Sharpen sigma 1 over 7.
std::vector<float> weightsOf(CpuReference kind)
{
    if (kind == CpuReference::QuickBlur) return gaussianWeights(2.0, 6);
    if (kind == CpuReference::Sharpen) return gaussianWeights(1.0, 3);
    // An empty list also tells the constructor that no blur pass will need rowPass_.
    return {};
}

}  // namespace

std::vector<float> gaussianWeights(double sigma, int radius)
{
    std::vector<double> raw(static_cast<std::size_t>(radius) + 1);
    double total = 0.0;
    for (int t = 0; t <= radius; ++t) {
        raw[t] = std::exp(-t * t / (2.0 * sigma * sigma));
        // Side weights count twice, so the full mirrored kernel sums to 1 and flat areas keep
        // their level. For sigma 1 and radius 3 the total is about 2.506 and the weights come out
        // near 0.399, 0.242, 0.054 and 0.004.
        total += t == 0 ? raw[t] : 2.0 * raw[t];
    }
    std::vector<float> weights;
    for (const double w : raw) weights.push_back(static_cast<float>(w / total));
    return weights;
}

// Keeps a reference to `source`, which must outlive this object. rowPass_ gets one float per
// stored component; its size depends on weights_, which is declared and so initialised earlier.
// Pixelate has no weights but needs the buffer, hence its own test. Both frame-sized buffers are
// made here, so run() does not allocate them.
CpuEffect::CpuEffect(CpuReference kind, float amount, const host::Image& source)
    : kind_(kind), amount_(amount), source_(source), output_(source.depth(), source.bounds()),
      weights_(weightsOf(kind)),
      rowPass_(weights_.empty() && kind != CpuReference::Pixelate
                   ? 0
                   : source.sizeInBytes() / host::bytesPerComponent(source.depth()))
{
}

void CpuEffect::run()
{
    switch (source_.depth()) {
    case host::PixelDepth::Byte:
        runAt<ByteChannel>(kind_, amount_, source_, output_, weights_, rowPass_);
        return;
    case host::PixelDepth::Short:
        runAt<ShortChannel>(kind_, amount_, source_, output_, weights_, rowPass_);
        return;
    case host::PixelDepth::Half:
        runAt<HalfChannel>(kind_, amount_, source_, output_, weights_, rowPass_);
        return;
    case host::PixelDepth::Float:
        runAt<FloatChannel>(kind_, amount_, source_, output_, weights_, rowPass_);
        return;
    }
}

}  // namespace vekt::bench

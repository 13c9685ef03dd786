/*
 * Rebuilds OpenCL C text by walking the index list in order and looking up each token.
 */
#include "framework/kernel_source.h"

namespace vekt {

std::string buildKernelSource(const KernelSource& source)
{
    std::string text;
    for (std::size_t i = 0; i < source.indexCount; ++i) {
        text += source.tokens[source.indices[i]];
        text += (i % 10 == 9) ? '\n' : ' ';
    }
    return text;
}

}  // namespace vekt

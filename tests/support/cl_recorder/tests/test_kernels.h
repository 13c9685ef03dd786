// The OpenCL C the tests build, as a host would, and hand to the stand-in plug-in.
#pragma once

namespace vekt::testing {

// scale: each work-item takes its right-hand neighbour within the work-group (wrapping
// round), through local memory, so the result shows which group size the runtime used.
// invert: 1 - value for every channel of the pixels the launch covers.
inline constexpr const char* testKernelSource = R"CLC(
__kernel void scale(__global const float* input, __global float* output, float gain,
    float bias, __local float* scratch)
{
    const size_t lane = get_local_id(0);
    scratch[lane] = input[get_global_id(0)];
    barrier(CLK_LOCAL_MEM_FENCE);
    output[get_global_id(0)] = scratch[(lane + 1) % get_local_size(0)] * gain + bias;
}

__constant sampler_t nearest =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void invert(__read_only image2d_t source, __write_only image2d_t target)
{
    const int2 at = (int2)(get_global_id(0), get_global_id(1));
    write_imagef(target, at, (float4)(1.0f) - read_imagef(source, nearest, at));
}
)CLC";

}  // namespace vekt::testing

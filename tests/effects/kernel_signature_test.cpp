// Every kernel's arguments as its OpenCL C declares them, read back from a build with
// -cl-kernel-arg-info, against what the plug-in binds at each index when it renders: the count,
// an image or a buffer where a memory object is bound, and float, float2, float4 or int where
// a value is. A float declared where an int is bound passes every pixel test on a device that
// keeps denormals; this catches it on any.
#include <CL/cl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "host/frame_source.h"
#include "openfx/image_effect.h"
#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/effect_descriptions.h"
#include "tests/support/images.h"
#include "tests/support/plugins.h"

namespace vekt::testing {
namespace {

// What one argument is: "image", "buffer", "float", "float2", "float4", "int", or "4 bytes" for a
// value whose type the effect's description does not give (those its own passes bind), which
// any declared type of that size fits.
using ArgumentKinds = std::vector<std::string>;

std::string bytesKind(std::size_t size)
{
    return std::to_string(size) + " bytes";
}

// The bytes an OpenCL C scalar or vector type takes as an argument; 0 for any other.
std::size_t sizeOfType(const std::string& type)
{
    static const std::map<std::string, std::size_t> scalars = {
        {"char", 1}, {"uchar", 1}, {"short", 2}, {"ushort", 2}, {"half", 2},  {"int", 4},
        {"uint", 4}, {"float", 4}, {"long", 8},  {"ulong", 8},  {"double", 8}};
    const auto digits = type.find_first_of("0123456789");
    const auto scalar = scalars.find(type.substr(0, digits));
    if (scalar == scalars.end()) return 0;
    const int width = digits == std::string::npos ? 1 : std::stoi(type.substr(digits));
    // Three-component vectors take the room of four.
    return scalar->second * static_cast<std::size_t>(width == 3 ? 4 : width);
}

std::string infoText(cl_kernel kernel, cl_uint index, cl_kernel_arg_info what)
{
    std::size_t size = 0;
    if (clGetKernelArgInfo(kernel, index, what, 0, nullptr, &size) != CL_SUCCESS) return "?";
    std::string text(size, '\0');
    clGetKernelArgInfo(kernel, index, what, size, text.data(), nullptr);
    return text.substr(0, text.find('\0'));
}

// The kinds each kernel of the source declares, by kernel name; a build failure as the only
// entry of the name "".
std::map<std::string, ArgumentKinds> declaredKinds(cl_context context, cl_device_id device,
                                                   const std::string& source,
                                                   const std::vector<std::string>& kernels)
{
    const char* text = source.c_str();
    cl_int status = CL_SUCCESS;
    cl_program program = clCreateProgramWithSource(context, 1, &text, nullptr, &status);
    std::map<std::string, ArgumentKinds> declared;
    if (status != CL_SUCCESS || clBuildProgram(program, 1, &device, "-cl-kernel-arg-info", nullptr,
                                               nullptr) != CL_SUCCESS) {
        declared[""] = {"the kernel source did not build"};
        if (program != nullptr) clReleaseProgram(program);
        return declared;
    }
    for (const std::string& name : kernels) {
        cl_kernel kernel = clCreateKernel(program, name.c_str(), &status);
        if (status != CL_SUCCESS) continue;
        cl_uint count = 0;
        clGetKernelInfo(kernel, CL_KERNEL_NUM_ARGS, sizeof count, &count, nullptr);
        ArgumentKinds kinds;
        for (cl_uint i = 0; i < count; ++i) {
            cl_kernel_arg_address_qualifier address = 0;
            clGetKernelArgInfo(kernel, i, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof address, &address,
                               nullptr);
            const std::string type = infoText(kernel, i, CL_KERNEL_ARG_TYPE_NAME);
            if (type.starts_with("image2d_t")) {
                kinds.push_back("image");
            } else if (address == CL_KERNEL_ARG_ADDRESS_GLOBAL && type.ends_with("*")) {
                kinds.push_back("buffer");
            } else {
                kinds.push_back(type);
            }
        }
        declared[name] = kinds;
        clReleaseKernel(kernel);
    }
    clReleaseProgram(program);
    return declared;
}

// Where the declared arguments and the bound ones differ, one line each; empty when they agree.
std::vector<std::string> mismatches(const ArgumentKinds& declared, const ArgumentKinds& bound)
{
    std::vector<std::string> found;
    if (declared.size() != bound.size()) {
        found.push_back("the kernel declares " + std::to_string(declared.size()) +
                        " arguments and the plug-in binds " + std::to_string(bound.size()));
    }
    for (std::size_t i = 0; i < std::min(declared.size(), bound.size()); ++i) {
        const bool sameSize = bound[i] == bytesKind(sizeOfType(declared[i]));
        if (declared[i] != bound[i] && !sameSize) {
            found.push_back("argument " + std::to_string(i) + " is declared " + declared[i] +
                            " and bound as " + bound[i]);
        }
    }
    return found;
}

// One way the host hands images to the kernels; each is a row of the table the test runs over.
struct KernelVariant {
    const char* name;
    host::HostOptions options;
};

const KernelVariant kVariants[] = {
    {"Images", {}},
};

class KernelSignature
    : public ::testing::TestWithParam<std::tuple<EffectDescription, KernelVariant>> {};

// The kinds the plug-in bound to one kernel: memory objects by what the recording saw made,
// values by the type the description gives at their index, else by their size.
ArgumentKinds boundKinds(cl_kernel kernel, const EffectDescription& effect)
{
    std::map<unsigned, std::string> described;
    for (const ArgumentCase& setup : effect.argumentCases) {
        for (const ArgumentExpectation& argument : setup.arguments) {
            described[argument.index] = argument.type;
        }
    }
    const auto madeBy = [](std::initializer_list<ClFunction> functions,
                           const std::vector<std::byte>& value) {
        return std::any_of(functions.begin(), functions.end(), [&](ClFunction function) {
            const auto made = callsOf(function);
            return std::any_of(made.begin(), made.end(), [&](const Call& call) {
                return value.size() == sizeof call.object &&
                       std::memcmp(value.data(), &call.object, sizeof call.object) == 0;
            });
        });
    };
    std::map<unsigned, std::string> kinds;
    for (const SetKernelArgArgs& argument : kernelArgs(kernel)) {
        const std::vector<std::byte> value = argument.value.value_or(std::vector<std::byte>{});
        std::string kind = bytesKind(argument.size);
        if (madeBy({ClFunction::CreateImage, ClFunction::CreateImage2D}, value)) {
            kind = "image";
        } else if (madeBy({ClFunction::CreateBuffer, ClFunction::CreateSubBuffer}, value)) {
            kind = "buffer";
        } else if (described.contains(argument.index)) {
            kind = described.at(argument.index);
        }
        kinds[argument.index] = kind;
    }
    ArgumentKinds ordered;
    for (unsigned i = 0; kinds.contains(i); ++i) ordered.push_back(kinds.at(i));
    if (ordered.size() != kinds.size()) ordered.push_back("an index past a gap");
    return ordered;
}

TEST_P(KernelSignature, DeclaresWhatThePluginBinds)
{
    const auto& [effect, variant] = GetParam();
    EffectUnderTest tested =
        createEffect(effect.deliverable, effect.secondContext, variant.options);
    const host::Bounds window{0, 0, 64, 32};
    for (const std::string& clip : effect.clips) {
        if (clip == kOfxImageEffectOutputClipName) continue;
        tested.instance->connect(
            clip, std::make_shared<host::StillSource>(Image(PixelDepth::Float, window)));
    }
    std::map<std::string, ArgumentKinds> bound;
    {
        const Recording recording;
        host::RenderRequest request;
        request.window = window;
        ASSERT_EQ(tested.instance->render(request).status, kOfxStatOK);
        for (const Call& created : callsOf(ClFunction::CreateKernel, Caller::Plugin)) {
            bound[created.argsAs<CreateKernelArgs>().kernelName] =
                boundKinds(created.objectAs<cl_kernel>(), effect);
        }
    }
    const host::ComputeContext& compute = *tested.host->compute();
    const auto declared = declaredKinds(compute.context(), compute.device(),
                                        tested.host->programs().lastSource(), effect.kernels);
    ASSERT_FALSE(declared.contains("")) << effect.deliverable << ": " << declared.at("").front();
    for (const std::string& kernel : effect.kernels) {
        ASSERT_TRUE(bound.contains(kernel)) << effect.deliverable << " made no kernel " << kernel;
        ASSERT_TRUE(declared.contains(kernel)) << effect.deliverable << " declares no " << kernel;
        for (const std::string& mismatch : mismatches(declared.at(kernel), bound.at(kernel))) {
            ADD_FAILURE() << effect.deliverable << ", kernel " << kernel << ": " << mismatch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, KernelSignature,
                         ::testing::Combine(::testing::ValuesIn(effectDescriptions()),
                                            ::testing::ValuesIn(kVariants)),
                         [](const auto& tested) {
                             return testNameOf(std::get<0>(tested.param).deliverable) + "_" +
                                    std::get<1>(tested.param).name;
                         });

// The check itself, on a kernel whose third argument is declared a float where an int (a
// boolean) is bound, and on one that binds an argument too few and a buffer for an image.
TEST(KernelSignatureCheck, FindsAPlantedMismatch)
{
    EffectUnderTest tested = createEffect("vekt.Invert", kOfxImageEffectContextFilter);
    const host::ComputeContext& compute = *tested.host->compute();
    const std::string source =
        "__kernel void planted(__read_only image2d_t source, __write_only image2d_t output,\n"
        "                      float invert, int width, int height) {}\n";
    const auto declared = declaredKinds(compute.context(), compute.device(), source, {"planted"});
    ASSERT_EQ(declared.at("planted"), (ArgumentKinds{"image", "image", "float", "int", "int"}));
    EXPECT_EQ(mismatches(declared.at("planted"), {"image", "image", "int", "int", "int"}),
              std::vector<std::string>{"argument 2 is declared float and bound as int"});
    EXPECT_EQ(mismatches(declared.at("planted"), {"image", "buffer", "float", "int"}),
              (std::vector<std::string>{"the kernel declares 5 arguments and the plug-in binds 4",
                                        "argument 1 is declared image and bound as buffer"}));
    EXPECT_TRUE(
        mismatches(declared.at("planted"), {"image", "image", bytesKind(4), "int", "int"}).empty());
    EXPECT_EQ(mismatches(declared.at("planted"), {"image", "image", bytesKind(8), "int", "int"}),
              std::vector<std::string>{"argument 2 is declared float and bound as 8 bytes"});
}

}  // namespace
}  // namespace vekt::testing

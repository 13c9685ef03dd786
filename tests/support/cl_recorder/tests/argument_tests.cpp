// The arguments the recorder logs for each kind of call.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cl_recorder/cl_recorder.h"
#include "tests/support/cl_recorder/tests/recorder_test.h"

namespace vekt::testing {
namespace {

using ArgumentTest = RecorderTest;
using Sizes = std::vector<std::size_t>;

// Follows one plugin render from kernel creation to release and compares each logged argument with
// the value passed in.
TEST_F(ArgumentTest, BufferRenderLogsKernelArgumentsAndLaunch)
{
    constexpr std::size_t count = 64;
    constexpr std::size_t groupSize = 16;
    constexpr float gain = 2.5f;
    constexpr float bias = -1.0f;
    const MemHandle input = cl.bufferHolding(std::vector<float>(count, 1.0f));
    const MemHandle output = cl.emptyBuffer(count);
    // Starts after the buffers are made, so the host's setup calls stay out of the log.
    const Recording recording;

    ASSERT_EQ(plugin.scaleBuffer(cl.queue(), program.get(), input.get(), output.get(), count,
                  groupSize, gain, bias),
        CL_SUCCESS);

    // The five clSetKernelArg calls stand for input, output, gain, bias and the local buffer. The
    // release comes last because the plugin's owning handle lets go of the kernel as the function
    // returns, after the launch is queued.
    const std::vector<std::string> expectedNames{"clCreateKernel", "clSetKernelArg",
        "clSetKernelArg", "clSetKernelArg", "clSetKernelArg", "clSetKernelArg",
        "clEnqueueNDRangeKernel", "clReleaseKernel"};
    EXPECT_EQ(callNames(Caller::Plugin), expectedNames);
    for (const Call& call : callsFrom()) {
        EXPECT_EQ(call.status, CL_SUCCESS) << nameOf(call.function);
        EXPECT_EQ(call.disposition, Disposition::Forwarded) << nameOf(call.function);
    }

    const std::vector<Call> creates = callsOf(ClFunction::CreateKernel);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].argsAs<CreateKernelArgs>().program, program.get());
    EXPECT_EQ(creates[0].argsAs<CreateKernelArgs>().kernelName, "scale");
    // The handle returned by the logged creation ties the rest together: the arguments, the launch
    // and the release must all name this kernel.
    const auto kernel = creates[0].objectAs<cl_kernel>();
    ASSERT_NE(kernel, nullptr);

    const std::vector<SetKernelArgArgs> arguments = kernelArgs(kernel);
    ASSERT_EQ(arguments.size(), 5u);
    // kernelArgs keeps call order, so position and index agree only if the plugin set arguments 0
    // to 4 in turn.
    for (cl_uint index = 0; index < arguments.size(); ++index) {
        EXPECT_EQ(arguments[index].index, index);
    }
    EXPECT_EQ(arguments[0].size, sizeof(cl_mem));
    EXPECT_EQ(arguments[0].valueAs<cl_mem>(), input.get());
    EXPECT_EQ(arguments[1].valueAs<cl_mem>(), output.get());
    EXPECT_EQ(arguments[2].size, sizeof(float));
    EXPECT_EQ(arguments[2].valueAs<float>(), gain);
    EXPECT_EQ(arguments[3].valueAs<float>(), bias);
    // 16 floats of 4 bytes make 64 bytes. OpenCL takes a size with a null value as a request for
    // that much local memory per work-group.
    EXPECT_EQ(arguments[4].size, groupSize * sizeof(float));
    EXPECT_FALSE(arguments[4].value.has_value()) << "a local buffer has a null value";

    const std::vector<EnqueueArgs> launches = enqueues(Caller::Plugin);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].queue, cl.queue());
    EXPECT_EQ(launches[0].kernel, kernel);
    EXPECT_EQ(launches[0].workDim, 1u);
    // The plugin passes a null offset, which is logged as empty and not as a zero.
    EXPECT_FALSE(launches[0].offset.has_value());
    EXPECT_EQ(launches[0].global, Sizes{count});
    EXPECT_EQ(launches[0].local, std::optional{Sizes{groupSize}});
    EXPECT_EQ(launches[0].waitEventCount, 0u);
    EXPECT_FALSE(launches[0].eventRequested);

    const std::vector<Call> releases = callsOf(ClFunction::ReleaseKernel);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].argsAs<HandleArgs>().handle, kernel);
}

// Follows an image render, whose launch differs from the buffer one: it has two dimensions and an
// offset, waits on an event and asks for one back.
TEST_F(ArgumentTest, ImageRenderLogsImagesQueriesAndLaunch)
{
    constexpr std::size_t width = 8;
    constexpr std::size_t height = 6;
    // Four bytes per pixel, so 8 by 6 pixels take 192 bytes.
    const std::vector<unsigned char> source(width * height * 4, 200);
    std::vector<unsigned char> target(source.size(), 0);
    const Recording recording;

    ASSERT_EQ(plugin.invertImage(cl.queue(), program.get(), source.data(), target.data(), width,
                  height, 2, 3),
        CL_SUCCESS);

    // The plugin also creates, completes and releases events, and the list expects none of those
    // calls, so they must not show up in the log.
    const std::vector<std::string> expectedNames{"clGetCommandQueueInfo", "clCreateImage2D",
        "clCreateImage2D", "clGetImageInfo", "clCreateKernel", "clSetKernelArg",
        "clSetKernelArg", "clEnqueueNDRangeKernel", "clFlush", "clEnqueueReadImage", "clFinish",
        "clReleaseKernel", "clReleaseMemObject", "clReleaseMemObject"};
    EXPECT_EQ(callNames(Caller::Plugin), expectedNames);

    // Held by value, because the vector the call sits in is gone at the end of this statement. If
    // nothing was logged, at throws and the test fails, where an index would be undefined
    // behaviour.
    const auto queueQuery =
        callsOf(ClFunction::GetCommandQueueInfo).at(0).argsAs<InfoQueryArgs>();
    EXPECT_EQ(queueQuery.object, cl.queue());
    EXPECT_EQ(queueQuery.param, cl_uint{CL_QUEUE_CONTEXT});
    EXPECT_EQ(queueQuery.valueSize, sizeof(cl_context));
    // The plugin gives a place for the value and null for the returned size, and the log tells the
    // two apart.
    EXPECT_TRUE(queueQuery.valueGiven);
    EXPECT_FALSE(queueQuery.sizeOutGiven);

    const std::vector<Call> images = callsOf(ClFunction::CreateImage2D);
    ASSERT_EQ(images.size(), 2u);
    // Source first and target second, the order in which the plugin creates the images; the loop
    // pairs them by position.
    const std::array<const void*, 2> hostPixels{source.data(), target.data()};
    const std::array<cl_mem_flags, 2> flags{
        CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, CL_MEM_WRITE_ONLY | CL_MEM_COPY_HOST_PTR};
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& image = images[i].argsAs<Image2DArgs>();
        EXPECT_EQ(image.context, cl.context());
        EXPECT_EQ(image.flags, flags[i]);
        ASSERT_TRUE(image.format.has_value());
        EXPECT_EQ(image.format->image_channel_order, cl_uint{CL_RGBA});
        EXPECT_EQ(image.format->image_channel_data_type, cl_uint{CL_UNORM_INT8});
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        // A zero pitch with a host pointer makes OpenCL work it out as width times pixel size,
        // here 8 * 4 = 32 bytes.
        EXPECT_EQ(image.rowPitch, 0u);
        EXPECT_EQ(image.hostPtr, hostPixels[i]);
        EXPECT_NE(images[i].object, nullptr);
    }

    const auto imageQuery = callsOf(ClFunction::GetImageInfo).at(0).argsAs<InfoQueryArgs>();
    // The second image is the target, whose pixel size the plugin needs for reading it back.
    EXPECT_EQ(imageQuery.object, images[1].object);
    EXPECT_EQ(imageQuery.param, cl_uint{CL_IMAGE_ELEMENT_SIZE});
    EXPECT_EQ(imageQuery.valueSize, sizeof(std::size_t));
    EXPECT_FALSE(imageQuery.sizeOutGiven);

    const auto kernel = callsOf(ClFunction::CreateKernel).at(0).objectAs<cl_kernel>();
    const std::vector<SetKernelArgArgs> arguments = kernelArgs(kernel);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0].valueAs<cl_mem>(), images[0].object);
    EXPECT_EQ(arguments[1].valueAs<cl_mem>(), images[1].object);

    const EnqueueArgs launch = enqueues().at(0);
    EXPECT_EQ(launch.workDim, 2u);
    // The outer parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(launch.offset, (std::optional{Sizes{2, 3}}));
    // The offset moves the start and not the end, so the size shrinks by it: 8 - 2 = 6 columns and
    // 6 - 3 = 3 rows, with the last item at column 7, row 5.
    EXPECT_EQ(launch.global, (Sizes{width - 2, height - 3}));
    // The plugin passes a null local size, which leaves the grouping to the runtime.
    EXPECT_FALSE(launch.local.has_value());
    EXPECT_EQ(launch.waitEventCount, 1u);
    EXPECT_TRUE(launch.eventRequested);

    // The loop would pass on an empty list, but the expected names above already require a flush.
    for (const Call& call : callsOf(ClFunction::Flush)) {
        EXPECT_EQ(call.argsAs<HandleArgs>().handle, cl.queue());
    }
    const std::vector<Call> releases = callsOf(ClFunction::ReleaseMemObject);
    // The plugin's local handles are destroyed in reverse order of declaration, so the target
    // image goes before the source.
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(releases[0].argsAs<HandleArgs>().handle, images[1].object);
    EXPECT_EQ(releases[1].argsAs<HandleArgs>().handle, images[0].object);
}

// Here the test makes the OpenCL calls itself, so their arguments are logged but none of them may
// count as a plugin's.
TEST_F(ArgumentTest, HostCallsLogProgramSourceBuildOptionsAndImageDescription)
{
    const Recording recording;
    const std::string first = "__kernel void first(void) {}\n";
    const std::string second = "__kernel void second(void) {}";
    // The second string runs on past its given length.
    const std::string secondAndMore = second + " and no more";
    std::array<const char*, 2> parts{first.c_str(), secondAndMore.c_str()};
    // A length of zero tells OpenCL to read up to the terminating null. The second length stops
    // before " and no more", so that tail must be missing from the logged source.
    const std::array<std::size_t, 2> lengths{0, second.size()};
    cl_int status = CL_SUCCESS;
    const ProgramHandle built{
        clCreateProgramWithSource(cl.context(), 2, parts.data(), lengths.data(), &status)};
    ASSERT_EQ(status, CL_SUCCESS);
    // With no device list, OpenCL builds for all the program's devices. The log is expected to
    // show the count as passed, which is zero.
    ASSERT_EQ(clBuildProgram(built.get(), 0, nullptr, "-cl-fast-relaxed-math", nullptr, nullptr),
        CL_SUCCESS);
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    // The braces zero the fields not set below. OpenCL needs that for the pitches, as no host
    // pointer is given, and for the mip level and sample counts.
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = 5;
    description.image_height = 7;
    const MemHandle image{
        clCreateImage(cl.context(), CL_MEM_READ_WRITE, &format, &description, nullptr, &status)};
    ASSERT_EQ(status, CL_SUCCESS);

    const Call create = callsOf(ClFunction::CreateProgramWithSource).at(0);
    EXPECT_EQ(create.argsAs<ProgramSourceArgs>().context, cl.context());
    EXPECT_EQ(create.argsAs<ProgramSourceArgs>().source, first + second);
    EXPECT_EQ(create.object, built.get());

    const auto build = callsOf(ClFunction::BuildProgram).at(0).argsAs<BuildProgramArgs>();
    EXPECT_EQ(build.program, built.get());
    EXPECT_EQ(build.deviceCount, 0u);
    EXPECT_EQ(build.options, "-cl-fast-relaxed-math");
    EXPECT_FALSE(build.callbackGiven);

    const Call imageCall = callsOf(ClFunction::CreateImage).at(0);
    EXPECT_EQ(imageCall.object, image.get());
    const auto& imageArgs = imageCall.argsAs<ImageArgs>();
    EXPECT_EQ(imageArgs.flags, cl_mem_flags{CL_MEM_READ_WRITE});
    ASSERT_TRUE(imageArgs.format.has_value());
    EXPECT_EQ(imageArgs.format->image_channel_data_type, cl_uint{CL_FLOAT});
    ASSERT_TRUE(imageArgs.description.has_value());
    EXPECT_EQ(imageArgs.description->type, cl_uint{CL_MEM_OBJECT_IMAGE2D});
    EXPECT_EQ(imageArgs.description->width, 5u);
    EXPECT_EQ(imageArgs.description->height, 7u);
    EXPECT_EQ(imageArgs.hostPtr, nullptr);
    for (const Call& call : callsFrom()) {
        EXPECT_FALSE(call.fromPlugin());
    }
}

// One call can create several objects, and each of them has to enter the accounting by itself.
TEST_F(ArgumentTest, KernelsCreatedTogetherAreEachLoggedAndCounted)
{
    const Recording recording;
    // Zeroed, so slots the runtime does not fill stay null.
    std::array<cl_kernel, 4> kernels{};
    cl_uint created = 0;

    ASSERT_EQ(clCreateKernelsInProgram(program.get(), 4, kernels.data(), &created), CL_SUCCESS);

    // The program holds two kernels, so two of the four slots are filled.
    ASSERT_EQ(created, 2u);
    const auto logged =
        callsOf(ClFunction::CreateKernelsInProgram).at(0).argsAs<CreateKernelsInProgramArgs>();
    EXPECT_EQ(logged.capacity, 4u);
    // The log keeps the capacity as passed, four, but lists only the two handles that were filled
    // in.
    EXPECT_EQ(logged.kernels, (std::vector<const void*>{kernels[0], kernels[1]}));
    EXPECT_EQ(recording.objectsLeftAlive().size(), 2u);
    for (cl_uint i = 0; i < created; ++i) {
        EXPECT_EQ(clReleaseKernel(kernels[i]), CL_SUCCESS);
    }
    // One release each is enough to end both kernels, with no problem noted on the way.
    EXPECT_TRUE(recording.objectsLeftAlive().empty());
    EXPECT_TRUE(objectProblems().empty());
}

}  // namespace
}  // namespace vekt::testing

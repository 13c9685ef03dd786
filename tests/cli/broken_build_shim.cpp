// Preloaded into vekt-render by the build-failure test: every OpenCL program gets a line the
// compiler rejects, so that the real build fails with a real build log.
#include <CL/cl.h>
#include <dlfcn.h>

#include <string>
#include <vector>

extern "C" __attribute__((visibility("default"))) cl_program clCreateProgramWithSource(
    cl_context context, cl_uint count, const char** strings, const size_t* lengths, cl_int* status)
{
    using Create = cl_program (*)(cl_context, cl_uint, const char**, const size_t*, cl_int*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "clCreateProgramWithSource"));
    std::string source;
    for (cl_uint i = 0; i < count; ++i) {
        source += lengths != nullptr && lengths[i] != 0 ? std::string(strings[i], lengths[i]) : std::string(strings[i]);
    }
    source += "\n#error the test made this program fail to build\n";
    const char* text = source.c_str();
    return create(context, 1, &text, nullptr, status);
}

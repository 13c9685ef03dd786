// What the stand-in plug-in exports: the OpenCL calls of a render, one C function each, for
// the recorder's tests to call through dlopen.
#pragma once

#include <CL/cl.h>

#include <cstddef>

extern "C" {

// Runs the "scale" kernel over `count` floats in groups of `groupSize`; the kernel's
// arguments are input, output, gain, bias and a null-valued local scratch of one float per
// work-item. Returns the first failing call's status.
cl_int fake_plugin_scale_buffer(cl_command_queue queue, cl_program program, cl_mem input,
    cl_mem output, std::size_t count, std::size_t groupSize, float gain, float bias);

// Makes two RGBA8 images on the queue's context, runs the "invert" kernel over the region
// from (offsetX, offsetY) to the far corner, and reads the result into `target`, whose
// bytes also give the result image its starting contents.
cl_int fake_plugin_invert_image(cl_command_queue queue, cl_program program,
    const unsigned char* source, unsigned char* target, std::size_t width, std::size_t height,
    std::size_t offsetX, std::size_t offsetY);

cl_kernel fake_plugin_create_kernel(cl_program program, const char* name, cl_int* status);
cl_int fake_plugin_release_kernel(cl_kernel kernel);
cl_int fake_plugin_retain_mem_object(cl_mem memObject);
cl_int fake_plugin_release_mem_object(cl_mem memObject);
cl_int fake_plugin_release_program(cl_program program);

}  // extern "C"

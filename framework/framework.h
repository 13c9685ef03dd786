// The effect framework every GPU plug-in is built on: an effect supplies `kEffect`, its tables
// and handlers, and the framework provides the entry points, the host binding, the kernel
// source store, the program and kernel cache and the render pass.
#pragma once

#include "describe.h"
#include "effect_instance.h"
#include "effect_tables.h"
#include "host_suites.h"
#include "kernel_cache.h"
#include "kernel_source.h"
#include "render_pass.h"

// The effect framework every GPU plug-in is built on: an effect supplies `kEffect`, its tables
// and handlers, and the framework provides the entry points, the host binding, the kernel
// source store, the program and kernel cache and the render pass.
#pragma once

#include "framework/describe.h"
#include "framework/effect_instance.h"
#include "framework/effect_tables.h"
#include "framework/host_suites.h"
#include "framework/kernel_cache.h"
#include "framework/kernel_source.h"
#include "framework/render_pass.h"
#include "framework/render_record.h"

// Marks what the recorder library exports; everything else in it stays hidden.
#pragma once

#define VEKT_CL_RECORDER_API [[gnu::visibility("default")]]

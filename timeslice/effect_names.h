// The names Time Slice shares between its description, its instances and its actions.
#pragma once

#include <cstring>

namespace vekt::timeslice {

// Exact byte comparison; a name the host did not give matches nothing.
inline bool sameName(const char* text, const char* name)
{
    return text != nullptr && std::strcmp(text, name) == 0;
}

inline constexpr const char* kMaskClip = "Mask";

inline constexpr const char* kFrameSpacing = "framespacing";
inline constexpr const char* kFrameOffset = "frameoffset";
inline constexpr const char* kOutputColumns = "outputcolumns";
inline constexpr const char* kOutputRows = "outputrows";

// The upper end of the column and row counts' range.
inline constexpr int kMostCellsAcross = 8;

}  // namespace vekt::timeslice

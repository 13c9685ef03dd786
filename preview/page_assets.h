// The page's files, compiled into the program so that it needs nothing beside it.
#pragma once

#include <string_view>

namespace vekt::preview {

struct PageAsset {
    std::string_view path;  // "/", "/preview.js"
    std::string_view contentType;
    std::string_view content;
};

// Null when there is no such file.
const PageAsset* findPageAsset(std::string_view path);

}  // namespace vekt::preview

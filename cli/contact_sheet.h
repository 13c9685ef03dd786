// The demo's contact sheet: an HTML page of the rendered images, each with its effect's name,
// its parameter values and the command that renders it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vekt::cli {

struct ShownValue {
    std::string label;
    std::string value;
    bool set;  // given by the demo rather than the default
};

// A region of the card's image shown magnified beside the same region of another image.
struct SheetDetail {
    std::string before;  // relative to the page
    std::string caption;
    int x;
    int y;
    int width;
    int height;
};

struct SheetCard {
    std::string title;
    std::string details;  // identifier, group
    std::string image;    // relative to the page; empty when there is none
    int width = 0;
    int height = 0;
    std::vector<ShownValue> values;
    std::string command;
    std::string failure;  // why there is no image
    std::optional<SheetDetail> detail;
};

struct ContactSheet {
    std::string title;
    std::string summary;
    std::vector<SheetCard> sources;
    std::vector<SheetCard> effects;
    std::vector<std::string> notes;
};

// Written whole or not at all. The page marks any image that does not load, and counts them in
// the data-broken-images attribute of its <html> element.
void writeContactSheet(const std::filesystem::path& file, const ContactSheet& sheet);

}  // namespace vekt::cli

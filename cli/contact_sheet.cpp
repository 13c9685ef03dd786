/*
 * Builds one self-contained HTML page, with its style and script inline, and writes it in a single
 * call. writeContactSheet lays out the heading, the notes and two grids, card writes one figure
 * into a grid, and detailHalf writes one side of a magnified comparison. Image paths go into the
 * page as given, so they must be relative to the page's folder. Text from the sheet passes through
 * escaped on its way into the markup.
 */
#include "cli/contact_sheet.h"

#include <span>
#include <sstream>

#include "image_files/image_files.h"

namespace vekt::cli {

namespace {

// The class names must match those that card and writeContactSheet write. The exception is
// figure.broken, which kScript adds once the page has loaded.
constexpr const char* kStyle = R"text(
  body { margin: 0; padding: 24px 32px; background: #17191d; color: #e6e6e6;
         font: 14px/1.45 system-ui, sans-serif; }
  h1 { font-weight: 600; margin: 0 0 4px; }
  h2 { font-size: 16px; margin: 28px 0 12px; color: #9aa3ad; font-weight: 500; }
  p.summary { color: #9aa3ad; margin: 0; }
  ul.notes { color: #e0b060; }
  .grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(300px, 1fr)); gap: 20px; }
  figure { margin: 0; background: #22252b; border-radius: 6px; overflow: hidden; }
  figure img { display: block; width: 100%; height: auto; background: #000; }
  figure.broken img, figure .failed { min-height: 120px; background: repeating-linear-gradient(
      45deg, #402020, #402020 10px, #301818 10px, #301818 20px); }
  figure .failed { padding: 12px; color: #ff9c9c; }
  figcaption { padding: 10px 12px 12px; }
  figcaption h3 { margin: 0; font-size: 15px; }
  figcaption .details { color: #8a939c; font-size: 12px; }
  dl { display: grid; grid-template-columns: auto 1fr; gap: 1px 10px; margin: 8px 0; font-size: 13px; }
  dt { color: #9aa3ad; }
  dd { margin: 0; font-variant-numeric: tabular-nums; }
  dd.set { color: #ffd27a; font-weight: 600; }
  .detail { display: grid; grid-template-columns: 1fr 1fr; gap: 2px; background: #000; }
  .detail div { background-repeat: no-repeat; image-rendering: pixelated; }
  .detail-caption { padding: 4px 12px 0; color: #8a939c; font-size: 12px; }
  code { display: block; font-size: 11.5px; color: #b8c4cf; white-space: pre-wrap; overflow-wrap: anywhere; }
)text";

// Marks images that fail to load, so that a missing file shows instead of hiding.
constexpr const char* kScript = R"text(
  window.addEventListener('load', () => {
    let broken = 0;
    for (const img of document.images) {
      if (!img.complete || img.naturalWidth === 0) {
        broken++;
        img.closest('figure').classList.add('broken');
      }
    }
    document.documentElement.dataset.brokenImages = broken;
  });
)text";

std::string escaped(const std::string& text)
{
    // Going character by character keeps the "&" of a replacement from being escaped again.
    // Covering the double quote as well lets the result stand in a double-quoted attribute, such
    // as alt.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// One half of a detail: the region of `image`, filling the half's width.
void detailHalf(std::ostream& html, const std::string& image, const SheetCard& card,
                const SheetDetail& detail)
{
    const auto percent = [](double value) { return std::to_string(value) + "%"; };
    // The whole image is scaled until the region alone fills the half. A 40-pixel region of a
    // 640-pixel image gives 1600%.
    const double size = 100.0 * card.width / detail.width;
    // CSS lines up the point at p% of the image with the point at p% of the box, so the offset is
    // divided by the room left over, not by the image's width. A region at x 94, 40 wide in 640,
    // gives 100 * 94 / 600, about 15.67%. A region as wide as the image leaves no room, and 0
    // avoids dividing by zero.
    const double x = card.width > detail.width ? 100.0 * detail.x / (card.width - detail.width) : 0;
    const double y =
        card.height > detail.height ? 100.0 * detail.y / (card.height - detail.height) : 0;
    // The div has no content to give it a height, so aspect-ratio derives one from its width. As a
    // background, the picture isn't in document.images, so kScript doesn't count it.
    html << "    <div style=\"aspect-ratio: " << detail.width << " / " << detail.height
         << "; background-image: url('" << escaped(image)
         << "'); background-size: " << percent(size) << " auto; background-position: " << percent(x)
         << " " << percent(y) << "\"></div>\n";
}

void card(std::ostream& html, const SheetCard& card)
{
    html << "<figure>\n";
    // An empty image path means that there is no picture, and the reason takes its place. The
    // figure around the img is also what kScript looks for when it marks a broken one.
    if (!card.image.empty()) {
        html << "  <img src=\"" << escaped(card.image) << "\" width=\"" << card.width
             << "\" height=\"" << card.height << "\" alt=\"" << escaped(card.title) << "\">\n";
    } else {
        html << "  <div class=\"failed\">" << escaped(card.failure) << "</div>\n";
    }
    // The comparison's second half is the card's own image, so a card without one gets no detail.
    if (!card.image.empty() && card.detail) {
        html << "  <div class=\"detail-caption\">" << escaped(card.detail->caption) << "</div>\n";
        html << "  <div class=\"detail\" data-region=\"" << card.detail->x << ","
             << card.detail->y << "," << card.detail->width << "," << card.detail->height
             << "\">\n";
        detailHalf(html, card.detail->before, card, *card.detail);
        detailHalf(html, card.image, card, *card.detail);
        html << "  </div>\n";
    }
    html << "  <figcaption>\n    <h3>" << escaped(card.title) << "</h3>\n";
    html << "    <div class=\"details\">" << escaped(card.details) << "</div>\n";
    if (!card.values.empty()) {
        html << "    <dl>\n";
        for (const ShownValue& value : card.values) {
            // The "set" class highlights values that the demo chose over the defaults.
            html << "      <dt>" << escaped(value.label) << "</dt><dd"
                 << (value.set ? " class=\"set\"" : "") << ">" << escaped(value.value) << "</dd>\n";
        }
        html << "    </dl>\n";
    }
    if (!card.command.empty()) html << "    <code>" << escaped(card.command) << "</code>\n";
    html << "  </figcaption>\n</figure>\n";
}

}  // namespace

void writeContactSheet(const std::filesystem::path& file, const ContactSheet& sheet)
{
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
         << escaped(sheet.title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    html << "<h1>" << escaped(sheet.title) << "</h1>\n<p class=\"summary\">"
         << escaped(sheet.summary) << "</p>\n";
    if (!sheet.notes.empty()) {
        html << "<ul class=\"notes\">\n";
        for (const std::string& note : sheet.notes) html << "  <li>" << escaped(note) << "</li>\n";
        html << "</ul>\n";
    }
    html << "<h2>Sources</h2>\n<div class=\"grid\">\n";
    for (const SheetCard& source : sheet.sources) card(html, source);
    html << "</div>\n<h2>Effects</h2>\n<div class=\"grid\">\n";
    for (const SheetCard& effect : sheet.effects) card(html, effect);
    html << "</div>\n<script>" << kScript << "</script>\n</body>\n</html>\n";

    // The string needs a name because the span merely points into it; a temporary from str() would
    // be gone before the write.
    const std::string text = html.str();
    image_files::writeFile(file, std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace vekt::cli

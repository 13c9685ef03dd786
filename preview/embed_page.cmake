# Writes a C++ source holding the page's files as string literals, with findPageAsset() over
# them. Run as: cmake -DOUTPUT=... -DPAGE_DIR=... -P embed_page.cmake
# URL path, file, and its content type (all UTF-8).
set(assets
  "/|index.html|text/html"
  "/preview.js|preview.js|text/javascript"
  "/viewer.js|viewer.js|text/javascript"
  "/preview.css|preview.css|text/css")

set(table "")
set(literals "")
set(index 0)
foreach(asset IN LISTS assets)
  string(REPLACE "|" ";" fields "${asset}")
  list(GET fields 0 url)
  list(GET fields 1 file)
  list(GET fields 2 type)
  file(READ "${PAGE_DIR}/${file}" content)
  string(FIND "${content}" ")vektpage\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the literal's closing delimiter")
  endif()
  string(APPEND literals "constexpr char kAsset${index}[] = R\"vektpage(${content})vektpage\";\n")
  string(APPEND table "    {\"${url}\", \"${type}; charset=utf-8\", {kAsset${index}, sizeof kAsset${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new" "// Generated from preview/page at build time.
#include \"preview/page_assets.h\"

#include <array>

namespace vekt::preview {

namespace {

${literals}
constexpr std::array<PageAsset, ${index}> kAssets = {{
${table}}};

}  // namespace

const PageAsset* findPageAsset(std::string_view path)
{
    for (const PageAsset& asset : kAssets) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}

}  // namespace vekt::preview
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

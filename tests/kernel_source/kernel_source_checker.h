// An independent check of a stored kernel's tables, written apart from the tokenizer so that
// it does not share the tokenizer's mistakes.
#pragma once

#include "framework/kernel_source.h"

#include <string>
#include <vector>

namespace vekt::testing {

// Every way source breaks the rules its tables must keep (distinct non-empty tokens without
// white space, 1 to 255 of them, each used, numbered by first appearance); empty if none.
std::vector<std::string> kernelSourceViolations(const KernelSource& source);

}  // namespace vekt::testing

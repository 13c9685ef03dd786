/*
 * Checks a kernel's tables in two passes and gathers every broken rule as a sentence instead of
 * stopping at the first. The first pass looks at the token texts, the second at the numbers that
 * refer to them. Only a missing table ends the check early, because both passes read through those
 * pointers.
 */
#include "tests/kernel_source/kernel_source_checker.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

namespace vekt::testing {

std::vector<std::string> kernelSourceViolations(const KernelSource& source)
{
    std::vector<std::string> violations;
    const std::size_t count = source.tokenCount;
    if (count == 0 || count > 255)
        violations.push_back("token count " + std::to_string(count) + " is not from 1 to 255");
    if (source.indexCount == 0)
        violations.push_back("there are no token numbers");
    // A null index table is accepted when it has no entries, as it is then not read.
    if (source.tokens == nullptr || (source.indices == nullptr && source.indexCount > 0)) {
        violations.push_back("a table is missing");
        return violations;
    }
    if (source.tokens[0] != nullptr)
        violations.push_back("entry 0 is not null");

    std::set<std::string_view> seen;
    // The table holds count + 1 entries, with the null one in front, so the last token is at count
    // itself.
    for (std::size_t n = 1; n <= count; ++n) {
        const std::string name = "token " + std::to_string(n);
        if (source.tokens[n] == nullptr) {
            violations.push_back(name + " is null");
            continue;
        }
        const std::string_view text = source.tokens[n];
        if (text.empty())
            violations.push_back(name + " is empty");
        // isspace is undefined for negative values, which a plain char may hold.
        if (std::any_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
            violations.push_back(name + " contains white space");
        if (!seen.insert(text).second)
            violations.push_back(name + " repeats an earlier token");
    }

    // One slot more than there are tokens, so a number can be the index; out-of-range numbers are
    // skipped before they reach it.
    std::vector<bool> used(count + 1, false);
    std::size_t largest = 0;
    for (std::size_t i = 0; i < source.indexCount; ++i) {
        const std::size_t number = source.indices[i];
        const std::string where = "entry " + std::to_string(i) + " (" + std::to_string(number) + ")";
        if (number == 0 || number > count) {
            violations.push_back(where + " is out of range");
            continue;
        }
        // A new token may be at most one above the largest so far. For 1, 3, 2 the 3 is reported,
        // then largest becomes 3 and the 2 passes.
        if (number > largest + 1)
            violations.push_back(where + " is not numbered by first appearance");
        used[number] = true;
        largest = std::max(largest, number);
    }
    for (std::size_t n = 1; n <= count; ++n) {
        if (!used[n])
            violations.push_back("token " + std::to_string(n) + " is never used");
    }
    return violations;
}

}  // namespace vekt::testing

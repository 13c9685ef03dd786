/*
 * Builds the dictionary and the index list in one pass over the tokens; for a + a the dictionary
 * is a, + and the indices are 1, 2, 1.
 */
#include "tools/kernel_tokenizer/token_tables.h"

#include "tools/kernel_tokenizer/kernel_error.h"

#include <string_view>
#include <unordered_map>

namespace vekt::kernel_tokenizer {

TokenTables makeTokenTables(const std::vector<Token>& tokens)
{
    if (tokens.empty()) {
        throw KernelError(1, "the kernel has no tokens");
    }

    TokenTables tables;
    // The keys view the caller's tokens, not the dictionary's strings, which move when that vector
    // grows.
    std::unordered_map<std::string_view, std::uint8_t> numbers;
    for (const Token& token : tokens) {
        auto [entry, isNew] = numbers.try_emplace(token.text, std::uint8_t{0});
        if (isNew) {
            // Tested before adding: a 256th entry would wrap to number 0 in the cast below.
            if (tables.dictionary.size() == maxDistinctTokens) {
                throw KernelError(token.line,
                                  "more than " + std::to_string(maxDistinctTokens) +
                                      " distinct tokens; a token number must fit in one byte");
            }
            tables.dictionary.push_back(token.text);
            entry->second = static_cast<std::uint8_t>(tables.dictionary.size());
        }
        tables.indices.push_back(entry->second);
    }
    return tables;
}

}  // namespace vekt::kernel_tokenizer

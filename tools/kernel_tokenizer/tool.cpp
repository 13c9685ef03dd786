/*
 * Runs the steps in order: check the namespace, read the kernel, tokenize it, number the tokens,
 * emit the C++ text and replace the output file. A step that fails throws, and runTokenizer turns
 * the exception into one error line and exit status 1.
 */
#include "tools/kernel_tokenizer/tool.h"

#include "tools/kernel_tokenizer/emitter.h"
#include "tools/kernel_tokenizer/kernel_error.h"
#include "tools/kernel_tokenizer/output_file.h"
#include "tools/kernel_tokenizer/token_tables.h"
#include "tools/kernel_tokenizer/tokenizer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vekt::kernel_tokenizer {
namespace {

constexpr std::string_view toolName = "vekt-kernel-tokenizer";

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open '" + path.string() + "'");
    }
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + path.string() + "'");
    }
    return content;
}

}  // namespace

int runTokenizer(const std::filesystem::path& kernelFile, const std::filesystem::path& outputFile,
                 std::string_view cppNamespace, std::ostream& errors)
{
    try {
        if (!isNamespaceName(cppNamespace)) {
            throw std::runtime_error("'" + std::string(cppNamespace) +
                                     "' is not a C++ namespace name");
        }
        // The output is not touched until the whole kernel has been accepted.
        const TokenTables tables = makeTokenTables(tokenize(readFile(kernelFile)));
        replaceFile(outputFile, emitKernelSourceCpp(tables, kernelFile.string(), cppNamespace));
        return 0;
    } catch (const KernelError& error) {
        errors << formatKernelError(kernelFile.string(), error) << '\n';
    } catch (const std::exception& error) {
        errors << toolName << ": error: " << error.what() << '\n';
    }
    // Reached only after a failure. This runs outside the try block, so the error_code overload
    // keeps a failed removal from throwing out of the function.
    std::error_code ignored;
    std::filesystem::remove(outputFile, ignored);
    return 1;
}

}  // namespace vekt::kernel_tokenizer

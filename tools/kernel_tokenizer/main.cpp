/*
 * Checks the argument count, returning 2 on a mismatch, and otherwise exits with runTokenizer's
 * status.
 */
#include "tools/kernel_tokenizer/tool.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: vekt-kernel-tokenizer <input.cl> <output.cpp> <c++ namespace>\n";
        return 2;
    }
    return vekt::kernel_tokenizer::runTokenizer(argv[1], argv[2], argv[3], std::cerr);
}

// manifest-compiler <manifest.json> <catalogue.json> <output.cpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "compiler.h"
#include "cpp_emitter.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: manifest-compiler <manifest.json> <catalogue.json> <output.cpp>\n";
        return 2;
    }
    auto compiled = manifest_compiler::compile(argv[1], argv[2]);
    if (!compiled) {
        std::cerr << "manifest-compiler: " << compiled.error() << "\n";
        return 1;
    }

    // Write beside the target and rename, so a failed run never leaves a
    // half-written source that the build would take as up to date.
    const std::filesystem::path output = argv[3];
    const std::filesystem::path temp = output.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << manifest_compiler::generate_source(*compiled);
        if (!out.flush()) {
            std::cerr << "manifest-compiler: cannot write " << temp << "\n";
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, output, ec);
    if (ec) {
        std::cerr << "manifest-compiler: cannot rename " << temp << " to " << output << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}

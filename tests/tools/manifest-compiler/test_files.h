// Reading and writing the files the compiler's tests feed it.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace manifest_compiler_test {

namespace fs = std::filesystem;

inline const fs::path kSource = VELMORA_SOURCE_DIR;
inline const fs::path kFixture = FIXTURE_DIR;
inline const fs::path kCatalogue = kSource / "src/shell/builtin_commands.json";

inline std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

inline bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// A solid-colour PNG written through gdk-pixbuf.
inline void write_png(const fs::path& file, int width, int height, bool alpha, guint32 rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

}  // namespace manifest_compiler_test

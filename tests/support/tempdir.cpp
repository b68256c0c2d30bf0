#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvtest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string TempDir::makedir(const std::string& name) const {
    namespace fs = std::filesystem;
    fs::path made = dir;
    for (const auto& part : fs::path(name).relative_path()) {
        made /= part;
        std::error_code ec;
        if (fs::create_directory(made, ec))
            fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
        if (ec) ADD_FAILURE() << "cannot make " << made << ": " << ec.message();
    }
    return made.string();
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempDir::read(const std::string& name) const {
    return readfile(dir / name);
}

CurrentDir::CurrentDir(const std::filesystem::path& dir) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

CurrentDir::~CurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(old, ec);
    if (ec) ADD_FAILURE() << "cannot go back to " << old;
}

std::string readfile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Temporary directories for tests: one directory of its own under the
// system's place for temporary files ($TMPDIR), removed with everything in
// it when the test is done; a current directory changed for one test and
// put back after it (a failure to go back fails the test); and a whole
// file read as bytes. Directories are made 0700, whatever the umask: the
// programs refuse a BBS directory that group or others may write.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
  public:
    // Throws std::runtime_error when no directory can be made.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory itself.
    const std::filesystem::path& root() const { return dir; }
    // name inside it (the directory itself, with a '/' at its end, when
    // name is empty).
    std::string path(const std::string& name = "") const { return (dir / name).string(); }

    // Makes the directory name inside it, with its missing parents, each
    // 0700 whatever the umask, as the programs make a BBS's directories (a
    // directory group or others may write is refused). Its path.
    std::string makedir(const std::string& name) const;
    // Writes bytes to name inside the directory, replacing what was there.
    void write(const std::string& name, const std::string& bytes) const;
    // The bytes of name inside the directory; empty when it cannot be read.
    std::string read(const std::string& name) const;

  private:
    std::filesystem::path dir;
};

// Makes dir the current directory for as long as it lives; the one before
// comes back at its end.
class CurrentDir {
  public:
    explicit CurrentDir(const std::filesystem::path& dir);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

  private:
    std::filesystem::path old;
};

// The bytes of the file at path; empty when it cannot be read.
std::string readfile(const std::filesystem::path& path);

// Module functies: the language record, the in-memory image of ORVANEL.LNG.
//
// The file is the record's data part written byte for byte: 2459 bytes, no
// header. Both programs hold one global record that loads itself when built
// or re-bound with init(). ORVCFG's record writes itself back when destroyed;
// the door's is read-only, because the door changes nothing in it and several
// nodes (and a sysop's ORVCFG) share the one file.
//
// A write replaces the file whole (a temporary file, synced and renamed over
// it): a reader sees the old file or the new one, never a part, and a failed
// or killed write leaves the old one as it was. Only a regular file loads: a
// directory, a FIFO or a device under the name counts as no file at all.
#pragma once

#include <cstddef>
#include <string>

// A 16-bit yes/no. C++ reserves the spellings false and true, so the
// enumerators carry a capital.
enum bool1 : short { False = 0, True = 1 };

class Language {
  public:
    static constexpr std::size_t datasize = 2459;

    // Whether the record may write its file: the door's record is ReadOnly.
    enum class Access : short { ReadWrite, ReadOnly };

    bool1 ok;       // holds valid data: only then does write() write
    char* langPath; // full path of the file, owned; null until the first init

    // The data part, in file order. The union lets the whole part be read and
    // written as one block while each field keeps its own name.
    union {
        struct {
            char zin0[35];
            char zin1[35];
            char zin2[35];
            char zin3[35];
            char zin4[35];
            char zin5[35];
            char zin6[35];
            char zin7[35];
            char zin8[35];
            char zin9[35];
            char zin10[65];
            char zin11[35];
            char zin12[35];
            char zin13[35];
            char zin14[35];
            char zin15[65];
            char zin16[35];
            char zin17[65];
            char zin18[35];
            char zin19[35];
            char zin20[35];
            char zin21[35];
            char zin22[65];
            char zin23[65];
            char zin24[65];
            char zin25[65];
            char zin26[65];
            char zin27[65];
            char zin28[65];
            char zin29[65];
            char zin30[35];
            char zin31[65];
            char zin32[35];
            char zin33[80];
            char zin34[80];
            char zin35[80];
            char zin36[80];
            char zin37[11];
            char zin38[11];
            char zin39[80];
            char zin40[26];
            char zin41[26];
            char zin42[26];
            char zin43[26];
            char zin44[26];
            char zin45[26];
            char zin46[26];
            char zin47[26];
            char zin48[26];
            char zin49[26];
            char zin50[26];
            char zin51[26];
            char zin52[26];
            char zin53[26];
            char zin54[26];
            char zin55[26];
            char question1[31];
            char question2[31];
            char upgradelevel[5];
            char message[1];
            char msgarea[5];
            char receiver[20];
            char dobcheck[1];
            char calls[5];
            char downgrade[5];
            char txtfile[1];
            char passwmsg[1];
        };
        char data[datasize];
    };

    // After the data part, which stays the file image.
    Access access = Access::ReadWrite; // ReadOnly: write() never writes
    // Why the last write failed; empty when it went well or none was due.
    std::string failure;
    // Called by the destructor when its write-back fails (failure says
    // why): ORVCFG tells the sysop and ends with its own status. Null: the
    // failure is only kept in failure.
    void (*onlost)(const Language&) = nullptr;
    // Called by the destructor when its write-back was made: ORVCFG says
    // where the file went. Null: nothing is said.
    void (*onsaved)(const Language&) = nullptr;

    explicit Language(const char* dir);
    Language(const char* dir, Access how);
    ~Language();
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

    bool1 init(const char* dir);
    void write();
    // As write(), and says how it went: False when a write was due and
    // failed (the file is then as it was), True otherwise.
    bool1 save();
    void setToDefaults();
    int operator!() const { return ok == False ? 1 : 0; }

  private:
    // A write is due: the file was read and the language is not read-only.
    bool writesback() const;
};

// The record's text and number fields are read with the fixed-field helpers
// of the text library (field.h): a damaged file may hold a field without its
// terminator.

// A flag byte is on exactly when it holds 'Y'.
inline bool flagon(char flag) {
    return flag == 'Y';
}
inline bool flagon(const char (&flag)[1]) {
    return flagon(flag[0]);
}

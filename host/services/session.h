// A session: the body behind the host services for one run of the door.
#pragma once

#include "host.h"

#include <string_view>

namespace host {

class Session {
  public:
    virtual ~Session() = default;
    // showtext after formatting: the bytes to show, control bytes included.
    virtual void text(std::string_view bytes) = 0;
    virtual void movecursor(int column, int row) = 0;
    virtual void setcolour(int colour) = 0;
    virtual void setattrib(int attribute) = 0;
    virtual void clearline() = 0;
    virtual void askline(char* buffer, int maxlen, int mode) = 0;
    virtual char pickkey(const char* keys) = 0;
    virtual int askyesno(int dflt) = 0;
    virtual void waitms(std::uint32_t ms) = 0;
    virtual int fetchuser(User* buffer, std::int32_t number) = 0;
    virtual void postmsgfile(const char* from, const char* to, const char* subject, int area,
                             int flag) = 0;
    virtual int validfirstchar(char c) = 0;
    virtual Date today() = 0;
    virtual TimeOfDay timeofday() = 0;
    // The record and the sysop's reports (see host.h).
    virtual int saveuser() = 0;
    virtual void keepmessage(const char* from, const char* to, const char* subject, int area,
                             std::string_view body, std::string_view why) = 0;
    virtual void keepreport(const char* path, std::string_view bytes, std::string_view why) = 0;
};

// Makes s the session the host services talk to (null: none).
void setsession(Session* s);
Session* currentsession();

// The notes the door gave this run (noterun, runnote_*), for the host's
// log line at its end; cleared before each run.
int runnotes();
void clearrunnotes();

} // namespace host

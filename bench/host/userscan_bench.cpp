// What a new caller's run costs in reads of users.dat. First the bytes a
// whole run of orvanel reads (a new caller's interview typed ahead on a
// scripted link: the caller looked for and appended, the duplicate-phone
// check over every record, the record saved and written back) over the size
// of users.dat, at 1 000, 60 000 and 100 000 records (goal: at most 1.2
// times). The bytes are the kernel's count for the process making the run
// (bytesread.h), every file it reads included. Then the times, at 100 000
// records: one sequential read of the file next to the pass that looks for
// the caller (goal: at most twice the read), and the door's duplicate-phone
// scan through the store's fetchuser, from the pass's phones and, as for a
// caller the record number named (no pass), from the file.
//
// The user base is made once, grown between the sizes by generated callers
// and removed with its directory at the end. Exits non-zero when the bytes
// goal is missed.
#include "bbsstore.h"
#include "bytesread.h"
#include "childwait.h"
#include "field.h"
#include "generatedusers.h"
#include "newcaller.h"
#include "orvanelrun.h"
#include "orvbbs.h"
#include "scriptlink.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"
#include "userpass.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace host;

namespace {

constexpr double goal = 1.2;
constexpr std::uint32_t sizes[] = {1000, 60000, 100000};

// A BBS directory as orvbbs init makes it.
struct Bbs {
    TempDir dir;
    std::string path = dir.path("bbs");
    std::string users = dir.path("bbs/users.dat");
    Bbs() {
        if (orvbbs::init(path) != 0) std::abort();
        std::fflush(stdout);
    }
};

Bbs& bbs() {
    static Bbs made;
    return made;
}

// A new caller's whole run on node 1, in a child so that it starts as a
// process does and its count is its own; the bytes it read, or 0 when it
// did not get to its end.
std::uint64_t newcallersrun(const std::string& name, const std::string& phone) {
    int result[2];
    if (::pipe(result) != 0) return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(result[0]);
        Options opt;
        opt.bbsdir = bbs().path;
        opt.user = name;
        opt.node = 1;
        opt.charset = Options::CharsetChoice::Cp437;
        opt.telnet = Options::Telnet::Off;
        opt.doorargs = {"N"};
        ScriptLink link;
        link.data(newcallertypedahead(phone));
        const auto before = bytesread();
        const int status = runorvanel(opt, &link);
        const auto after = bytesread();
        const std::uint64_t n = before && after && status == 0 ? *after - *before : 0;
        [[maybe_unused]] const ssize_t w = ::write(result[1], &n, sizeof n);
        ::_exit(0);
    }
    ::close(result[1]);
    std::uint64_t n = 0;
    if (::read(result[0], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) n = 0;
    ::close(result[0]);
    return childwait::waitexit(pid, std::chrono::minutes(2)) == 0 ? n : 0;
}

// Whether the caller named name has a record with phone: the run got as
// far as the duplicate-phone check and wrote back.
bool answered(const std::string& name, const std::string& phone) {
    UserBase ub;
    if (!ub.open(bbs().users)) return false;
    const std::int64_t i = ub.findbyname(name);
    User u;
    return i >= 0 && ub.read(static_cast<std::uint32_t>(i), u) &&
           text::fieldtext(u.voicephone) == phone;
}

bool bytesperrun() {
    bbs();
    std::printf("%-9s %12s %14s %7s\n", "records", "users.dat", "bytes read", "ratio");
    bool met = true;
    for (std::uint32_t records : sizes) {
        if (!growusers(bbs().users, records)) {
            std::printf("cannot make a users.dat of %u records\n", records);
            return false;
        }
        const std::string name = "New Caller " + std::to_string(records);
        const std::string phone = "030-" + std::to_string(records);
        const std::uint64_t size = std::uint64_t{records} * sizeof(User);
        const std::uint64_t read = newcallersrun(name, phone);
        if (read == 0 || !answered(name, phone)) {
            std::printf("%-9u the run did not get through the interview\n", records);
            met = false;
            continue;
        }
        const double ratio = static_cast<double>(read) / static_cast<double>(size);
        std::printf("%-9u %12llu %14llu %7.2f (%s)\n", records,
                    static_cast<unsigned long long>(size), static_cast<unsigned long long>(read),
                    ratio, ratio <= goal ? "goal met" : "goal NOT met");
        met = met && ratio <= goal;
    }
    std::printf("bytes read per new caller's run over the size of users.dat: goal at most %.1f "
                "(%s)\n\n",
                goal, met ? "goal met" : "goal NOT met");
    std::fflush(stdout);
    return met;
}

// The records of users.dat as the timings find it (after the runs above).
std::uint32_t records() {
    UserBase ub;
    return ub.open(bbs().users) ? ub.count() : 0;
}

void BM_ReadFileOnce(benchmark::State& state) {
    std::vector<char> buf(1 << 16);
    std::size_t total = 0;
    for (auto _ : state) {
        const int fd = ::open(bbs().users.c_str(), O_RDONLY);
        total = 0;
        for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
            total += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_ReadFileOnce)->Unit(benchmark::kMillisecond);

// The pass findcaller makes for a caller in no record: every record read,
// every phone kept.
void BM_CallerPass(benchmark::State& state) {
    const std::uint32_t n = records();
    UserBase ub;
    if (!ub.open(bbs().users)) state.SkipWithError("cannot open the user base");
    for (auto _ : state) {
        UserPass pass;
        pass.run(ub, "Nobody At All");
        if (pass.count() != n) state.SkipWithError("the pass did not read every record");
        benchmark::DoNotOptimize(pass.count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n * sizeof(User));
}
BENCHMARK(BM_CallerPass)->Unit(benchmark::kMillisecond);

// The door's scan as it makes it: fetchuser of every record, comparing the
// voice phone with one no record holds.
void scan(benchmark::State& state, bool withpass) {
    const std::uint32_t n = records();
    const BbsIni ini;
    UserBase ub;
    if (!ub.open(bbs().users)) state.SkipWithError("cannot open the user base");
    UserPass pass;
    if (withpass) pass.run(ub, "Nobody At All");
    for (auto _ : state) {
        BbsStore store(ub, ini);
        if (withpass) store.usepass(&pass);
        bool found = false;
        User u;
        std::int32_t i = 0;
        for (; i < static_cast<std::int32_t>(n) && store.fetchuser(&u, i); ++i)
            if (text::fieldtext(u.voicephone) == "555-0000000") {
                found = true;
                break;
            }
        if (i != static_cast<std::int32_t>(n) || found)
            state.SkipWithError("the scan did not read every record");
        benchmark::DoNotOptimize(found);
    }
}

void BM_DuplicatePhoneScanFromThePass(benchmark::State& state) {
    scan(state, true);
}
BENCHMARK(BM_DuplicatePhoneScanFromThePass)->Unit(benchmark::kMillisecond);

void BM_DuplicatePhoneScanFromTheFile(benchmark::State& state) {
    scan(state, false);
}
BENCHMARK(BM_DuplicatePhoneScanFromTheFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const bool met = bytesperrun();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return met ? 0 : 1;
}

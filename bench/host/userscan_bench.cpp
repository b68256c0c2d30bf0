// What a new caller's run costs in reads of users.dat. First the bytes a
// whole run of orvanel reads (a new caller's interview typed ahead on a
// scripted link: the caller looked for and appended, the duplicate-phone
// check over every record, the record saved and written back) over the size
// of users.dat, at 1 000, 60 000, 100 000 and 1 000 000 records (goal: at
// most 1.2 times), and the run's peak memory (the kernel's VmHWM), which
// must stay flat: at most 2 MB more at any size than at the smallest. The
// bytes are the kernel's count for the process making the run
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
#include "userscan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace host;

namespace {

constexpr double goal = 1.2;
constexpr std::uint32_t sizes[] = {1000, 60000, 100000, 1000000};
// Peak memory may grow by this much from the smallest base to the largest.
constexpr long flatkb = 2048;

// The process's peak resident memory in kB (VmHWM), or -1.
long peakkb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

struct RunCost {
    std::uint64_t bytes = 0; // 0: the run did not get to its end
    long peakkb = -1;
};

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
// process does and its counts are its own: the bytes it read (0 when it did
// not get to its end) and its peak memory.
RunCost newcallersrun(const std::string& name, const std::string& phone) {
    int result[2];
    if (::pipe(result) != 0) return {};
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
        RunCost cost;
        cost.bytes = before && after && status == 0 ? *after - *before : 0;
        cost.peakkb = peakkb();
        [[maybe_unused]] const ssize_t w = ::write(result[1], &cost, sizeof cost);
        ::_exit(0);
    }
    ::close(result[1]);
    RunCost cost;
    if (::read(result[0], &cost, sizeof cost) != static_cast<ssize_t>(sizeof cost)) cost = {};
    ::close(result[0]);
    if (childwait::waitexit(pid, std::chrono::minutes(2)) != 0) cost.bytes = 0;
    return cost;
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
    std::printf("%-9s %12s %14s %7s %10s\n", "records", "users.dat", "bytes read", "ratio",
                "peak kB");
    bool met = true;
    long firstpeak = -1, lastpeak = -1;
    for (std::uint32_t records : sizes) {
        if (!growusers(bbs().users, records)) {
            std::printf("cannot make a users.dat of %u records\n", records);
            return false;
        }
        const std::string name = "New Caller " + std::to_string(records);
        const std::string phone = "030-" + std::to_string(records);
        const std::uint64_t size = std::uint64_t{records} * sizeof(User);
        const RunCost cost = newcallersrun(name, phone);
        const std::uint64_t read = cost.bytes;
        if (read == 0 || !answered(name, phone)) {
            std::printf("%-9u the run did not get through the interview\n", records);
            met = false;
            continue;
        }
        const double ratio = static_cast<double>(read) / static_cast<double>(size);
        std::printf("%-9u %12llu %14llu %7.2f %10ld (%s)\n", records,
                    static_cast<unsigned long long>(size), static_cast<unsigned long long>(read),
                    ratio, cost.peakkb, ratio <= goal ? "goal met" : "goal NOT met");
        met = met && ratio <= goal;
        if (firstpeak < 0) firstpeak = cost.peakkb;
        lastpeak = std::max(lastpeak, cost.peakkb);
    }
    std::printf("bytes read per new caller's run over the size of users.dat: goal at most %.1f "
                "(%s)\n",
                goal, met ? "goal met" : "goal NOT met");
    const bool flat = firstpeak > 0 && lastpeak - firstpeak <= flatkb;
    std::printf("peak memory of a new caller's run: %ld kB at %u records, at most %ld kB up to "
                "%u: goal at most %ld kB more (%s)\n\n",
                firstpeak, sizes[0], lastpeak, sizes[std::size(sizes) - 1], flatkb,
                flat ? "goal met" : "goal NOT met");
    met = met && flat;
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
        UserScan scan;
        scan.run(ub, "Nobody At All");
        if (scan.count() != n) state.SkipWithError("the pass did not read every record");
        benchmark::DoNotOptimize(scan.count());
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
    UserScan scan;
    if (withpass) scan.run(ub, "Nobody At All");
    for (auto _ : state) {
        BbsStore store(ub, ini);
        if (withpass) store.usescan(&scan);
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

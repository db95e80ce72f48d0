// End-to-end throughput of the data mapping over the summary results of a
// generated Syslog capture: VALUE over host (one row per record), COUNT over
// (host, address) and LENGTH over program, mapped by 50 conditions (=,
// CONTAINS, STARTS WITH on texts; BETWEEN, IPMASK on addresses). The same
// records as text go through awk (the rules in arrays) and sort | uniq -c;
// the outputs are compared. Records per second, ratios and peak memory, at
// 1 M and 10 M records unless told otherwise.
//
//   mapping_throughput [--records N] [--dir FOLDER] [--keep]

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "common/config/GodNode.h"
#include "console/datamapping/DataMappingJob.h"
#include "console/results/DictionaryReader.h"
#include "console/results/StringDictionary.h"

// Drives one round per record count, in which a single vector of conditions feeds two independent
// implementations: a rule tree for the mapping job and an awk script. Both inputs of a round come
// from the same random draws, so the two results can be compared as text. The job leaves ids in
// its rows, which the comparison resolves through the mapped dictionaries. File names tie the
// steps together: after VF1-1_ stands the tuple's place for a .bin file, the capture column for a
// dictionary, and _x marks mapped output.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generate draws host numbers below this bound and uses them to index the list from Hosts, so the
// list must not be shorter.
constexpr int kHosts = 2000;
constexpr int kAddresses = 1'000'000;

struct Cond {
    // field and op are bare pointers, so they must point at literals or at text that outlives the
    // condition.
    const char* field;   // "host", "program", "address"
    const char* op;
    // AwkProgram tells a range from a mask by v2 alone: a BETWEEN condition must fill it and an
    // IPMASK condition must leave it empty. out is the text that replaces a matching value.
    std::string v1, v2, out;
};

// Each part becomes unsigned before the shift, because 203 << 24 does not fit a signed 32-bit int.
// Ip(192, 168, 0, 1) gives 3232235521, and unsigned comparison of such numbers follows address
// order.
uint32_t Ip(int a, int b, int c, int d)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
           static_cast<uint32_t>(d);
}

std::string Dotted(uint32_t v)
{
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
           "." + std::to_string(v & 255);
}

std::vector<std::string> Hosts()
{
    const char* roles[8] = {"web", "db", "mail", "fw", "app", "cache", "lb", "vpn"};
    const char* sites[4] = {"par", "lon", "nyc", "sin"};
    std::vector<std::string> hosts;
    for (int i = 0; i < kHosts; ++i) {
        char name[40];
        // The role changes with every host and the site with every eighth, so all 32 pairs occur,
        // and the number keeps names distinct. Host 42 has role 42 % 8 = 2 and site (42 / 8) % 4 =
        // 1, which gives mail-lon-0042.
        std::snprintf(name, sizeof name, "%s-%s-%04d", roles[i % 8], sites[(i / 8) % 4], i);
        hosts.push_back(name);
    }
    return hosts;
}

std::vector<std::string> Programs()
{
    // Names stay in lower case here and in Hosts, as do the patterns in Conditions, because the
    // awk script lowers the value but not the pattern.
    std::vector<std::string> p = {"sshd", "cron", "nginx", "postfix", "kernel", "systemd", "sudo", "dhclient"};
    // Every third number gets the other prefix: app1, app2, xsvc3, app4. Together with the eight
    // fixed names this makes 40 programs.
    for (int i = 1; i <= 32; ++i)
        p.push_back((i % 3 ? "app" : "xsvc") + std::to_string(i));
    return p;
}

uint32_t AddressOf(int j)
{
    const uint32_t bases[4] = {Ip(10, 0, 0, 0), Ip(172, 16, 0, 0), Ip(192, 168, 0, 0), Ip(203, 0, 0, 0)};
    return bases[j % 4] + static_cast<uint32_t>(j / 4);
}

// The order of this list is part of the test. The awk script tries the conditions of a field in
// list order and stops at the first match, so the list has to follow the order in which the job
// visits the rules and their conditions. Host 0, web-par-0000, fits vip-0, group--par-00 and
// role-web-par; the exact match stands first and wins.
std::vector<Cond> Conditions(const std::vector<std::string>& hosts)
{
    std::vector<Cond> c;
    // Rules visit in name order: "a-address", "h1-vip", "h2-roles", "h3-prefix", "p-program".
    c.push_back({"address", "BETWEEN", "10.0.0.0", "10.0.255.255", "lan-a"});
    c.push_back({"address", "BETWEEN", "10.1.0.0", "10.1.0.255", "lan-b"});
    c.push_back({"address", "BETWEEN", "172.16.0.0", "172.16.15.255", "dmz"});
    c.push_back({"address", "BETWEEN", "192.168.0.0", "192.168.0.255", "office"});
    c.push_back({"address", "BETWEEN", "203.0.113.0", "203.0.113.255", "test-net"});
    c.push_back({"address", "IPMASK", "10.3.255.255", "", "lan-mask"});
    c.push_back({"address", "IPMASK", "172.17.255.255", "", "dmz-mask"});
    c.push_back({"address", "IPMASK", "192.169.255.255", "", "office-mask"});
    c.push_back({"address", "IPMASK", "203.1.255.255", "", "ext-mask"});
    c.push_back({"address", "IPMASK", "10.0.0.255", "", "never"});
    // The largest index is 14 * 131 = 1834, which stays below kHosts. Raising the step or the
    // count must keep it there.
    for (int i = 0; i < 15; ++i)
        c.push_back({"host", "=", hosts[static_cast<size_t>(i * 131)], "", "vip-" + std::to_string(i)});
    const char* contains[10] = {"-par-00", "-lon-01", "db-", "mail", "-nyc-1", "cache", "fw-sin", "-0042", "vpn-", "lb-lon"};
    for (int i = 0; i < 10; ++i)
        c.push_back({"host", "CONTAINS", contains[i], "", std::string("group-") + contains[i]});
    // Longer prefixes precede shorter ones that include them; with web before web-par, the longer
    // one could not decide anything. Host 12, app-lon-0012, passes the exact and CONTAINS
    // conditions unmatched and becomes role-app-lon.
    const char* prefixes[10] = {"web-par", "web", "app-lon", "app", "fw", "lb", "x", "cache-sin", "db-nyc", "mail"};
    for (int i = 0; i < 10; ++i)
        c.push_back({"host", "STARTS WITH", prefixes[i], "", std::string("role-") + prefixes[i]});
    c.push_back({"program", "=", "sshd", "", "remote shell"});
    c.push_back({"program", "CONTAINS", "app", "", "application"});
    c.push_back({"program", "STARTS WITH", "sys", "", "system"});
    c.push_back({"program", "=", "cron", "", "scheduler"});
    c.push_back({"program", "CONTAINS", "x", "", "extra tools"});
    return c;
}

void BuildRules(GodNode& list, const std::vector<Cond>& conds)
{
    const std::map<std::string, std::pair<std::string, int>> ruleOf = {
        {"address", {"a-address", 3}}, {"program", {"p-program", 0}}};
    for (const Cond& c : conds) {
        std::string name;
        int type = 0;
        if (std::string(c.field) == "host") {
            // The operator picks the rule, and the three names sort in the same order as the host
            // conditions in the list. A new operator for hosts would land in h3-prefix unless it
            // gets a name of its own here.
            name = std::string(c.op) == "=" ? "h1-vip" : std::string(c.op) == "CONTAINS" ? "h2-roles" : "h3-prefix";
        } else {
            name = ruleOf.at(c.field).first;
            type = ruleOf.at(c.field).second;
        }
        // Conditions that share a rule name come back to the same node: the fields below are set
        // again to the same values, and only conds grows, in list order.
        GodNode& rule = list[name];
        rule["header"].set_str("ANY");
        rule["filter"].set_str("syslog");
        rule["field"].set_str(c.field);
        // The same field types as in Tuples: 3 for the address, 0 for texts.
        rule["type"].set_int(type);
        rule["status"].set_int(1);
        GodNode& e = rule["conds"].push_back();
        e["op"].set_str(c.op);
        e["val1"].set_str(c.v1);
        e["val2"].set_str(c.v2);
        e["level 0"].set_str(c.out);
    }
}

// The awk program: the same conditions in arrays, memoised per distinct value.
std::string AwkProgram(const std::vector<Cond>& conds, const std::string& valueFile, const std::string& lengthFile)
{
    // Addresses in address order: the number of the four bytes, unsigned.
    auto addressNumber = [](const std::string& dotted) {
        unsigned a, b, c, d;
        std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
        return std::to_string(Ip(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(d)));
    };
    std::string s = "BEGIN { FS = \"\\t\"\n";
    // One counter per field, since each field has its own awk arrays. They start at index 1 to
    // suit the script's loops, and the final values become the bounds n0, n1 and n2.
    int n[3] = {0, 0, 0};
    for (const Cond& c : conds) {
        const int f = std::string(c.field) == "host" ? 0 : std::string(c.field) == "program" ? 1 : 2;
        const std::string i = std::to_string(++n[f]);
        const std::string p = "c" + std::to_string(f);
        // Texts go between awk quotes as they are, so a condition's pattern and output must hold
        // no double quote or backslash.
        s += "  " + p + "op[" + i + "] = \"" + c.op + "\"; " + p + "out[" + i + "] = \"" + c.out + "\"; ";
        if (f == 2) {
            s += p + "lo[" + i + "] = " + addressNumber(c.v1) + "; ";
            if (!c.v2.empty())
                s += p + "hi[" + i + "] = " + addressNumber(c.v2) + "; ";
            else {
                unsigned a, b, cc, d;
                std::sscanf(c.v1.c_str(), "%u.%u.%u.%u", &a, &b, &cc, &d);
                s += p + "m1[" + i + "] = " + std::to_string(a) + "; " + p + "m2[" + i + "] = " + std::to_string(b) +
                     "; " + p + "m3[" + i + "] = " + std::to_string(cc) + "; " + p + "m4[" + i +
                     "] = " + std::to_string(d) + "; ";
            }
        } else {
            s += p + "v[" + i + "] = \"" + c.v1 + "\"; ";
        }
        s += "\n";
    }
    s += "  n0 = " + std::to_string(n[0]) + "; n1 = " + std::to_string(n[1]) + "; n2 = " + std::to_string(n[2]) +
         "\n}\n";
    // A value that meets no condition is returned unchanged, in its original case. Each record
    // writes one line to VALUEFILE in input order and one host and address pair to standard output
    // for sort. The lengths wait until END, one line per distinct program, and are taken from the
    // mapped text: app1 gives "11 application".
    s += R"(
function byte8(o, m) {   # a byte of the pattern is 255 or the address's byte
  return m == 255 || o == m
}
function maptext(x, f,   i, t, op) {
  t = tolower(x)
  for (i = 1; i <= (f == 0 ? n0 : n1); i++) {
    op = (f == 0 ? c0op[i] : c1op[i]); v = (f == 0 ? c0v[i] : c1v[i])
    if (op == "=" && t == v) return (f == 0 ? c0out[i] : c1out[i])
    if (op == "CONTAINS" && index(t, v) > 0) return (f == 0 ? c0out[i] : c1out[i])
    if (op == "STARTS WITH" && index(t, v) == 1) return (f == 0 ? c0out[i] : c1out[i])
  }
  return x
}
function mapaddr(x,   o, s, i) {
  split(x, o, ".")
  s = ((o[1] * 256 + o[2]) * 256 + o[3]) * 256 + o[4]
  for (i = 1; i <= n2; i++) {
    if (c2op[i] == "BETWEEN") { if (c2lo[i] <= s && s <= c2hi[i]) return c2out[i] }
    else if (byte8(o[1], c2m1[i]) && byte8(o[2], c2m2[i]) && byte8(o[3], c2m3[i]) && byte8(o[4], c2m4[i])) return c2out[i]
  }
  return x
}
{
  h = ($1 in mh) ? mh[$1] : (mh[$1] = maptext($1, 0))
  a = ($2 in ma) ? ma[$2] : (ma[$2] = mapaddr($2))
  if (!($3 in mp)) mp[$3] = maptext($3, 1)
  print h > VALUEFILE
  print h "\t" a
}
END { for (p in mp) print length(mp[p]) " " mp[p] > LENGTHFILE }
)";
    std::string head = "BEGIN { VALUEFILE = \"" + valueFile + "\"; LENGTHFILE = \"" + lengthFile + "\" }\n";
    return head + s;
}

using bench_support::Measure;
using bench_support::RunPipeline;

// Buffers output in blocks of about 1 MiB. The last part reaches the file only in Flush or the
// destructor, so a reader must wait until the writer is gone.
class Writer {
public:
    explicit Writer(const fs::path& path) : m_file(std::fopen(path.c_str(), "wb")) { m_buffer.reserve(1 << 20); }
    ~Writer()
    {
        Flush();
        std::fclose(m_file);
    }
    // Writes the four bytes in the machine's own order, which is how Compare reads the mapped rows
    // back.
    void Word(int32_t v) { Bytes(&v, 4); }
    void Bytes(const void* p, size_t n)
    {
        const char* c = static_cast<const char*>(p);
        m_buffer.insert(m_buffer.end(), c, c + n);
        if (m_buffer.size() >= (1 << 20))
            Flush();
    }
    void Text(const std::string& s) { Bytes(s.data(), s.size()); }
    void Flush()
    {
        // A short write ends the whole program, so a full disk cannot leave a truncated input that
        // is then measured.
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) {
            std::perror("write");
            std::exit(1);
        }
        m_buffer.clear();
    }

private:
    std::FILE* m_file;
    std::vector<char> m_buffer;
};

// Generate writes row ids as list position plus one, so the rows fit only if the dictionary
// numbers texts from 1 in the order of insertion. The texts must therefore be inserted in list
// order and without duplicates.
void WriteDictionary(const fs::path& base, const std::vector<std::string>& texts)
{
    StringDictionary d;
    std::string error;
    if (!d.Create(base.string() + ".idx", base.string() + ".str", &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    for (const std::string& t : texts)
        d.Insert(t.data(), static_cast<int32_t>(t.size()), nullptr);
    d.Close();
}

// The summary results of N records and the same records as text.
void Generate(const fs::path& dir, int64_t records, const std::vector<std::string>& hosts,
              const std::vector<std::string>& programs)
{
    WriteDictionary(dir / "VF1-1_1", hosts);
    WriteDictionary(dir / "VF1-1_2", programs);
    // A fixed seed and plain remainders repeat the same records on every run. The order of the
    // three draws per record matters as well: swapping them changes the data.
    std::mt19937 rng(12345);
    Writer value(dir / "VF1-1_0.bin"), count(dir / "VF1-1_1.bin"), text(dir / "records.txt");
    std::vector<int32_t> firstSeen(programs.size() + 1, 0), lastSeen(programs.size() + 1, 0);
    // Keeps the dotted form of each address after its first use, so it is formatted once however
    // often it is drawn.
    std::vector<std::string> dotted(kAddresses);
    for (int64_t i = 0; i < records; ++i) {
        const int32_t host = static_cast<int32_t>(rng() % kHosts) + 1;
        const int32_t program = static_cast<int32_t>(rng() % programs.size()) + 1;
        const int a = static_cast<int>(rng() % kAddresses);
        // A hundred records share each second, so 1,000,000 records span 10,000 seconds.
        const int32_t t = 1700000000 + static_cast<int32_t>(i / 100);
        value.Word(host), value.Word(1), value.Word(t), value.Word(t);
        count.Word(host), count.Word(static_cast<int32_t>(AddressOf(a))), count.Word(1), count.Word(t), count.Word(t);
        // Zero means not seen yet, which works because the times start far above it. Programs that
        // were never drawn get no LENGTH row below, just as awk never meets them.
        if (!firstSeen[static_cast<size_t>(program)])
            firstSeen[static_cast<size_t>(program)] = t;
        lastSeen[static_cast<size_t>(program)] = t;
        std::string& d = dotted[static_cast<size_t>(a)];
        if (d.empty())
            d = Dotted(AddressOf(a));
        text.Text(hosts[static_cast<size_t>(host - 1)]);
        text.Bytes("\t", 1);
        text.Text(d);
        text.Bytes("\t", 1);
        text.Text(programs[static_cast<size_t>(program - 1)]);
        text.Bytes("\n", 1);
    }
    Writer length(dir / "VF1-1_2.bin");
    for (size_t p = 1; p <= programs.size(); ++p)
        if (firstSeen[p]) {
            length.Word(static_cast<int32_t>(p));
            length.Word(static_cast<int32_t>(programs[p - 1].size()));
            length.Word(firstSeen[p]);
            length.Word(lastSeen[p]);
        }
}

// The order of the three tuples must match the files from Generate: VALUE is 0, COUNT 1 and LENGTH
// 2. Each field gives its name, type and capture column, and the columns 1, 2 and 3 return in the
// dictionary names.
TupleList Tuples()
{
    TupleList list;
    list.SetFilterName("syslog");
    auto add = [&](const char* function, std::vector<std::tuple<const char*, int, int>> fields) {
        TupleSpec t(static_cast<int32_t>(fields.size()));
        t.SetFunctionName(function);
        for (int32_t i = 0; i < static_cast<int32_t>(fields.size()); ++i) {
            t.SetFieldName(i, std::get<0>(fields[static_cast<size_t>(i)]));
            t.SetFieldType(i, std::get<1>(fields[static_cast<size_t>(i)]));
            t.SetCaptureColumn(i, std::get<2>(fields[static_cast<size_t>(i)]));
        }
        list.AddTuple(t);
    };
    add("VALUE", {{"host", 0, 1}});
    add("COUNT", {{"host", 0, 1}, {"address", 3, 3}});
    add("LENGTH", {{"program", 0, 2}});
    return list;
}

// The job runs in a child process so that wait4 reports its peak memory apart from later work in
// the parent. The child's memory is separate, so the time comes back through seconds.txt and
// success through the exit status.
Measure RunMapping(const fs::path& dir, const GodNode& rules)
{
    const pid_t pid = ::fork();
    int fds[2];
    (void)fds;
    if (pid == 0) {
        const auto start = Clock::now();
        DataMappingJob job((dir / "VF1-1.bin").string(), Tuples(), &rules, "/");
        std::atomic<int64_t> progress{0}, total{0};
        const bool ok = job.Run(&progress, &total);
        const double seconds = bench_support::Seconds(start);
        // The temporary stream closes at the end of this statement, so the figure is on disk
        // before _exit, which runs no destructors.
        std::ofstream((dir / "seconds.txt").string()) << seconds;
        if (!ok)
            std::fprintf(stderr, "mapping failed: %s\n", job.ErrorText().c_str());
        // _exit leaves alone the stdio buffers inherited from the parent; a normal exit could
        // print the parent's pending lines a second time.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Measure m;
    std::ifstream((dir / "seconds.txt").string()) >> m.seconds;
    m.peakKb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

std::vector<std::string> Lines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An id of zero or less, or one the dictionary cannot read, yields an empty text, which then shows
// up as a difference from awk's output.
std::string TextOf(DictionaryReader& d, int32_t id)
{
    std::string_view t;
    return id > 0 && d.ReadText(id, t) ? std::string(t) : std::string();
}

// Compares the mapped results with the outputs of awk and sort | uniq -c.
bool Compare(const fs::path& dir)
{
    bool same = true;
    DictionaryReader hosts, addresses, programs;
    hosts.Open((dir / "VF1-1_1_x").string(), true);
    addresses.Open((dir / "VF1-1_3_x").string(), true);
    programs.Open((dir / "VF1-1_2_x").string(), true);
    // VALUE: row by row.
    {
        std::ifstream awk((dir / "value.txt").string());
        std::FILE* f = std::fopen((dir / "VF1-1_0_x.bin").c_str(), "rb");
        int32_t rec[4];
        std::string line;
        // Many rows share few mapped ids, so each id is looked up in the dictionary once.
        std::map<int32_t, std::string> cache;
        int64_t rows = 0;
        while (f && std::fread(rec, 4, 4, f) == 4 && std::getline(awk, line)) {
            auto it = cache.find(rec[0]);
            if (it == cache.end())
                it = cache.emplace(rec[0], TextOf(hosts, rec[0])).first;
            if (it->second != line) {
                std::printf("VALUE row %" PRId64 " differs: %s / %s\n", rows, it->second.c_str(), line.c_str());
                same = false;
                break;
            }
            ++rows;
        }
        if (f)
            std::fclose(f);
    }
    // COUNT: "count text" sorted by text against uniq -c.
    {
        std::vector<std::pair<std::string, uint32_t>> ours;
        std::FILE* f = std::fopen((dir / "VF1-1_1_x.bin").c_str(), "rb");
        int32_t rec[5];
        // The address word is now an id in the mapped dictionary of column 3, not the address
        // itself. Host and address are joined with a tab, as awk prints them.
        while (f && std::fread(rec, 4, 5, f) == 5)
            ours.emplace_back(TextOf(hosts, rec[0]) + "\t" + TextOf(addresses, rec[1]), static_cast<uint32_t>(rec[2]));
        if (f)
            std::fclose(f);
        // Sorts by bytes, which matches the output of sort only because main sets LC_ALL to C.
        std::sort(ours.begin(), ours.end());
        const std::vector<std::string> theirs = Lines(dir / "count.txt");
        // Equal sizes also require that the job merged rows whose host and address map to the same
        // pair, as uniq -c does.
        if (theirs.size() != ours.size()) {
            std::printf("COUNT rows differ: %zu / %zu\n", ours.size(), theirs.size());
            same = false;
        } else {
            for (size_t i = 0; i < ours.size(); ++i) {
                const std::string& l = theirs[i];
                // uniq -c pads the count with blanks on the left. In "      7 vip-0", a is 6 and b
                // is 7, so the count is "7" and the text starts at 8.
                const size_t a = l.find_first_not_of(' ');
                const size_t b = l.find(' ', a);
                if (std::to_string(ours[i].second) != l.substr(a, b - a) || ours[i].first != l.substr(b + 1)) {
                    std::printf("COUNT row %zu differs: %u %s / %s\n", i, ours[i].second, ours[i].first.c_str(),
                                l.c_str());
                    same = false;
                    break;
                }
            }
        }
    }
    // LENGTH: the set of "length text".
    {
        std::vector<std::string> ours, theirs = Lines(dir / "length.txt");
        std::FILE* f = std::fopen((dir / "VF1-1_2_x.bin").c_str(), "rb");
        int32_t rec[4];
        while (f && std::fread(rec, 4, 4, f) == 4)
            ours.push_back(std::to_string(rec[1]) + " " + TextOf(programs, rec[0]));
        if (f)
            std::fclose(f);
        std::sort(ours.begin(), ours.end());
        // Several programs map to one text, and awk prints a line for each, so duplicates are
        // dropped on both sides and only the sets are compared.
        ours.erase(std::unique(ours.begin(), ours.end()), ours.end());
        std::sort(theirs.begin(), theirs.end());
        theirs.erase(std::unique(theirs.begin(), theirs.end()), theirs.end());
        if (ours != theirs) {
            std::printf("LENGTH rows differ\n");
            same = false;
        }
    }
    return same;
}

bool RunSize(const fs::path& root, int64_t records)
{
    const fs::path dir = root / std::to_string(records);
    fs::create_directories(dir);
    const std::vector<std::string> hosts = Hosts(), programs = Programs();
    std::printf("== %" PRId64 " records ==\n", records);
    auto start = Clock::now();
    // The inputs are complete once this returns, because its writers flush their last block when
    // they go out of scope.
    Generate(dir, records, hosts, programs);
    std::printf("generated in %.1f s\n", bench_support::Seconds(start));

    const std::vector<Cond> conds = Conditions(hosts);
    GodNode rules;
    BuildRules(rules, conds);
    const Measure ours = RunMapping(dir, rules);
    std::printf("%-40s %8.3f s %12.0f records/s  peak %7.1f MB %s\n", "data mapping (VALUE, COUNT, LENGTH)",
                ours.seconds, static_cast<double>(records) / ours.seconds, static_cast<double>(ours.peakKb) / 1024.0,
                ours.ok ? "" : "FAILED");

    std::ofstream((dir / "rules.awk").string())
        << AwkProgram(conds, (dir / "value.txt").string(), (dir / "length.txt").string());
    const Measure awk = RunPipeline({{"awk", "-f", (dir / "rules.awk").string()}, {"sort"}, {"uniq", "-c"}},
                                    (dir / "records.txt").string(), (dir / "count.txt").string());
    std::printf("%-40s %8.3f s %12.0f records/s  peak %7.1f MB %s\n", "awk rules | sort | uniq -c", awk.seconds,
                static_cast<double>(records) / awk.seconds, static_cast<double>(awk.peakKb) / 1024.0,
                awk.ok ? "" : "FAILED");
    // Compare runs only when both sides succeeded; otherwise their output files may be absent or
    // partial, and the round counts as different.
    const bool same = ours.ok && awk.ok && Compare(dir);
    std::printf("outputs %s; awk | sort | uniq -c's time / the data mapping's: %.1f\n"
                "  (the data mapping reads the binary results and their dictionaries, tests the 50 conditions once "
                "per distinct value and writes the mapped results; awk reads the same records as text and tests "
                "the same conditions, remembered per distinct value, and sort | uniq -c counts the rows)\n\n",
                same ? "identical" : "DIFFER", awk.seconds / ours.seconds);
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    bench_support::PrintRunHead("mapping_throughput");
    std::vector<int64_t> sizes = {1'000'000, 10'000'000};
    std::string dirArg;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        // An option without its value fails this test and falls through to the usage message. A
        // given count replaces both default sizes.
        if (!std::strcmp(argv[i], "--records") && i + 1 < argc)
            sizes = {std::atoll(argv[++i])};
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dirArg = argv[++i];
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--records N] [--dir FOLDER] [--keep]\n", argv[0]);
            return 2;
        }
    }
    // The run works in a folder of its own inside --dir, removed afterwards.
    const fs::path root = bench_support::MakeRunFolder(dirArg, "tess-mapping-bench");
    if (root.empty())
        return 1;
    ::setenv("LC_ALL", "C", 1);
    ::setenv("TZ", "UTC", 1);
    bool ok = true;
    for (int64_t n : sizes)
        ok = RunSize(root, n) && ok;
    if (!keep) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    return ok ? 0 : 1;
}

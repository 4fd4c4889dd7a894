// Processor and OS detection: the identification words decoded through a
// processor of the test's own, the model-name and product tables, the clock
// rate, the "disable-" options and the log lines, and the strings by kind.
#include <cmath>
#include <cstring>
#include <map>

#include "base/sys_info.h"
#include "foundation_fixture.h"
#include "platform/posix/osinfo.h"

namespace {

using quelltest::readFile;
using quelltest::TempFolder;
using quelltest::unixText;

// A processor described by its answers, read by the probe's functions.
struct FakeCpu {
  // Whether the processor has the identification instruction at all; clearing it makes detection
  // fail.
  bool cpuid = true;
  // Leaf number to the registers eax, ebx, ecx and edx, in that order.
  std::map<uint32_t, std::array<uint32_t, 4>> leaves;
  uint64_t tsc = 0;
  uint32_t ms = 1000;
  uint64_t tscPerMs = 0;  // counter ticks per millisecond of sleep
  // How far the millisecond clock moves per sleep, whatever length was asked for. At 0 the clock
  // stands still while the counter runs on.
  uint32_t msPerSleep = 0;
  int sleeps = 0;
};
// Global because the probe's entries are lambdas without captures, which have no other way to
// reach the test's state.
FakeCpu gFake;

// The entries are matched to CpuProbe's members by position: instruction present, leaf, counter,
// clock, sleep.
const base::CpuProbe kFakeProbe{
    [] { return gFake.cpuid; },
    [](uint32_t leaf, uint32_t r[4]) {
      // A leaf that was not set reads as zeros. find is used because operator[] would add the leaf
      // to the map.
      auto it = gFake.leaves.find(leaf);
      for (int i = 0; i < 4; ++i) r[i] = it == gFake.leaves.end() ? 0 : it->second[i];
    },
    [] { return gFake.tsc; },
    [] { return gFake.ms; },
    [](uint32_t ms) {
      ++gFake.sleeps;
      // The counter advances by the time asked for and the clock by msPerSleep, so the measured
      // rate equals tscPerMs only when the two are the same.
      gFake.tsc += gFake.tscPerMs * ms;
      gFake.ms += gFake.msPerSleep;
    },
};

// Bits of edx in leaf 1.
constexpr uint32_t kTSC = 1u << 4, kMMX = 1u << 23, kSSE = 1u << 25, kSSE2 = 1u << 26;
// A bit of ecx, not edx, so it belongs in setCpu's fourth argument.
constexpr uint32_t kSSE3 = 1u << 0;
// Bits of edx in the extended leaf 0x80000001.
constexpr uint32_t kExtMMXExt = 1u << 22, kExtMMX = 1u << 23, kExt3DNowExt = 1u << 30, kExt3DNow = 1u << 31;

// A processor with the vendor string, signature and feature words.
void setCpu(const char* vendor, uint32_t sig, uint32_t edx, uint32_t ecx = 0, uint32_t extEdx = 0) {
  // Starts from a blank processor, so clock settings must be made after this call or they are
  // lost.
  gFake = FakeCpu{};
  std::array<uint32_t, 4> l0{1, 0, 0, 0};
  // The vendor text is spread over ebx, edx, ecx, in that order: GenuineIntel is stored as Genu,
  // ineI, ntel. The string must have at least 12 characters.
  std::memcpy(&l0[1], vendor, 4);
  std::memcpy(&l0[3], vendor + 4, 4);
  std::memcpy(&l0[2], vendor + 8, 4);
  gFake.leaves[0] = l0;
  gFake.leaves[1] = {sig, 0, ecx, edx};
  // Leaf 0x80000000 tells the highest extended leaf. Without extended features it names only
  // itself, so the probe has no reason to ask for the next one.
  gFake.leaves[0x80000000u] = {extEdx ? 0x80000001u : 0x80000000u, 0, 0, 0};
  gFake.leaves[0x80000001u] = {0, 0, 0, extEdx};
}

uint32_t signature(uint32_t family, uint32_t model, uint32_t stepping, uint32_t extFamily = 0) {
  // Packs the fields as leaf 1 does: family 15, model 2, stepping 7 and extended family 1 give
  // 0x100F27. Model and stepping must stay below 16, or they would run into the field above.
  return (extFamily << 20) | (family << 8) | (model << 4) | stepping;
}

class InfoTest : public ::testing::Test {
 protected:
  // Drops any record left by an earlier test; otherwise SYS_GetCPU would hand it out and the fake
  // would not be asked.
  void SetUp() override {
    base::testing::infoReset();
    base::testing::infoSetProbe(&kFakeProbe);
  }
  // The real probe goes back first, then the record made from the fake is dropped, so later tests
  // detect the real machine.
  void TearDown() override {
    base::testing::infoSetProbe(nullptr);
    base::testing::infoReset();
    base::testing::logReset();
    base::testing::cfgReset();
  }
  // Logging on with the cpu and info lines, into a file of the test's folder.
  void logWith(std::initializer_list<const char*> extra) {
    // The first word stands for the program path; the options come after it.
    std::vector<const char*> words{"t.exe", "-v", "-debug-cpu", "-debug-info"};
    words.insert(words.end(), extra);
    base::testing::logReset();
    base::testing::cfgReset();
    SYS_CfgAddArgs(static_cast<int32_t>(words.size()), words.data());
    // SYS_DbgInit detects the system too: start again from no record after it.
    SYS_DbgInit();
    base::testing::infoReset();
  }
  // debug.log is read by its bare name, so it relies on the test's temporary folder being the
  // working folder.
  std::string log() const { return unixText(readFile("debug.log")); }
  TempFolder dir_;
};

TEST_F(InfoTest, ExtendedFamilyAddsEightAndTheNameUsesTheBaseFamily) {
  setCpu("GenuineIntel", signature(15, 2, 7, 1), kTSC);
  SYS_PCPU_t cpu = SYS_GetCPU();
  ASSERT_NE(cpu, nullptr);
  // 8 + 1 = 9, while the name is still looked up under family 15, model 2.
  EXPECT_EQ(cpu->family, 9);
  EXPECT_EQ(cpu->model, 2);
  EXPECT_EQ(cpu->stepping, 7);
  // The counter flag is set but neither clock moves, so the rate is zero and still printed.
  EXPECT_STREQ(cpu->name, "Intel Pentium 4/Celeron Northwood 0.00 MHz");
}

TEST_F(InfoTest, NameFromVendorAndModelTableWithMeasuredClock) {
  setCpu("GenuineIntel", signature(6, 15, 11), kTSC | kMMX | kSSE | kSSE2, kSSE3);
  // 2,400,000 ticks in a millisecond are 2.4 billion a second, which is 2400 MHz.
  gFake.tscPerMs = 2'400'000;  // 2400 MHz
  gFake.msPerSleep = 50;
  SYS_PCPU_t cpu = SYS_GetCPU();
  ASSERT_NE(cpu, nullptr);
  // The rate is measured over five sleeps.
  EXPECT_EQ(gFake.sleeps, 5);
  EXPECT_FLOAT_EQ(cpu->mhz, 2400.0f);
  EXPECT_STREQ(cpu->name, "Intel Core 2 Duo 2400.00 MHz");
  EXPECT_EQ(cpu->hasTSC, 1);
  EXPECT_EQ(cpu->hasMMX, 1);
  EXPECT_EQ(cpu->hasSSE, 1);
  EXPECT_EQ(cpu->hasSSE2, 1);
  EXPECT_EQ(cpu->hasSSE3, 1);
  EXPECT_EQ(cpu->has3DNow, 0);
  // Later calls hand out the same record without detecting again.
  EXPECT_EQ(SYS_GetCPU(), cpu);
  // The count is unchanged, so the second call did not measure again.
  EXPECT_EQ(gFake.sleeps, 5);
  EXPECT_STREQ(SYS_GetString(SYS_STR_CPUMHZ), "2400.00 MHz");
  EXPECT_STREQ(SYS_GetString(SYS_STR_CPUNAME), cpu->name);
  // For this kind the returned pointer is the processor record itself, not text, and has to be
  // cast back.
  EXPECT_EQ(reinterpret_cast<SYS_PCPU_t>(const_cast<char*>(SYS_GetString(SYS_STR_CPU))), cpu);
}

TEST_F(InfoTest, ClockThatDoesNotMoveGivesZeroInsteadOfDividingByZero) {
  setCpu("AuthenticAMD", signature(6, 10, 0), kTSC);
  gFake.tscPerMs = 1'000'000;
  // The counter advances while the clock shows no time passed, so the division would be by zero.
  // The rate is then 0 and appears as such in the name.
  gFake.msPerSleep = 0;
  SYS_PCPU_t cpu = SYS_GetCPU();
  ASSERT_NE(cpu, nullptr);
  EXPECT_TRUE(std::isfinite(cpu->mhz));
  EXPECT_EQ(cpu->mhz, 0.0f);
  EXPECT_STREQ(cpu->name, "AMD Athlon MP/XP/XP-M Barton 0.00 MHz");
}

TEST_F(InfoTest, UnknownVendorLeavesTheNameEmptyButFillsTheRest) {
  setCpu("SomeNewChips", signature(6, 1, 2), kTSC | kSSE2);
  gFake.tscPerMs = 1'000'000;
  gFake.msPerSleep = 50;
  SYS_PCPU_t cpu = SYS_GetCPU();
  ASSERT_NE(cpu, nullptr);
  // No clock suffix either: the rate is measured, as checked below, but it is not attached to an
  // empty name.
  EXPECT_STREQ(cpu->name, "");
  EXPECT_EQ(cpu->hasSSE2, 1);
  EXPECT_FLOAT_EQ(cpu->mhz, 1000.0f);
}

TEST_F(InfoTest, WithoutTimeStampCounterNoClockAndNoSuffix) {
  setCpu("GenuineIntel", signature(5, 4, 3), kMMX);
  SYS_PCPU_t cpu = SYS_GetCPU();
  ASSERT_NE(cpu, nullptr);
  // Without the counter there is nothing to measure, so no time is spent sleeping and the name has
  // no MHz part, unlike the 0.00 MHz of a clock that stands still.
  EXPECT_EQ(gFake.sleeps, 0);
  EXPECT_STREQ(cpu->name, "Intel Pentium MMX P55C");
}

TEST_F(InfoTest, ExtendedLeafAddsThreeDNowAndMmxExtensions) {
  // The ordinary feature words are zero, so hasMMX can only come from the extended leaf.
  setCpu("AuthenticAMD", signature(6, 1, 0), 0, 0, kExt3DNow | kExt3DNowExt | kExtMMX | kExtMMXExt);
  SYS_PCPU_t cpu = SYS_GetCPU();
  ASSERT_NE(cpu, nullptr);
  EXPECT_EQ(cpu->has3DNow, 1);
  EXPECT_EQ(cpu->has3DNowExt, 1);
  EXPECT_EQ(cpu->hasMMX, 1);
  EXPECT_EQ(cpu->hasMMXExt, 1);
}

TEST_F(InfoTest, NoIdentificationInstructionFailsAndTheNextCallTriesAgain) {
  setCpu("GenuineIntel", signature(6, 15, 0), 0);
  gFake.cpuid = false;
  EXPECT_EQ(SYS_GetCPU(), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_CPUID);
  // A failed detection is not remembered: once the instruction answers, the next call builds the
  // record and leaves no error behind.
  gFake.cpuid = true;
  ASSERT_NE(SYS_GetCPU(), nullptr);
  EXPECT_EQ(errGetLastError(), 0);
}

TEST_F(InfoTest, DisableOptionsClearTheirFlagsAndTheirLogTags) {
  struct Case {
    const char* option;
    // A pointer to member lets one loop check a different flag in each row.
    int32_t SYS_CPU_t::*flag;
    const char* tag;
  };
  const Case cases[] = {
      {"-disable-mmx", &SYS_CPU_t::hasMMX, "[mmx] "},
      {"-disable-mmxext", &SYS_CPU_t::hasMMXExt, "[mmx2] "},
      {"-disable-sse", &SYS_CPU_t::hasSSE, "[sse] "},
      {"-disable-sse2", &SYS_CPU_t::hasSSE2, "[sse2] "},
      {"-disable-sse3", &SYS_CPU_t::hasSSE3, "[sse3] "},
      {"-disable-3dnow", &SYS_CPU_t::has3DNow, "[3dnow] "},
      {"-disable-3dnowext", &SYS_CPU_t::has3DNowExt, "[3dnowext]"},
  };
  // The end of the log line with all seven tags. The last tag has no blank after it, so removing
  // it leaves the blank that follows [3dnow].
  const std::string all = "]  - [mmx] [mmx2] [sse] [sse2] [sse3] [3dnow] [3dnowext]\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    setCpu("AuthenticAMD", signature(6, 1, 0), kMMX | kSSE | kSSE2, kSSE3,
           kExt3DNow | kExt3DNowExt | kExtMMXExt);
    // Comes after setCpu, because starting the log already runs a detection and the fake has to be
    // ready for it.
    logWith({c.option});
    SYS_PCPU_t cpu = SYS_GetCPU();
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->*c.flag, 0);
    std::string expect = all;
    // The closing bracket keeps [mmx] from matching [mmx2].
    expect.erase(expect.find(c.tag), std::strlen(c.tag));
    EXPECT_NE(log().find(expect), std::string::npos) << log();
    // Seven flags less the disabled one is 6: switching off sse, for example, leaves sse2 and sse3
    // on.
    EXPECT_EQ(cpu->hasSSE2 + cpu->hasMMX + cpu->hasSSE + cpu->hasSSE3 + cpu->hasMMXExt + cpu->has3DNow +
                  cpu->has3DNowExt,
              6);
  }
}

TEST_F(InfoTest, LogLinesOfDetection) {
  setCpu("GenuineIntel", signature(6, 14, 8), 0);
  logWith({});
  ASSERT_NE(SYS_GetCPU(), nullptr);
  const std::string text = log();
  // The tag includes the source file's path, so moving that file breaks this check. The text stops
  // at the colon to leave the line number open.
  EXPECT_NE(text.find("[cpu][base/cpu_x86.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find("] --- CPU\n"), std::string::npos);
  // Family, model and stepping in decimal. The feature words are zero, so there is no clock
  // suffix.
  EXPECT_NE(text.find("] Intel Core Duo (6:14:8)\n"), std::string::npos);
  EXPECT_NE(text.find("]  - instruction set extensions not found.\n"), std::string::npos);

  gFake.cpuid = false;
  // Without the reset the record from the first half would be returned and nothing new logged.
  base::testing::infoReset();
  EXPECT_EQ(SYS_GetCPU(), nullptr);
  EXPECT_NE(log().find("] This processor dosent have CPUID instruction.\n"), std::string::npos);
}

TEST_F(InfoTest, ModelNameTable) {
  // vendor is an index into the vendor list. For vendor 0, families 13 and 14 and an unlisted
  // model of family 15 come back as "family:model", such as 15:9. Elsewhere an unlisted model
  // gives empty text, as {0, 4, 6} and {2, 13, 4} show.
  struct Case {
    int vendor, family, model;
    const char* text;
  };
  const Case cases[] = {
      {0, 4, 0, "i486DX-25/33"},
      {0, 4, 6, ""},
      {0, 6, 15, "Core 2 Duo"},
      {0, 7, 0, "Itanium Merced"},
      {0, 13, 4, "13:4"},
      {0, 14, 0, "14:0"},
      {0, 15, 0, "15:0"},
      {0, 15, 3, "Pentium 4 Xeon/Celeron Foster"},
      {0, 15, 9, "15:9"},
      {1, 4, 2, "486SX U5S"},
      {2, 5, 13, "K6-2+/K6-III+ Sharptooth"},
      {2, 15, 5, "Opteron Sledgehammer"},
      {2, 13, 4, ""},
      {3, 6, 5, "Cyrix III Joshua (M2 core)"},
      {4, 5, 0, "Nx586/Nx586FPU"},
      {5, 6, 7, "C3 Samuel 2 (WinChip C5B core)/C3 Ezra"},
      {6, 5, 9, "mP6 iDragon II (new)"},
      {7, 5, 4, "Crusoe TM3x00,TM5x00"},
      {7, 6, 4, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(base::cpuModelName(c.vendor, c.family, c.model), c.text) << c.vendor << " " << c.family << ":" << c.model;
}

TEST_F(InfoTest, ProductTextOfTheOtherPlatform) {
  using V = base::WinVersion;
  // Extended version data with the build fixed at 2600; a test that needs the basic form changes
  // the result, as basic does.
  auto nt = [](uint32_t major, uint32_t minor, V::Product product, uint32_t suite, const char* csd = "") {
    V v;
    v.platform = V::kNT;
    v.major = major;
    v.minor = minor;
    v.build = 2600;
    v.extended = true;
    v.product = product;
    v.suiteMask = suite;
    v.csd = csd;
    return v;
  };
  auto win9x = [](uint32_t minor, const char* csd) {
    V v;
    v.platform = V::k9x;
    v.major = 4;
    v.minor = minor;
    v.csd = csd;
    return v;
  };
  V basic = nt(5, 0, V::kWorkstation, 0, "Service Pack 4");
  // Without the extended data the product has to come from the productType text, and the version
  // number is printed after the name.
  basic.extended = false;
  basic.productType = "lanmannt";
  V sp6a = nt(4, 0, V::kWorkstation, 0, "Service Pack 6");
  // This flag is what turns Service Pack 6 into 6a; the service pack text itself stays the same.
  sp6a.hotfixQ246009 = true;
  // With no service pack two blanks remain before "(Build". Web Edition appears only when blade is
  // the sole suite bit: adding 0x10 gives Standard. A product without a known version name, such
  // as 6.0, keeps only its edition.
  struct Case {
    V v;
    const char* text;
  };
  const Case cases[] = {
      {win9x(0, " C"), "Windows 95 OSR2 "},
      {win9x(0, " A"), "Windows 95 "},
      {win9x(10, " A"), "Windows 98 SE "},
      {win9x(10, ""), "Windows 98 "},
      {win9x(90, ""), "Windows Millennium Edition"},
      {nt(5, 1, V::kWorkstation, base::kSuitePersonal, "Service Pack 2"),
       "Windows XP Home Edition Service Pack 2 (Build 2600)"},
      {nt(5, 1, V::kWorkstation, 0), "Windows XP Professional  (Build 2600)"},
      {nt(4, 0, V::kWorkstation, 0, "Service Pack 5"), "Windows NT Workstation 4.0 Service Pack 5 (Build 2600)"},
      {nt(5, 2, V::kServer, base::kSuiteDatacenter), "Windows Server 2003 family, Datacenter Edition  (Build 2600)"},
      {nt(5, 2, V::kServer, base::kSuiteEnterprise), "Windows Server 2003 family, Enterprise Edition  (Build 2600)"},
      {nt(5, 2, V::kServer, base::kSuiteBlade), "Windows Server 2003 family, Web Edition  (Build 2600)"},
      {nt(5, 2, V::kServer, base::kSuiteBlade | 0x10), "Windows Server 2003 family, Standard Edition  (Build 2600)"},
      {nt(5, 0, V::kServer, base::kSuiteEnterprise), "Windows 2000 Advanced Server  (Build 2600)"},
      {nt(5, 0, V::kServer, 0), "Windows 2000 Server  (Build 2600)"},
      {nt(4, 0, V::kServer, base::kSuiteEnterprise), "Windows NT Server 4.0, Enterprise Edition  (Build 2600)"},
      {nt(5, 0, V::kDomainController, 0), "Windows 2000  (Build 2600)"},
      {nt(6, 0, V::kWorkstation, 0), "Professional  (Build 2600)"},
      {basic, "Windows 2000 Server 5.0 Service Pack 4 (Build 2600)"},
      {sp6a, "Windows NT Workstation 4.0 Service Pack 6a (Build 2600)"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::winProductText(c.v), c.text);
}

TEST_F(InfoTest, StringsByKind) {
  setCpu("GenuineIntel", signature(6, 15, 0), 0);
  // The system's strings are null until SYS_DetectSystem has run, while asking for the processor
  // name detects the processor by itself.
  EXPECT_EQ(SYS_GetString(SYS_STR_DISTRIB), nullptr);
  EXPECT_EQ(SYS_GetString(SYS_STR_OSNAME), nullptr);
  EXPECT_STREQ(SYS_GetString(SYS_STR_CPUNAME), "Intel Core 2 Duo");
  // 6 and -1 lie just outside the valid kinds and are refused with an error, unlike the null
  // results above.
  EXPECT_EQ(SYS_GetString(6), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_GetString(-1), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);

  EXPECT_EQ(SYS_DetectSystem(), 0);
  // Asks the platform again, so the expected text follows the machine the test runs on.
  const plat::OsInfo os = plat::osInfo();
  EXPECT_STREQ(SYS_GetString(SYS_STR_OSNAME), "Linux");
  EXPECT_STREQ(SYS_GetString(SYS_STR_KERNEL), os.kernel.c_str());
  ASSERT_NE(SYS_GetString(SYS_STR_DISTRIB), nullptr);
  EXPECT_STREQ(SYS_GetString(SYS_STR_DISTRIB), os.distrib.c_str());
  // Drops the strings, so the distribution is null again, as before detection.
  EXPECT_EQ(SYS_InfoDone(), 0);
  EXPECT_EQ(SYS_GetString(SYS_STR_DISTRIB), nullptr);
}

TEST_F(InfoTest, DetectSystemLogsTheOsLines) {
  setCpu("GenuineIntel", signature(6, 15, 0), 0);
  logWith({});
  EXPECT_EQ(SYS_DetectSystem(), 0);
  const std::string text = log();
  const plat::OsInfo os = plat::osInfo();
  // The memory lines are matched only up to the figure, which differs between machines and
  // moments.
  for (const std::string& line :
       {std::string("] OS type: Linux\n"), "] Distrib: " + os.distrib + "\n", "] Kernel version: " + os.kernel + "\n",
        std::string("] Total memory: "), std::string("] Free memory: ")})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(text.find("[info][base/info.cpp:"), std::string::npos);
  // The figures are whole KiB of this machine, not a wrapped 32-bit byte count.
  const size_t at = text.find("] Total memory: ");
  // "] Total memory: " is 16 characters long, so the number starts right after it.
  const unsigned long kb = std::strtoul(text.c_str() + at + 16, nullptr, 10);
  EXPECT_GT(kb, 0ul);
  EXPECT_NE(text.find(" KB\n", at), std::string::npos);
  SYS_InfoDone();
}

TEST_F(InfoTest, OsReleaseNames) {
  // PRETTY_NAME wins over NAME; without it NAME and VERSION are joined. Single or double quotes,
  // escaped quotes and a trailing CR are removed, and a missing closing quote is tolerated. Text
  // without a usable key gives an empty name.
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
      {"# comment\nNAME=Alpine\nVERSION=3.19\n", "Alpine 3.19"},
      {"NAME='Single quoted'\r\n", "Single quoted"},
      {"PRETTY_NAME=\"with \\\"escaped\\\" quotes\"", "with \"escaped\" quotes"},
      {"PRETTY_NAME=\"unterminated", "unterminated"},
      {"=novalue\nGARBAGE\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::osReleaseName(c.text), c.name) << c.text;
}

TEST_F(InfoTest, ThisMachinesProcessor) {
  // Nothing has been detected since SetUp, so switching the probe is enough and no reset is
  // needed.
  base::testing::infoSetProbe(nullptr);
  SYS_PCPU_t cpu = SYS_GetCPU();
  ASSERT_NE(cpu, nullptr);
  // Every x86-64 processor has these.
  EXPECT_EQ(cpu->hasSSE2, 1);
  EXPECT_EQ(cpu->hasTSC, 1);
  // Measured with real sleeps, so only the sign can be checked.
  EXPECT_GT(cpu->mhz, 0.0f);
  EXPECT_GE(cpu->family, 4);
}

}  // namespace

// Processor detection on x86: the identification instruction's vendor,
// family, model and feature words, the clock rate timed with the time-stamp
// counter, and the vendor and model-name tables that name the processor.
#include <cpuid.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/sys_cfg.h"
#include "base/sys_err.h"
#include "base/sys_info.h"
#include "base/sys_log.h"
#include "platform/posix/clock.h"

namespace base {
namespace {

// Vendor rows: identification string and short name.
constexpr struct {
  // Compared by strcmp with the whole twelve-byte vendor string, so the trailing blank in the UMC
  // row is part of the key.
  const char* id;
  const char* name;
} kVendors[] = {
    {"GenuineIntel", "Intel"},      {"UMC UMC UMC ", "UMC"},
    {"AuthenticAMD", "AMD"},        {"CyrixInstead", "Cyrix/VIA"},
    {"NexGenDriven", "NexGen"},     {"CentaurHauls", "IDT/Centaur/VIA"},
    {"RiseRiseRise", "Rise"},       {"GenuineTMx86", "Transmeta"},
};
// Each value is the index of that vendor's row in kVendors. detectCpu passes the row index
// straight to cpuModelName as the vendor, so a row added or moved above must be added or moved
// here too: "AuthenticAMD" is row 2, and kAMD is 2.
enum { kIntel, kUMC, kAMD, kCyrix, kNexGen, kCentaur, kRise, kTransmeta };

// The cells of the model-name table that hold a name; every other cell is
// empty, except Intel's families 13, 14 and 15, which name most models by
// their numbers (see cpuModelName).
struct ModelCell {
  // The family and model are the plain four-bit signature fields, 0 to 15, not the adjusted family
  // stored in SYS_CPU_t.
  int vendor, family, model;
  const char* text;
};
constexpr ModelCell kModels[] = {
    {kIntel, 4, 0, "i486DX-25/33"}, {kIntel, 4, 1, "i486DX-50"}, {kIntel, 4, 2, "i486SX"},
    {kIntel, 4, 3, "i486DX2"}, {kIntel, 4, 4, "i486SL"}, {kIntel, 4, 5, "i486SX2"},
    {kIntel, 4, 7, "i486DX2"}, {kIntel, 4, 8, "i486DX4"}, {kIntel, 4, 9, "i486DX4"},
    {kIntel, 5, 0, "Pentium P5 A-step"}, {kIntel, 5, 1, "Pentium P5"}, {kIntel, 5, 2, "Pentium P54C"},
    {kIntel, 5, 3, "Pentium OverDrive P24T"}, {kIntel, 5, 4, "Pentium MMX P55C"},
    {kIntel, 5, 7, "Pentium P54C (new)"}, {kIntel, 5, 8, "Pentium MMX P55C (new)"},
    {kIntel, 6, 0, "PentiumPro A-step"}, {kIntel, 6, 1, "PentiumPro"},
    {kIntel, 6, 3, "Pentium II Klamath/Pentium II OverDrive"},
    {kIntel, 6, 5, "Celeron Covington/Pentium II Deschutes,Tonga/Pentium II Xeon"},
    {kIntel, 6, 6, "Celeron A Mendocino/Pentium II Dixon"},
    {kIntel, 6, 7, "Pentium III Katmai/Pentium III Xeon Tanner"},
    {kIntel, 6, 8, "Celeron 2/Pentium III Coppermine,Geyserville"}, {kIntel, 6, 9, "Pentium M Banias"},
    {kIntel, 6, 10, "Pentium III Xeon Cascades"}, {kIntel, 6, 11, "Celeron 2/Pentium III Tualatin"},
    {kIntel, 6, 14, "Core Duo"}, {kIntel, 6, 15, "Core 2 Duo"},
    {kIntel, 7, 0, "Itanium Merced"},
    {kIntel, 15, 1, "Pentium 4 Willamette"}, {kIntel, 15, 2, "Pentium 4/Celeron Northwood"},
    {kIntel, 15, 3, "Pentium 4 Xeon/Celeron Foster"},
    {kUMC, 4, 1, "486DX U5D"}, {kUMC, 4, 2, "486SX U5S"},
    {kAMD, 4, 3, "486DX2"}, {kAMD, 4, 7, "486DX2"}, {kAMD, 4, 8, "486DX4/5x86"}, {kAMD, 4, 9, "486DX4"},
    {kAMD, 4, 14, "5x86"}, {kAMD, 4, 15, "5x86/write-back"},
    {kAMD, 5, 0, "K5 SSA5 (PR75,PR90,PR100)"}, {kAMD, 5, 1, "K5 5k86 (PR120,PR133)"},
    {kAMD, 5, 2, "K5 5k86 (PR166)"}, {kAMD, 5, 3, "K5 5k86 (PR200)"}, {kAMD, 5, 6, "K6"},
    {kAMD, 5, 7, "K6 Little Foot"}, {kAMD, 5, 8, "K6-2"}, {kAMD, 5, 9, "K6-III Chomper"},
    {kAMD, 5, 13, "K6-2+/K6-III+ Sharptooth"},
    {kAMD, 6, 1, "Athlon K7"}, {kAMD, 6, 2, "Athlon K75 Pluto,Orion"}, {kAMD, 6, 3, "Duron Spitfire"},
    {kAMD, 6, 4, "Athlon Thunderbird"}, {kAMD, 6, 6, "Athlon MP/XP Palomino"},
    {kAMD, 6, 7, "Duron MG Morgan"}, {kAMD, 6, 8, "Athlon MP/XP Thoroughbred"},
    {kAMD, 6, 10, "Athlon MP/XP/XP-M Barton"},
    {kAMD, 15, 4, "Athlon 64 Clawhammer"}, {kAMD, 15, 5, "Opteron Sledgehammer"},
    {kCyrix, 4, 4, "MediaGX"}, {kCyrix, 4, 9, "5x86"},
    {kCyrix, 5, 0, "M1 test-sample"}, {kCyrix, 5, 2, "6x86 M1"}, {kCyrix, 5, 3, "6x86L M1"},
    {kCyrix, 5, 4, "GXm"},
    {kCyrix, 6, 0, "6x86MX M2/M-II"}, {kCyrix, 6, 5, "Cyrix III Joshua (M2 core)"},
    {kNexGen, 5, 0, "Nx586/Nx586FPU"},
    {kCentaur, 5, 4, "WinChip C6"}, {kCentaur, 5, 6, "Samuel"}, {kCentaur, 5, 8, "WinChip 2 C6+,W2,W2A,W2B"},
    {kCentaur, 5, 9, "WinChip 3 W3"}, {kCentaur, 5, 10, "WinChip 4 W4A"},
    {kCentaur, 6, 6, "Cyrix III Samuel (WinChip C5A core)"},
    {kCentaur, 6, 7, "C3 Samuel 2 (WinChip C5B core)/C3 Ezra"}, {kCentaur, 6, 8, "C3 Ezra-T"},
    {kCentaur, 6, 9, "C3 Nehemiah"},
    {kRise, 5, 0, "mP6 iDragon 6401,6441 Kirin"}, {kRise, 5, 1, "mP6 iDragon 6510 Lynx"},
    {kRise, 5, 8, "mP6 iDragon II"}, {kRise, 5, 9, "mP6 iDragon II (new)"},
    {kTransmeta, 5, 4, "Crusoe TM3x00,TM5x00"},
};

// The extension flags in log order: record field, "disable-" option, log tag.
#define CPU_FLAGS(X)                                       \
  X(hasMMX, "disable-mmx", "[mmx] ")                       \
  X(hasMMXExt, "disable-mmxext", "[mmx2] ")                \
  X(hasSSE, "disable-sse", "[sse] ")                       \
  X(hasSSE2, "disable-sse2", "[sse2] ")                    \
  X(hasSSE3, "disable-sse3", "[sse3] ")                    \
  X(has3DNow, "disable-3dnow", "[3dnow] ")                 \
  X(has3DNowExt, "disable-3dnowext", "[3dnowext]")

bool bit(uint32_t word, int n) { return (word >> n) & 1u; }

int32_t level() { return 2 * sysDbg.cpu; }

// Clock rate from the time-stamp counter: five 50 ms samples, averaged over
// the samples whose elapsed time could be measured (a clock that did not
// move would divide by zero).
float measureMhz(const CpuProbe& p) {
  double sum = 0;
  int samples = 0;
  for (int i = 0; i < 5; ++i) {
    const uint64_t c0 = p.tsc();
    const uint32_t t0 = p.ms();
    p.sleep(50);
    const uint64_t c1 = p.tsc();
    const uint32_t t1 = p.ms();
    // Unsigned subtraction stays right when the millisecond counter wraps between the two
    // readings: from 0xFFFFFFF0 to 0x22 gives 50.
    const uint32_t elapsed = t1 - t0;
    if (elapsed == 0) continue;
    // Ticks per millisecond divided by 1000 is MHz: 150,000,000 ticks in 50 ms make 3,000,000 per
    // ms, or 3000 MHz. Dividing by the measured time rather than the nominal 50 keeps a sleep that
    // overruns from skewing the result.
    sum += static_cast<double>(c1 - c0) / elapsed / 1000.0;
    ++samples;
  }
  return samples ? static_cast<float>(sum / samples) : 0.0f;
}

bool hostHasCpuid() { return __get_cpuid_max(0, nullptr) != 0; }
// Fills r in the order EAX, EBX, ECX, EDX; detectCpu picks its words by these positions.
void hostCpuid(uint32_t leaf, uint32_t r[4]) { __cpuid(leaf, r[0], r[1], r[2], r[3]); }
uint64_t hostTsc() { return __rdtsc(); }

constexpr CpuProbe kHost{hostHasCpuid, hostCpuid, hostTsc, plat::tickMs, plat::sleepMs};

}  // namespace

const CpuProbe& hostCpu() { return kHost; }

// Returns an empty string for a processor the table does not list. Intel 15:4 takes the numeric
// path and gives "15:4", while Intel 15:2 reaches the table and gives the Northwood name.
std::string cpuModelName(int vendor, int family, int model) {
  if (vendor == kIntel && (family == 13 || family == 14 || (family == 15 && (model == 0 || model >= 4))))
    return std::to_string(family) + ":" + std::to_string(model);
  for (const ModelCell& c : kModels)
    if (c.vendor == vendor && c.family == family && c.model == model) return c.text;
  return {};
}

// Reads the processor only through p, so a substitute probe can drive every branch. Without the
// identification instruction it returns -1 with the error set and leaves cpu as it was.
int32_t detectCpu(const CpuProbe& p, SYS_CPU_t& cpu) {
  if (!p.hasCpuid()) {
    SYS_DbgMessage(level(), "[cpu][%s:%d:%s()] This processor dosent have CPUID instruction.\n", SYS_POS);
    errSetLastError(SYS_ERR_CPUID);
    return -1;
  }
  // Clearing first gives every field that a skipped step below does not fill a zero value, and
  // gives the |= lines a known start.
  cpu = SYS_CPU_t{};
  SYS_DbgMessage(level(), "[cpu][%s:%d:%s()] --- CPU\n", SYS_POS);

  uint32_t r[4];
  p.cpuid(0, r);
  const uint32_t maxLeaf = r[0];
  char vendor[13];
  // The vendor text lies in EBX, EDX, ECX, in that order, hence r[1], r[3], r[2]. The registers
  // carry no terminator, so one is added for strcmp.
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  vendor[12] = '\0';

  // Leaf 1 is read only when leaf 0 reports that it exists; otherwise family, model, clock rate
  // and name stay zero or empty.
  if (maxLeaf >= 1) {
    p.cpuid(1, r);
    const uint32_t sig = r[0], ecx = r[2], edx = r[3];
    // A signature of 0x673 splits into family 6, model 7 and stepping 3, which for Intel finds the
    // Pentium III Katmai entry.
    const int baseFamily = static_cast<int>((sig >> 8) & 0xF);
    const int baseModel = static_cast<int>((sig >> 4) & 0xF);
    cpu.family = baseFamily == 15 ? static_cast<int32_t>((sig >> 20) & 0xFF) + 8 : baseFamily;
    cpu.model = baseModel;
    cpu.stepping = static_cast<int32_t>(sig & 0xF);
    cpu.hasTSC = bit(edx, 4);
    cpu.hasMMX = bit(edx, 23);
    cpu.hasSSE = bit(edx, 25);
    cpu.hasSSE2 = bit(edx, 26);
    cpu.hasSSE3 = bit(ecx, 0);

    char suffix[16] = "";
    // The counter is read only once its feature bit is seen. Measuring sleeps five times 50 ms, so
    // detection takes at least about a quarter of a second here; without the counter mhz stays 0
    // and the suffix empty.
    if (cpu.hasTSC) {
      cpu.mhz = measureMhz(p);
      std::snprintf(suffix, 15, " %.2f MHz", static_cast<double>(cpu.mhz));
    }
    // A vendor with no row leaves cpu.name empty. The lookup takes the base family, because that
    // is how kModels is keyed.
    for (size_t v = 0; v < std::size(kVendors); ++v)
      if (std::strcmp(vendor, kVendors[v].id) == 0)
        std::snprintf(cpu.name, sizeof cpu.name, "%s %s%s", kVendors[v].name,
                      cpuModelName(static_cast<int>(v), baseFamily, baseModel).c_str(), suffix);
    SYS_DbgMessage(level(), "[cpu][%s:%d:%s()] %s (%d:%d:%d)\n", SYS_POS, cpu.name, cpu.family, cpu.model,
                   cpu.stepping);
  }

  p.cpuid(0x80000000u, r);
  // The reply is the highest extended leaf, so only a value above 0x80000000 means that 0x80000001
  // can be asked for.
  if (r[0] > 0x80000000u) {
    p.cpuid(0x80000001u, r);
    const uint32_t edx = r[3];
    cpu.has3DNow = bit(edx, 31);
    cpu.has3DNowExt = bit(edx, 30);
    // Merged rather than assigned, so a clear bit here does not undo the MMX flag found in leaf 1.
    cpu.hasMMX |= bit(edx, 23);
    cpu.hasMMXExt |= bit(edx, 22);
  }

#define CPU_DISABLE(field, option, tag) \
  if (SYS_CfgFlag(option)) cpu.field = 0;
  // Runs after both feature leaves, so that no later detection turns a disabled flag on again.
  // Each option clears its own field alone: "disable-sse" leaves hasSSE2 as detected.
  CPU_FLAGS(CPU_DISABLE)
#undef CPU_DISABLE

  SYS_DbgMessage(level(), "[cpu][%s:%d:%s()]  - ", SYS_POS);
  bool any = false;
// The tag is passed as the format string itself, so a tag in CPU_FLAGS must not contain a percent
// sign.
#define CPU_LOG(field, option, tag) \
  if (cpu.field) {                  \
    SYS_DbgPrintf(0, tag);          \
    any = true;                     \
  }
  CPU_FLAGS(CPU_LOG)
#undef CPU_LOG
  if (!any) SYS_DbgPrintf(0, "instruction set extensions not found.");
  SYS_DbgPrintf(0, "\n");
  return 0;
}

}  // namespace base

// Facts about the machine: the processor (vendor, model name, family, model,
// stepping, instruction-set extensions, clock rate) detected once, and the
// operating system's description, both reported in the log.
#pragma once

#include <cstdint>
#include <string>

struct SYS_CPU_t {
  int32_t family;
  int32_t model;
  int32_t stepping;
  int32_t hasMMX;
  int32_t hasMMXExt;
  int32_t has3DNow;
  int32_t has3DNowExt;
  int32_t hasSSE;
  int32_t hasSSE2;
  int32_t hasSSE3;
  int32_t hasTSC;
  float mhz;
  char name[256];
};
using SYS_PCPU_t = SYS_CPU_t*;
using SYS_PPCPU_t = SYS_CPU_t**;

// Kinds of SYS_GetString.
enum : int32_t {
  SYS_STR_OSNAME = 0,
  SYS_STR_DISTRIB = 1,
  SYS_STR_KERNEL = 2,
  SYS_STR_CPUNAME = 3,
  SYS_STR_CPUMHZ = 4,
  SYS_STR_CPU = 5,  // the processor record itself, as its address
};

SYS_PCPU_t SYS_GetCPU();
int32_t SYS_DetectSystem();
const char* SYS_GetString(int32_t kind);
int32_t SYS_InfoDone();

namespace base {

// The answers of the processor that detection reads: the identification
// instruction, the time-stamp counter and the clock it is timed against.
// Tests put a processor of their own here.
struct CpuProbe {
  bool (*hasCpuid)();
  void (*cpuid)(uint32_t leaf, uint32_t regs[4]);  // eax, ebx, ecx, edx
  uint64_t (*tsc)();
  uint32_t (*ms)();
  void (*sleep)(uint32_t ms);
};

// This machine's processor.
const CpuProbe& hostCpu();

// Detects into the record through the probe: 0, or -1 with error 100 when
// the processor has no identification instruction.
int32_t detectCpu(const CpuProbe& probe, SYS_CPU_t& out);

// The model text of the table for a vendor row (0 to 7), base family and
// base model; empty when the table has none.
std::string cpuModelName(int vendor, int family, int model);

// The version record of the other platform's OS, as its version query
// answers it, and the product text built from it.
struct WinVersion {
  enum Platform { k9x, kNT } platform = kNT;
  uint32_t major = 0, minor = 0, build = 0;
  std::string csd;             // service-pack text
  bool extended = false;       // the extended record was obtained
  enum Product { kWorkstation = 1, kDomainController = 2, kServer = 3 } product = kWorkstation;
  uint32_t suiteMask = 0;
  std::string productType;     // registry "ProductType" (basic record only)
  bool hotfixQ246009 = false;  // registry key of the 6a service pack
};
enum : uint32_t {
  kSuiteEnterprise = 0x0002,
  kSuiteDatacenter = 0x0080,
  kSuitePersonal = 0x0200,
  kSuiteBlade = 0x0400,
};
std::string winProductText(const WinVersion& v);

}  // namespace base

namespace base::testing {
// Forgets the processor record and the OS texts, so the next call detects
// again (the OS texts are released).
void infoReset();
// Uses the probe for the next detections; null restores this machine's.
void infoSetProbe(const base::CpuProbe* probe);
}  // namespace base::testing

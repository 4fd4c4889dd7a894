// The processor record and the OS description: detected once, logged, and
// handed out by kind. On this platform the OS facts are the kernel's name
// and release and the distribution's name; the other platform's product
// text is built by winProductText from its version record.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/sys_err.h"
#include "base/sys_info.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "platform/posix/osinfo.h"
#include "platform/posix/system.h"

namespace base::info {
namespace {

// Two independent stores sit here: the CPU record, filled by the first SYS_GetCPU that succeeds,
// and three text copies, replaced on every SYS_DetectSystem. SYS_GetString hands out pointers into
// both, but it starts only the CPU detection itself, so the text kinds give null until
// SYS_DetectSystem has run. Callers borrow these pointers: another SYS_DetectSystem or
// SYS_InfoDone frees the texts. SYS_BaseDone calls SYS_InfoDone before SYS_MemDone, because the
// texts are tracked blocks.
SYS_CPU_t gCpu{};
bool gDetected = false;
// Null means the real host. The probe is borrowed and is read only while nothing is detected yet,
// so it must be set before the first SYS_GetCPU or after infoReset.
const CpuProbe* gProbe = nullptr;

// The OS name, the product (distribution) text and the kernel version.
char* gOsName = nullptr;
char* gDistrib = nullptr;
char* gKernel = nullptr;

// Each SYS_STR_CPUMHZ request rewrites this one buffer, so a caller that keeps the text must copy
// it.
char gMhzText[512];

void releaseTexts() {
  SYS_MEM_FREE(gOsName);
  SYS_MEM_FREE(gDistrib);
  SYS_MEM_FREE(gKernel);
}

int32_t level() { return 2 * sysDbg.info; }

}  // namespace
}  // namespace base::info

namespace base {

std::string winProductText(const WinVersion& v) {
  std::string out;
  char buf[320];
  // The letter is the second character: csd " B" on version 4.0 gives "Windows 95 OSR2 ". A
  // shorter csd yields NUL, which matches no letter.
  const char sp1 = v.csd.size() > 1 ? v.csd[1] : '\0';
  if (v.platform == WinVersion::k9x) {
    if (v.major == 4 && v.minor == 0) {
      out += "Windows 95 ";
      if (sp1 == 'B' || sp1 == 'C') out += "OSR2 ";
    } else if (v.major == 4 && v.minor == 10) {
      out += "Windows 98 ";
      if (sp1 == 'A') out += "SE ";
    } else if (v.major == 4 && v.minor == 90) {
      out += "Windows Millennium Edition";
    }
    // This family ends here, without edition, service pack or build number.
    return out;
  }

  // Versions above 5.2 match no branch and get no name, only the parts added below.
  if (v.major == 5 && v.minor == 2) out += "Windows Server 2003 family, ";
  else if (v.major == 5 && v.minor == 1) out += "Windows XP ";
  else if (v.major == 5 && v.minor == 0) out += "Windows 2000 ";
  else if (v.major <= 4) out += "Windows NT ";

  const bool datacenter = v.suiteMask & kSuiteDatacenter;
  const bool enterprise = v.suiteMask & kSuiteEnterprise;
  if (v.extended) {
    if (v.product == WinVersion::kWorkstation) {
      if (v.major == 4) out += "Workstation 4.0 ";
      else out += (v.suiteMask & kSuitePersonal) ? "Home Edition " : "Professional ";
    } else if (v.product == WinVersion::kServer) {
      if (v.major == 5 && v.minor == 2) {
        // Datacenter is tested first, so a mask with both bits reads "Datacenter Edition". The
        // blade test compares the whole mask, not one bit.
        out += datacenter ? "Datacenter Edition "
               : enterprise ? "Enterprise Edition "
               : v.suiteMask == kSuiteBlade ? "Web Edition "
                                            : "Standard Edition ";
      } else if (v.major == 5 && v.minor == 0) {
        out += datacenter ? "Datacenter Server " : enterprise ? "Advanced Server " : "Server ";
      } else {
        out += enterprise ? "Server 4.0, Enterprise Edition " : "Server 4.0 ";
      }
    }
  } else {
    // Without the extended record the edition comes from productType, in any letter case:
    // "lanmannt" on 4.0 gives "Windows NT Server 4.0 ". An unknown type adds just the version
    // number.
    auto is = [&](const char* name) { return strcasecmp(v.productType.c_str(), name) == 0; };
    if (is("WINNT")) out += "Workstation ";
    else if (is("LANMANNT")) out += "Server ";
    else if (is("SERVERNT")) out += "Advanced Server ";
    std::snprintf(buf, sizeof buf, "%u.%u ", v.major, v.minor);
    out += buf;
  }

  // The cap of 255 on csd keeps the build number from being cut: 255 + 8 for " (Build " + 10
  // digits + ")" + NUL is 275, within the 320 of buf.
  if (v.major == 4 && v.csd == "Service Pack 6" && v.hotfixQ246009)
    std::snprintf(buf, sizeof buf, "Service Pack 6a (Build %u)", v.build);
  else
    std::snprintf(buf, sizeof buf, "%.255s (Build %u)", v.csd.c_str(), v.build);
  out += buf;
  return out;
}

}  // namespace base

using namespace base::info;

// A failure returns null and is not remembered, so the next call probes again.
SYS_PCPU_t SYS_GetCPU() {
  errClear();
  if (gDetected) return &gCpu;
  if (base::detectCpu(gProbe ? *gProbe : base::hostCpu(), gCpu) != 0) return nullptr;
  gDetected = true;
  return &gCpu;
}

int32_t SYS_DetectSystem() {
  errClear();
  const plat::OsInfo os = plat::osInfo();
  // The old copies go before the pointers are overwritten; otherwise a second call would leak
  // them.
  releaseTexts();
  gOsName = SYS_STRDUP(os.name.empty() ? "unknown" : os.name.c_str());
  gDistrib = SYS_STRDUP(os.distrib.c_str());
  gKernel = SYS_STRDUP(os.kernel.empty() ? "unknown" : os.kernel.c_str());

  // The figures in KiB from the 64-bit totals: the 32-bit byte counts of
  // SYS_MemTotal would wrap on a machine with 4 GiB or more.
  const auto totalKb = static_cast<unsigned>(plat::memTotal() / 1024);
  const auto freeKb = static_cast<unsigned>(plat::memAvail() / 1024);
  SYS_DbgMessage(level(), "[info][%s:%d:%s()] OS type: %s\n", SYS_POS, gOsName);
  SYS_DbgMessage(level(), "[info][%s:%d:%s()] Distrib: %s\n", SYS_POS, gDistrib);
  SYS_DbgMessage(level(), "[info][%s:%d:%s()] Kernel version: %s\n", SYS_POS, gKernel);
  SYS_DbgMessage(level(), "[info][%s:%d:%s()] Total memory: %u KB\n", SYS_POS, totalKb);
  SYS_DbgMessage(level(), "[info][%s:%d:%s()] Free memory: %u KB\n", SYS_POS, freeKb);

  // A failed CPU probe does not fail this call: the error word is cleared and the result stays 0.
  SYS_GetCPU();
  errClear();
  return 0;
}

const char* SYS_GetString(int32_t kind) {
  errClear();
  if (!gDetected) {
    SYS_GetCPU();
    errClear();
  }
  switch (kind) {
    case SYS_STR_OSNAME: return gOsName;
    case SYS_STR_DISTRIB: return gDistrib;
    case SYS_STR_KERNEL: return gKernel;
    case SYS_STR_CPUNAME: return gCpu.name;
    case SYS_STR_CPUMHZ:
      std::snprintf(gMhzText, sizeof gMhzText, "%.2f MHz", static_cast<double>(gCpu.mhz));
      return gMhzText;
    // Not text: the caller must cast this pointer back to the CPU record.
    case SYS_STR_CPU: return reinterpret_cast<const char*>(&gCpu);
    default: errSetLastError(SYS_ERR_ARG); return nullptr;
  }
}

int32_t SYS_InfoDone() {
  releaseTexts();
  return 0;
}

namespace base::testing {
// The probe set by infoSetProbe survives the reset and serves the next detection.
void infoReset() {
  releaseTexts();
  gCpu = SYS_CPU_t{};
  gDetected = false;
}
void infoSetProbe(const base::CpuProbe* probe) { gProbe = probe; }
}  // namespace base::testing

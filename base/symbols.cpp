// The base symbol table: the base library's functions by name, in a fixed
// order, for modules that find them through the lookup that SYS_DlOpen hands
// to their "dllInit". The start and stop of the base library are not in it.
#include <cstring>

#include "base/base.h"

namespace base {
namespace {

// The one place where a function is added to the table. Each name must be a function declared
// through base/base.h, or the table does not compile. The order here is the order that baseSymbols
// shows.
#define SYS_BASE_SYMBOLS(X)                                                                                  \
  X(SYS_DbgSetFlag) X(SYS_DbgLogFile) X(SYS_DbgPrintf) X(SYS_DbgLog) X(SYS_DetectSystem) X(errClear)         \
  X(errSetCallback) X(errSetLastError) X(errSetLastErrorEx) X(errGetLastError) X(SYS_DlOpen) X(SYS_DlGetProc) \
  X(SYS_DlClose) X(SYS_DlGetList) X(SYS_TimerGet) X(SYS_TimerSetAdjust) X(SYS_TimerReset) X(SYS_TimerPause)  \
  X(SYS_Sleep) X(SYS_MemInfo) X(_SYS_MemFree) X(SYS_MemDump) X(_SYS_MemGet) X(_SYS_MemRealloc) X(SYS_MemSize) \
  X(_SYS_StrDup) X(SYS_MemTotal) X(SYS_MemAvail) X(SYS_GetCPU) X(SYS_CfgGet) X(SYS_CfgAdd) X(SYS_CfgLoad)    \
  X(SYS_CfgSave) X(SYS_FilePackOpen) X(SYS_FindPack) X(SYS_FileOpen) X(SYS_FileSeek) X(SYS_FileRead)         \
  X(SYS_FileWrite) X(SYS_FileGetStr) X(SYS_FilePutStr) X(SYS_FileClose) X(SYS_FileExist) X(SYS_FileSize)     \
  X(SYS_PathSetHomeBase) X(SYS_PathGet) X(SYS_MkDir) X(SYS_Glob) X(SYS_GlobFree) X(SYS_ZSetCompLevel)       \
  X(SYS_ZCompress) X(SYS_ZUncompress) X(SYS_ZCrc32) X(SYS_ZAdler) X(SYS_TrimLeft) X(SYS_StrSwap) X(SYS_StrRep) \
  X(SYS_StrLwr) X(SYS_StrUpr) X(SYS_Trim) X(SYS_Items) X(SYS_Cut) X(SYS_Cuti) X(SYS_Cutu) X(SYS_Cutf)        \
  X(SYS_Str2Uri) X(SYS_Uri2Str) X(SYS_GetString) X(SYS_ThreadCreate) X(SYS_ThreadKill) X(SYS_ThreadExit)     \
  X(SYS_ThreadSelf) X(SYS_MutexCreate) X(SYS_MutexDestroy) X(SYS_MutexLock) X(SYS_MutexUnlock)               \
  X(SYS_IConvToUCS) X(SYS_LangSetFile) X(SYS_LangGetPhrase) X(SYS_LangDestroy) X(SYS_ListAddFirst)           \
  X(SYS_ListAddLast) X(SYS_ListDelItem) X(SYS_ListRemove) X(SYS_SocketResolve) X(SYS_SocketNew)              \
  X(SYS_SocketConnect) X(SYS_SocketListen) X(SYS_SocketAccept) X(SYS_SocketClear) X(SYS_SocketClose)         \
  X(SYS_SocketSend) X(SYS_SocketRead) X(SYS_SocketFGets) X(SYS_XMLOpen) X(SYS_XMLClose) X(SYS_XMLSetCB)      \
  X(SYS_XMLParse)

// Builds the text and the address from the same word, so the two cannot drift apart: SYS_Cut gives
// "SYS_Cut" and &SYS_Cut. The cast drops the signature, so a caller must cast back to the
// function's real type before calling.
#define SYS_SYMBOL_ENTRY(fn) {#fn, reinterpret_cast<SYS_Symbol_fn>(&fn)},
// Each entry brings its own comma, which is why the closing null pair follows the list directly.
const SYS_Symbol_t kSymbols[] = {SYS_BASE_SYMBOLS(SYS_SYMBOL_ENTRY){nullptr, nullptr}};
#undef SYS_SYMBOL_ENTRY

}  // namespace

// Leaves out the closing null pair, so the strcmp in SYS_SymbolLookup never meets a null name. The
// span points at static data and stays valid.
std::span<const SYS_Symbol_t> baseSymbols() { return {kSymbols, std::size(kSymbols) - 1}; }

}  // namespace base

// Compares names one after another, exactly and with case; an unknown name gives null, as a null
// name does.
SYS_Symbol_fn SYS_SymbolLookup(const char* name) {
  if (!name) return nullptr;
  for (const SYS_Symbol_t& s : base::baseSymbols())
    if (std::strcmp(s.name, name) == 0) return s.fn;
  return nullptr;
}

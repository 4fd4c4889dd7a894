// The base library's public edge: every name a module or a program of the
// framework calls. Each area has its own header; this one gathers them.
#pragma once

#include "base/sys_err.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/sys_str.h"
#include "base/sys_cfg.h"
#include "base/sys_time.h"
#include "base/sys_thread.h"
#include "base/sys_main.h"

// Areas that arrive with their own modules' work add their headers here.
#if __has_include("base/sys_file.h")
#include "base/sys_file.h"
#endif
#if __has_include("base/sys_z.h")
#include "base/sys_z.h"
#endif
#if __has_include("base/sys_xml.h")
#include "base/sys_xml.h"
#endif
#if __has_include("base/sys_iconv.h")
#include "base/sys_iconv.h"
#endif
#if __has_include("base/sys_lang.h")
#include "base/sys_lang.h"
#endif
#if __has_include("base/sys_dl.h")
#include "base/sys_dl.h"
#endif
#if __has_include("base/sys_info.h")
#include "base/sys_info.h"
#endif
#if __has_include("base/sys_net.h")
#include "base/sys_net.h"
#endif

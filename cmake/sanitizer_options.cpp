// Linked into every executable of a sanitizer build, so a test program run by
// hand gets the same runtime options as one run by the test command (options
// in ASAN_OPTIONS still win over these).
extern "C" const char* __asan_default_options() {
  // GCC 12's sanitizer runtime (a sanitizer build made with g++) takes the 16
  // bytes before a dynamic TLS block at page offset 0x10 for a glibc header
  // that no longer exists; the leak check at exit then scans a bogus range and
  // its tracer faults (in GL processes, through a block of the driver's). Not
  // watching __tls_get_addr avoids it; a clang build keeps the option too.
  return "intercept_tls_get_addr=0";
}

// LeakSanitizer suppressions of every test binary (compiled into each one;
// empty outside ASan builds). Only allocations a system library keeps for the
// life of the process belong here, never anything our code could free.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    // SDL's video start opens a D-Bus connection; libdbus keeps its buffers
    // and its global lock state until the process ends.
    return "leak:libdbus-1.so\n";
}
#endif

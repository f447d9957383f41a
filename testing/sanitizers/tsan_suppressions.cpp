// ThreadSanitizer suppressions of every test binary (compiled into each one;
// empty outside TSan builds).
//
// FluidSynth loads samples on OpenMP worker threads, and libgomp is not
// instrumented, so its own synchronisation is invisible.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libgomp.so.1\n"
           "race:libgomp.so.1\n";
}
#endif

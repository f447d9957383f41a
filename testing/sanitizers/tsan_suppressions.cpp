// ThreadSanitizer suppressions of every test binary (compiled into each one;
// empty outside TSan builds).
//
// FluidSynth loads samples on OpenMP worker threads, and libgomp is not
// instrumented, so its own synchronisation is invisible.
//
// Mesa's llvmpipe (the GL driver of the window tests) draws on a pool of
// rasterizer threads inside the uninstrumented swrast_dri.so; it hands its
// scenes over and tears its threads down with synchronisation TSan cannot
// see, and reports its own mutexes and condition variables as racing.
//
// PulseAudio's client library (reached through ALSA's pulse plug-in in the
// device tests) runs its own "threaded-ml" thread; its mutexes live in the
// uninstrumented libpulsecommon and show as races against libpulse's heap.
//
// A dlopen'ed module's thread-local blocks (the plug-in's toolkit keeps its
// current context in one) are freed by the dynamic linker when a finished
// thread's stack is reused; that hand-over is invisible to TSan, which then
// reports the free against the module's last write on the old thread.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libgomp.so.1\n"
           "race:libgomp.so.1\n"
           "race:swrast_dri.so\n"
           "race:libpulsecommon-16.1.so\n"
           "race:libpulse.so.0\n"
           "race:_dl_deallocate_tls\n";
}
#endif

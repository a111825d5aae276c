// Linked into the test programs that call Foundation. GNUstep and the
// Objective-C runtime are built without frame pointers, so AddressSanitizer's
// fast unwinder stops inside them and LeakSanitizer never sees which of our
// functions made an allocation; the suppressions that name our functions
// (tests/lsan.supp) need the full unwinder. Only under the sanitizer.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

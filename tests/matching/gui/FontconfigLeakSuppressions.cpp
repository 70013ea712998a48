// fontconfig, which Qt asks for the status lines' font, keeps its pattern cache until the
// process ends; the leak checker of the sanitizer build is told about that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

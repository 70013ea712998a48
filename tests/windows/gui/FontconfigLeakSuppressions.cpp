// fontconfig keeps a cache entry of the fonts Qt asks for until the process ends; the leak
// checker of the sanitizer build is told about that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

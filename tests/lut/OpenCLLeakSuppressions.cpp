// PoCL and the LLVM it compiles kernels with keep some allocations until the process ends, as
// does fontconfig's cache of the fonts Qt asks for in the window tests that link this file; the
// leak checker of the sanitizer build is told about those libraries only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpocl.so\nleak:libLLVM\nleak:libOpenCL.so\nleak:libfontconfig.so\n";
}

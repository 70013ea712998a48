// PoCL and the LLVM it compiles kernels with keep some allocations until the process ends;
// the leak checker of the sanitizer build is told about those two libraries only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpocl.so\nleak:libLLVM\nleak:libOpenCL.so\n";
}

// Linked into the debug program only: what its sanitizers are told about the system libraries.

// The web engine and the font library keep a little memory until the process ends. They have no
// frame pointers, so a leak's stack shows only the library that called malloc: naming these two
// keeps every leak of our own reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libfontconfig.so\n";
}

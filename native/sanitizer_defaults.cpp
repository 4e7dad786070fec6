// Linked into the debug program only: what its sanitizers are told about the system libraries.

#include <sanitizer/lsan_interface.h>

// The web engine and the font library keep a little memory until the process ends. They have no
// frame pointers, so a leak's stack shows only the library that called malloc: naming these two
// keeps every leak of our own reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libfontconfig.so\n";
}

// GLib makes its table of names as it loads, and lets go of it, never to free it, once the table
// has grown (the folder dialog names enough types for that). Its stack shows no more than GLib's
// malloc, as every GLib allocation's does, so no suppression could name it without hiding the
// program's own leaked objects too. Instead nothing that the libraries allocate as they load at
// start counts: the program's own array runs before theirs, and its constructors after.
namespace {

void ignore_loading_libraries() {
  __lsan_disable();
}
void count_from_here() {
  __lsan_enable();
}

[[gnu::section(".preinit_array"),
  gnu::used]] void (*const kBeforeLibraries)() = ignore_loading_libraries;
[[gnu::constructor]] void after_libraries() {
  count_from_here();
}

}  // namespace

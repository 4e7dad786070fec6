// Prints a small HEIF file in which the fuzzer's search finds a thumbnail, as a place to start
// from.
#include <iostream>

#include "session/heif/container.h"

int main() {
  using namespace orvi::heif;
  std::cout << *build_heif_container({box("hvcC", "x"), 320, 214, NclxColour{9, 16, 9}}, "data");
}

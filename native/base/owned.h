// Ownership of an object of a C library, released with that library's own function.
#pragma once

#include <memory>

namespace orvi {

template <auto kRelease>
struct ReleaseWith {
  void operator()(auto* object) const { kRelease(object); }
};

template <class T, auto kRelease>
using Owned = std::unique_ptr<T, ReleaseWith<kRelease>>;

}  // namespace orvi

// The coroutine type of all asynchronous work.
//
// A Task starts when it is awaited. Await it in the expression that makes it: arguments taken by
// reference, temporaries included, then live until it has ended. A cancellation token is always
// taken by value, so that a default one lives as long as the task.
//
// GCC 12 destroys an aggregate or a by-value lambda capture twice when it is built inside a
// co_await expression. Give such a value a name first; lambdas that capture by reference are safe.
#pragma once

#include <chrono>
#include <cstdint>

#include <boost/asio/awaitable.hpp>

namespace orvi {

namespace asio = boost::asio;

template <class T = void>
using Task = asio::awaitable<T>;

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;
using TimePoint = Clock::time_point;

inline std::int64_t whole_milliseconds(Duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace orvi

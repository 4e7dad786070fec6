// GObject signals with C++ handlers.
#pragma once

#include <glib-object.h>

#include <functional>
#include <utility>

namespace orvi::host {
namespace detail {

template <class Returned, class... Parameters>
void connect(gpointer object, const char* signal, std::function<Returned(Parameters...)> handler) {
  using Handler = decltype(handler);
  Returned (*call)(Parameters..., gpointer) = [](Parameters... arguments, gpointer data) {
    return (*static_cast<Handler*>(data))(arguments...);
  };
  g_signal_connect_data(
      object, signal, G_CALLBACK(call), new Handler(std::move(handler)),
      [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); }, GConnectFlags{});
}

}  // namespace detail

// The handler takes all of the signal's parameters, the object first, without the user data. It
// lives as long as the object.
template <class Handler>
void connect(gpointer object, const char* signal, Handler handler) {
  detail::connect(object, signal, std::function(std::move(handler)));
}

}  // namespace orvi::host

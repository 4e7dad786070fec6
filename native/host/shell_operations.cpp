/*
 * Answers the page's calls by name from a table of small functions. run_shell_operation looks up
 * the name, checks the grant and runs the entry. The factories wrap a plain function or member so
 * that the reply goes out before the entry returns; open_dialog instead hands its reply on to
 * choose_folder. A fault in the arguments leaves the entry as an exception and becomes an error
 * answer in run_shell_operation.
 */
#include "host/shell_operations.h"

#include <functional>
#include <map>

#include "host/dialogs.h"
#include "shell/arguments.h"

namespace orvi::host {
namespace {

using shell::Call;
using shell::read_argument;
using Scope = const OperationScope&;
using Operation = std::function<void(Scope, Call&)>;

Operation query(Json (*read)(Scope)) {
  return [read](Scope scope, Call& call) { call.reply.send(Answer::value(read(scope))); };
}

// GTK's gboolean is an int, and has_state yields the bare bit, 2 for an iconified window. The cast
// to bool makes the answer JSON true rather than a number.
Operation window_flag(gboolean (*read)(GtkWindow*)) {
  return
      [read](Scope scope, Call& call) { call.reply.send(Answer::value(bool(read(scope.window)))); };
}

// The null answer says that the request was made, not that the window has changed: the window
// manager may carry it out later.
Operation window_action(void (*act)(GtkWindow*)) {
  return [act](Scope scope, Call& call) {
    act(scope.window);
    call.reply.send(Answer::value(nullptr));
  };
}

// The argument is read first, so a fault there leaves the page's set of events as it was and the
// reply still unused.
Operation event_action(void (PageBridge::*act)(const std::string&)) {
  return [act](Scope scope, Call& call) {
    (scope.bridge.*act)(read_argument<std::string>(call, "event"));
    call.reply.send(Answer::value(nullptr));
  };
}

int scale_factor(Scope scope) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(scope.window));
}

// In physical pixels. The window has no frame and its shadow does not count, so the inner and the
// outer measures are the same.
Json position(Scope scope) {
  // GTK measures in logical pixels: at a scale factor of 2, a window at 100, 50 is reported as
  // 200, 100.
  int x, y;
  gtk_window_get_position(scope.window, &x, &y);
  return {{"x", x * scale_factor(scope)}, {"y", y * scale_factor(scope)}};
}

Json size(Scope scope) {
  int width, height;
  gtk_window_get_size(scope.window, &width, &height);
  return {{"width", width * scale_factor(scope)}, {"height", height * scale_factor(scope)}};
}

// The state is a template parameter because window_flag takes a bare function pointer, which a
// capturing lambda cannot become. The widget must be realized, as it has no GdkWindow before that.
template <GdkWindowState kState>
gboolean has_state(GtkWindow* window) {
  return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window))) & kState;
}

void toggle_maximize(GtkWindow* window) {
  gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
}

// The page's call carries no GTK event, so the pointer device is asked for its root coordinates,
// and GDK_CURRENT_TIME stands in for the event's time.
void start_dragging(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x, y;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void open_dialog(Scope scope, Call& call) {
  // Read before the reply is moved away, so that a fault here can still be answered.
  const auto title = read_argument<std::optional<std::string>>(call, "title");
  choose_folder(scope.window, title.value_or(scope.context.product_name), scope.folders,
                std::move(call.reply));
}

const std::map<std::string, Operation>& operations() {
  static const std::map<std::string, Operation> kOperations = {
      {"app.name", query([](Scope s) { return Json(s.context.product_name); })},
      {"app.version", query([](Scope s) { return Json(s.context.version); })},
      {"app.identifier", query([](Scope s) { return Json(s.context.identifier); })},
      {"event.listen", event_action(&PageBridge::listen)},
      {"event.unlisten", event_action(&PageBridge::unlisten)},
      {"window.innerPosition", query(position)},
      {"window.outerPosition", query(position)},
      {"window.innerSize", query(size)},
      {"window.outerSize", query(size)},
      {"window.scaleFactor", query([](Scope s) { return Json(scale_factor(s)); })},
      {"window.title", query([](Scope s) { return Json(s.context.window.title); })},
      {"window.isDecorated", query([](Scope s) { return Json(s.context.window.decorated); })},
      {"window.isFocused", window_flag(gtk_window_is_active)},
      {"window.isFullscreen", window_flag(has_state<GDK_WINDOW_STATE_FULLSCREEN>)},
      {"window.isMaximized", window_flag(gtk_window_is_maximized)},
      {"window.isMinimized", window_flag(has_state<GDK_WINDOW_STATE_ICONIFIED>)},
      {"window.isResizable", window_flag(gtk_window_get_resizable)},
      // GTK knows no separate switch for these: a resizable window can be maximised.
      {"window.isMaximizable", window_flag(gtk_window_get_resizable)},
      {"window.isMinimizable", query([](Scope) { return Json(true); })},
      {"window.isClosable", window_flag(gtk_window_get_deletable)},
      {"window.isVisible",
       window_flag([](GtkWindow* window) { return gtk_widget_get_visible(GTK_WIDGET(window)); })},
      {"window.close", window_action(gtk_window_close)},
      {"window.minimize", window_action(gtk_window_iconify)},
      {"window.startDragging", window_action(start_dragging)},
      {"window.toggleMaximize", window_action(toggle_maximize)},
      {"dialog.open", open_dialog},
  };
  return kOperations;
}

}  // namespace

void run_shell_operation(const OperationScope& scope, Call call) {
  const auto found = operations().find(call.command);
  // An unknown name and one that is not granted get the same answer; a new table entry stays out
  // of reach until the context grants it too.
  if (found == operations().end() || !scope.context.granted_operations.contains(call.command)) {
    return call.reply.send(Answer::error(concat("Operation ", call.command, " not allowed")));
  }
  try {
    found->second(scope, call);
  } catch (const shell::ArgumentFault& fault) {
    call.reply.send(Answer::error(fault.what()));
  }
}

}  // namespace orvi::host

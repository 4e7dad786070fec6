#include "host/gtk_host.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "host/dialogs.h"
#include "host/main_thread.h"
#include "host/page_bridge.h"
#include "host/shell_operations.h"
#include "host/signals.h"
#include "host/web_view.h"
#include "log/crash.h"

namespace orvi::host {
namespace {

void set_icon(GtkWindow* window, const shell::Icon& icon) {
  g_autoptr(GBytes) pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8,
                                                          icon.width, icon.height, icon.width * 4);
  gtk_window_set_icon(window, pixbuf);
}

// A title bar of our own that is never shown takes the system's frame away, while GTK still draws
// the shadow and lets the edges resize; gtk_window_set_decorated would take those too.
void remove_frame(GtkWindow* window) {
  GtkWidget* title_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_no_show_all(title_bar, TRUE);
  gtk_window_set_titlebar(window, title_bar);
}

class GtkHost : public shell::Host {
 public:
  GtkHost(const shell::ApplicationContext& context, HostOptions options)
      : context_(context),
        options_(std::move(options)),
        folders_(options_.data_folder ? std::optional(*options_.data_folder / "last-export-folder")
                                      : std::nullopt,
                 default_start_folders()),
        bridge_([this](const std::string& script) { evaluate(script); },
                [this](shell::Call call) { handlers_.on_command(std::move(call)); },
                [this](shell::Call call) {
                  run_shell_operation({context_, window_, bridge_, folders_}, std::move(call));
                }) {
    g_set_prgname(context.identifier.c_str());
    g_set_application_name(context.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
      throw logging::Panic("the application cannot be built: no display can be opened");
    }
  }

  int run(shell::HostHandlers handlers) override {
    handlers_ = std::move(handlers);
    end_loop_on<SIGINT>();
    end_loop_on<SIGTERM>();
    post_to_main_thread([this] {
      create_window();
      handlers_.on_ready();
    });
    gtk_main();
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    return exit_code_;
  }

  void exit(int code) override {
    post_to_main_thread([this, code] {
      if (handlers_.on_exit_request() == shell::Verdict::Proceed) end_loop(code);
    });
  }

  void emit(const std::string& event, const Json& payload) override {
    post_to_main_thread([this, event, payload] { bridge_.emit(event, payload); });
  }

 private:
  void end_loop(int code) {
    exit_code_ = code;
    gtk_main_quit();
  }

  // There is nobody to ask then, but ending the loop still lets exports remove their part files.
  template <int kSignal>
  void end_loop_on() {
    const GSourceFunc on_signal = [](gpointer host) {
      static_cast<GtkHost*>(host)->end_loop(128 + kSignal);
      return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(kSignal, on_signal, this);
  }

  void create_window() {
    const shell::WindowSettings& settings = context_.window;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_role(window_, settings.label.c_str());
    gtk_window_set_title(window_, settings.title.c_str());
    gtk_window_set_resizable(window_, settings.resizable);
    set_icon(window_, context_.window_icon);
    if (!settings.decorated) remove_frame(window_);
    gtk_window_set_default_size(window_, settings.width, settings.height);

    view_ = create_web_view(context_, options_, bridge_);
    gtk_widget_set_size_request(GTK_WIDGET(view_), settings.min_width, settings.min_height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    connect_window_signals();
    connect_view_signals();
    show_once_drawn();
  }

  // A window shown before the page has drawn shows a light empty background for a moment, a flash
  // against a dark theme. It appears once the page has loaded, on the page's background colour,
  // or after a short wait whatever the page does, so that it can always be closed.
  void show_once_drawn() {
    connect(view_, "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
      if (event == WEBKIT_LOAD_FINISHED && !shown_) take_page_background();
    });
    constexpr guint kLongestHiddenMs = 2000;
    g_timeout_add(
        kLongestHiddenMs,
        [](gpointer host) {
          static_cast<GtkHost*>(host)->show_window();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void take_page_background() {
    // The page may give its colour in any notation CSS knows; a canvas turns it into plain RGB.
    static constexpr std::string_view kScript = R"js((() => {
      const canvas = document.createElement("canvas").getContext("2d");
      canvas.fillStyle = getComputedStyle(document.body ?? document.documentElement).backgroundColor;
      canvas.fillRect(0, 0, 1, 1);
      const [red, green, blue, alpha] = canvas.getImageData(0, 0, 1, 1).data;
      return `rgba(${red}, ${green}, ${blue}, ${alpha / 255})`;
    })())js";
    const GAsyncReadyCallback on_answer = [](GObject* view, GAsyncResult* result, gpointer host) {
      g_autoptr(JSCValue) value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
      GdkRGBA colour;
      g_autofree char* text = value ? jsc_value_to_string(value) : nullptr;
      auto* self = static_cast<GtkHost*>(host);
      // A page without a background of its own is drawn on the view's white.
      if (text && gdk_rgba_parse(&colour, text) && colour.alpha == 1.0) {
        webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &colour);
        self->paint_window(colour);
      }
      self->show_window();
    };
    webkit_web_view_evaluate_javascript(view_, kScript.data(), kScript.size(), nullptr, nullptr,
                                        nullptr, on_answer, this);
  }

  // Until the view's first frame arrives, which takes a moment once the window shows, the window's
  // own background is what the user sees.
  void paint_window(const GdkRGBA& colour) {
    g_autofree char* text = gdk_rgba_to_string(&colour);
    const std::string rule = std::string("window { background-color: ") + text + "; }";
    g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
    if (!gtk_css_provider_load_from_data(provider, rule.c_str(), -1, nullptr)) return;
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  void show_window() {
    if (shown_) return;
    shown_ = true;
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  void connect_window_signals() {
    // The window stays until the exit is certain, so a held-back exit still has a page to ask.
    connect(window_, "delete-event", [this](GtkWidget*, GdkEvent*) -> gboolean {
      if (handlers_.on_close_request() == shell::Verdict::Proceed) exit(0);
      return GDK_EVENT_STOP;
    });
    // There is no menu to show the quit item in; its usual accelerator stands for it.
    connect(window_, "key-press-event", [this](GtkWidget*, GdkEventKey* key) -> gboolean {
      const bool is_quit =
          gdk_keyval_to_lower(key->keyval) == GDK_KEY_q &&
          (key->state & gtk_accelerator_get_default_mod_mask()) == GDK_CONTROL_MASK;
      if (is_quit) handlers_.on_menu_event("orvi-quit");
      return is_quit;
    });
  }

  void connect_view_signals() {
    connect(view_, "close", [this](WebKitWebView*) { gtk_window_close(window_); });
    // The driver answers script dialogs itself.
    if (options_.automation) return;
    connect(view_, "script-dialog", [this](WebKitWebView*, WebKitScriptDialog* dialog) -> gboolean {
      return show_script_dialog(window_, dialog);
    });
  }

  void evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), script.size(), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  const shell::ApplicationContext& context_;
  const HostOptions options_;
  shell::HostHandlers handlers_;
  FolderMemory folders_;
  PageBridge bridge_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool shown_ = false;
  int exit_code_ = 0;
};

}  // namespace

std::unique_ptr<shell::Host> make_gtk_host(const shell::ApplicationContext& context,
                                           HostOptions options) {
  return std::make_unique<GtkHost>(context, std::move(options));
}

}  // namespace orvi::host

#include "host/web_view.h"

#include <string_view>

#include "base/text.h"
#include "host/signals.h"
#include "host/sub_resources.h"
#include "host/uri_scheme.h"

namespace orvi::host {
namespace {

constexpr const char* kBridgeScript =
#include "bridge_script.inc"
    ;

// WebKit keeps the compiled rule list in a folder; empty when there is none.
std::filesystem::path rules_folder(const HostOptions& options) {
  if (options.data_folder) return *options.data_folder / "webview" / "content-rules";
  g_autofree char* folder = g_dir_make_tmp("orvi-rules-XXXXXX", nullptr);
  return folder ? folder : "";
}

// The web process gives memory back only under pressure, and by default it looks every 30 s and
// counts pressure from a third of the machine's memory, so that after a few large listings it sat
// near 1 GiB and past it. Here it looks every 5 s and gives back what it can spare from 800 MiB and
// all it can from 920 MiB; it is never killed for its size. A folder as large as a 16 MiB listing
// holds some 700 MiB while it is shown: lower marks would have it release memory at every look,
// and each look reads the process's memory map, which at 1 s cost 2 % of a core.
WebKitMemoryPressureSettings* memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 1024);  // MiB
  // Each threshold must stay below the next one up as it is set.
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.9);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.78);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, 5);  // s
  return settings;
}

WebKitWebsiteDataManager* create_data_manager(const HostOptions& options) {
  if (!options.data_folder) return webkit_website_data_manager_new_ephemeral();
  const auto data = *options.data_folder / "webview";
  const auto cache = data / "cache";
  return webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                         "base-cache-directory", cache.c_str(), nullptr);
}

// The page's messages come in the engine's shared script context, which the engine lets go of
// once it has been idle for some seconds. An answer made in it later would hold the last reference,
// and letting go of that tore the context's virtual machine down while the web view still used it.
// Answers are made in a context of our own, which stays for as long as the program.
JSCContext* answer_context() {
  static JSCContext* const context = jsc_context_new();
  return context;
}

// The operations' answers are small; the commands' answers take the scheme's road (uri_scheme.cpp).
void pass_message(PageBridge& bridge, JSCValue* message, WebKitScriptMessageReply* reply) {
  g_autofree char* text = jsc_value_to_string(message);
  webkit_script_message_reply_ref(reply);
  bridge.receive(text ? text : "", [reply](PageBridge::Response response) {
    const Answer& answer = response.answer;
    if (answer.kind == Answer::Kind::Binary || answer.is_gzipped) {
      webkit_script_message_reply_return_error_message(reply, "this call answers with bytes");
    } else {
      const char* key = answer.kind == Answer::Kind::Value ? "value" : "error";
      const std::string envelope =
          concat("{\"after\":", response.after, ",\"", key, "\":", answer.payload, "}");
      g_autoptr(JSCValue) value = jsc_value_new_string(answer_context(), envelope.c_str());
      webkit_script_message_reply_return_value(reply, value);
    }
    webkit_script_message_reply_unref(reply);
  });
}

WebKitUserContentManager* create_content_manager(PageBridge& bridge) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  connect(manager, "script-message-with-reply-received::orvi",
          [&bridge](WebKitUserContentManager*, JSCValue* message,
                    WebKitScriptMessageReply* reply) -> gboolean {
            pass_message(bridge, message, reply);
            return TRUE;
          });
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "orvi", nullptr);
  return manager;
}

// Any document that loaded here, in any frame, could call every command.
void refuse_other_pages(WebKitWebView* view, const std::string& page_url) {
  connect(view, "decide-policy",
          [page_url](WebKitWebView*, WebKitPolicyDecision* decision,
                     WebKitPolicyDecisionType type) -> gboolean {
            if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
            const std::string_view uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(
                    webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision))));
            const bool is_own_page = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                                     uri.substr(0, uri.find_first_of("?#")) == page_url;
            is_own_page ? webkit_policy_decision_use(decision)
                        : webkit_policy_decision_ignore(decision);
            return TRUE;
          });
}

// The engine would open a connection to a link's host as the link is clicked, before the policy
// refuses the navigation and outside the rules for sub-resources, and look up the names of links.
void prepare_no_connections(WebKitSettings* settings) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view name = webkit_feature_get_identifier(feature);
    if (name == "LinkPreconnect" || name == "LinkDNSPrefetch") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
}

// The driver asks for a window of its own; it gets the only one there is.
void allow_automation(WebKitWebContext* web_context, WebKitWebView* view,
                      const std::string& product_name) {
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  connect(web_context, "automation-started",
          [view, product_name](WebKitWebContext*, WebKitAutomationSession* session) {
            g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
            webkit_application_info_set_name(info, product_name.c_str());
            webkit_automation_session_set_application_info(session, info);
            connect(session, "create-web-view", [view](WebKitAutomationSession*) { return view; });
          });
}

}  // namespace

WebKitWebView* create_web_view(const shell::ApplicationContext& context, const HostOptions& options,
                               PageBridge& bridge) {
  g_autoptr(WebKitWebsiteDataManager) data_manager = create_data_manager(options);
  g_autoptr(WebKitMemoryPressureSettings) memory = memory_pressure_settings();
  g_autoptr(WebKitWebContext) web_context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                      "memory-pressure-settings", memory, nullptr));
  register_uri_scheme(web_context, context, bridge);
  g_autoptr(WebKitUserContentManager) content_manager = create_content_manager(bridge);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content_manager,
      "is-controlled-by-automation", gboolean{options.automation}, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, ORVI_DEVELOPER_TOOLS);
  prepare_no_connections(settings);
  if (options.automation) allow_automation(web_context, view, context.product_name);

  const std::string page_url = page_origin(context) + "/" + context.window.page;
  refuse_other_pages(view, page_url);
  // Not a request of the page may go out before the rules are in place.
  g_object_ref(view);
  confine_sub_resources(content_manager, rules_folder(options), context.development_origin,
                        [view, page_url] {
                          webkit_web_view_load_uri(view, page_url.c_str());
                          g_object_unref(view);
                        });
  return view;
}

}  // namespace orvi::host

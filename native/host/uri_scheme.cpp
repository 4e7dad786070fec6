#include "host/uri_scheme.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/compression.h"
#include "base/text.h"

namespace orvi::host {
namespace {

constexpr const char* kScheme = "orvi";
constexpr const char* kOrigin = "orvi://app";
constexpr std::string_view kInvokePath = "/__invoke";
// A command's answer: the number of the last push before it, and whether it is a value or an error.
constexpr const char* kAfterHeader = "X-Orvi-After";
constexpr const char* kOutcomeHeader = "X-Orvi-Outcome";
constexpr const char* kEncodingHeader = "X-Orvi-Encoding";  // "gzip" or "identity"
constexpr std::size_t kSmallestCompressed = 256 * 1024;

// Thumbnails and previews are shown from blob: URLs; nothing of the page comes from elsewhere.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src orvi:; style-src orvi:; font-src orvi:; connect-src orvi:; "
    "img-src orvi: blob: data:";

struct MimeType {
  const char* name;
  bool is_text;
};

MimeType mime_type_of(std::string_view path) {
  static const std::map<std::string_view, MimeType> kTypes = {
      {"html", {"text/html", true}},     {"js", {"text/javascript", true}},
      {"css", {"text/css", true}},       {"json", {"application/json", true}},
      {"svg", {"image/svg+xml", false}}, {"png", {"image/png", false}},
      {"jpg", {"image/jpeg", false}},    {"jpeg", {"image/jpeg", false}},
      {"webp", {"image/webp", false}},   {"ico", {"image/x-icon", false}},
      {"woff2", {"font/woff2", false}}};
  const auto found = kTypes.find(after_last(path, '.'));
  return found == kTypes.end() ? MimeType{"application/octet-stream", false} : found->second;
}

std::string body_of(WebKitURISchemeRequest* request) {
  g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request);
  std::string body;
  char buffer[4096];
  while (stream) {
    const gssize size = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (size <= 0) break;
    body.append(buffer, size);
  }
  return body;
}

struct SchemeHandler {
  const shell::ApplicationContext& context;
  PageBridge& bridge;

  void handle(WebKitURISchemeRequest* request) const {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    const bool is_post = g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") == 0;
    if (is_post && path == kInvokePath) {
      g_object_ref(request);
      bridge.receive(body_of(request), [this, request](PageBridge::Response response) {
        answer(request, std::move(response));
        g_object_unref(request);
      });
    } else if (auto bytes = context.assets->find(path)) {
      finish(request, 200, mime_type_of(path), std::move(*bytes));
    } else {
      finish(request, 404, {"text/plain", true}, "not found");
    }
  }

  // The answer's text is the body as it is, without a copy: a folder's listing can be large. The
  // engine copies a body piece by piece into its messages to the page, which hold the pieces until
  // the page takes them, so a large text goes compressed, made off the main thread.
  void answer(WebKitURISchemeRequest* request, PageBridge::Response response) const {
    const Answer& answer = response.answer;
    if (answer.kind == Answer::Kind::Binary || answer.is_gzipped ||
        answer.payload.size() < kSmallestCompressed) {
      return finish_answer(request, std::move(response));
    }
    // The worker may drop the task's last reference, and with it the task's data: only the text
    // goes there. The request is released in the completion callback, which runs on this thread.
    struct Compressing {
      const SchemeHandler* handler;
      WebKitURISchemeRequest* request;
      PageBridge::Response response;
    };
    auto* compressing = new Compressing{this, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                        std::move(response)};
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) {
          const std::unique_ptr<Compressing> compressing(static_cast<Compressing*>(data));
          compressing->response.answer.is_gzipped = true;
          compressing->handler->finish_answer(compressing->request,
                                              std::move(compressing->response));
          g_object_unref(compressing->request);
        },
        compressing);
    g_task_set_task_data(task, &compressing->response.answer.payload, nullptr);
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
      auto& payload = *static_cast<std::string*>(data);
      payload = gzipped(payload);
      g_task_return_boolean(task, TRUE);
    });
    g_object_unref(task);
  }

  void finish_answer(WebKitURISchemeRequest* request, PageBridge::Response response) const {
    const Answer::Kind kind = response.answer.kind;
    const bool is_gzipped = response.answer.is_gzipped;
    const std::string after = std::to_string(response.after);
    finish(request, 200,
           kind == Answer::Kind::Binary ? MimeType{"application/octet-stream", false}
                                        : MimeType{"application/json", true},
           std::move(response.answer.payload),
           {{kAfterHeader, after.c_str()},
            {kOutcomeHeader, kind == Answer::Kind::Error ? "error" : "value"},
            {kEncodingHeader, is_gzipped ? "gzip" : "identity"}});
  }

  void finish(WebKitURISchemeRequest* request, int status, MimeType type, std::string body,
              std::initializer_list<std::pair<const char*, const char*>> extra = {}) const {
    auto* kept = new std::string(std::move(body));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        kept->data(), kept->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, kept);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, type.name);

    // Own headers replace WebKit's, so the content type has to be among them. The page's build
    // writes UTF-8, and a style sheet without a charset would be read in the document's encoding.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(
        headers, "Content-Type",
        type.is_text ? concat(type.name, "; charset=utf-8").c_str() : type.name);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                page_origin(context).c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    // A page served by a development server reads them across origins.
    soup_message_headers_append(
        headers, "Access-Control-Expose-Headers",
        concat(kAfterHeader, ", ", kOutcomeHeader, ", ", kEncodingHeader).c_str());
    for (const auto& [name, value] : extra) soup_message_headers_append(headers, name, value);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
  }
};

}  // namespace

std::string page_origin(const shell::ApplicationContext& context) {
  return context.development_origin.value_or(kOrigin);
}

void register_uri_scheme(WebKitWebContext* web_context, const shell::ApplicationContext& context,
                         PageBridge& bridge) {
  webkit_web_context_register_uri_scheme(
      web_context, kScheme,
      [](WebKitURISchemeRequest* request, gpointer handler) {
        static_cast<SchemeHandler*>(handler)->handle(request);
      },
      new SchemeHandler{context, bridge},
      [](gpointer handler) { delete static_cast<SchemeHandler*>(handler); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace orvi::host

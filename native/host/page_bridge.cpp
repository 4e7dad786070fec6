#include "host/page_bridge.h"

#include <set>

#include "base/locked.h"
#include "base/text.h"
#include "host/main_thread.h"

namespace orvi::host {

// One loaded document. A reload makes a new one, and what is sent to the old one goes nowhere.
class PageBridge::Page {
 public:
  Page(std::string id, Evaluate evaluate) : id(std::move(id)), evaluate_(std::move(evaluate)) {}

  void push(const Json& content) {
    const std::string text = json_text(content);
    // Posted under the lock, so that pushes leave in the order of their numbers.
    const auto number = last_push_.lock();
    std::string script =
        concat("window.__ORVI_HOST__?.receive(", json_text(id), ",", ++*number, ",", text, ")");
    post_to_main_thread([evaluate = evaluate_, script = std::move(script)] { evaluate(script); });
  }

  Response response_for(Answer answer) { return {std::move(answer), last_push_.copy()}; }

  const std::string id;
  std::set<std::string> heard_events;  // main thread only

 private:
  const Evaluate evaluate_;
  Locked<std::uint64_t> last_push_;
};

class PageBridge::PageChannel : public shell::Channel {
 public:
  PageChannel(std::shared_ptr<Page> page, std::uint64_t id) : page_(std::move(page)), id_(id) {}
  ~PageChannel() override { page_->push({{"channel", id_}}); }

  void send(const Json& message) override { page_->push({{"channel", id_}, {"message", message}}); }

 private:
  std::shared_ptr<Page> page_;
  std::uint64_t id_;
};

PageBridge::PageBridge(Evaluate evaluate, CallHandler on_command, CallHandler on_operation)
    : evaluate_(std::move(evaluate)),
      on_command_(std::move(on_command)),
      on_operation_(std::move(on_operation)),
      page_(std::make_shared<Page>("", evaluate_)) {}

void PageBridge::receive(std::string_view text, std::function<void(Response)> respond) {
  auto message = parse_json(text);
  const auto page_id = message ? json_string(*message, "page") : std::nullopt;
  if (!page_id || !(*message)["args"].is_object()) {
    return respond(page_->response_for(Answer::error("the call cannot be read")));
  }
  if (*page_id != page_->id) {
    // A call of a document that has been replaced can still come in late. Taking it for a new
    // page would send the current page's pushes to the gone one, and leave its replies waiting.
    if (retired_pages_.contains(*page_id)) {
      return respond(page_->response_for(Answer::error("the page has been reloaded")));
    }
    retired_pages_.insert(page_->id);
    page_ = std::make_shared<Page>(*page_id, evaluate_);
  }

  Reply reply([page = page_, respond](Answer answer) {
    post_to_main_thread([respond, response = page->response_for(std::move(answer))]() mutable {
      respond(std::move(response));
    });
  });
  shell::Call call{json_string(*message, "name").value_or(""),
                   std::move((*message)["args"]),
                   {},
                   std::move(reply)};
  for (const auto& [name, value] : call.arguments.items()) {
    if (const auto id = json_unsigned(value, "$channel")) {
      call.channels[name] = std::make_shared<PageChannel>(page_, *id);
    }
  }
  (json_string(*message, "kind") == "operation" ? on_operation_ : on_command_)(std::move(call));
}

void PageBridge::emit(const std::string& event, const Json& payload) {
  if (page_->heard_events.contains(event)) page_->push({{"event", event}, {"payload", payload}});
}

void PageBridge::listen(const std::string& event) {
  page_->heard_events.insert(event);
}

void PageBridge::unlisten(const std::string& event) {
  page_->heard_events.erase(event);
}

}  // namespace orvi::host

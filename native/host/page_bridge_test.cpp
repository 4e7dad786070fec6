#include "host/page_bridge.h"

#include <glib.h>

#include <list>
#include <optional>
#include <vector>

#include "testing/test_support.h"

namespace orvi::host {
namespace {

// The bridge with its main thread run by hand and the page's scripts written down.
class Bridge : public testing::Test {
 protected:
  // What is still posted refers to this fixture, so it has to run before the fixture goes.
  void TearDown() override {
    commands_.clear();
    operations_.clear();
    settle();
  }

  // Runs what has been posted to the main thread.
  void settle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Sends a call as the page would and answers its reply, written as {"after":n,"value":...} or
  // {"after":n,"error":...}, or nothing while it is open.
  std::optional<std::string>& call(const std::string& page, const std::string& message_tail) {
    auto& response = responses_.emplace_back();
    bridge_.receive(concat(R"({"page":")", page, R"(",)", message_tail),
                    [&response](PageBridge::Response reply) {
                      const bool is_error = reply.answer.kind == Answer::Kind::Error;
                      response = concat(
                          "{\"after\":", reply.after,
                          is_error ? ",\"error\":" : ",\"value\":", reply.answer.payload, "}");
                    });
    settle();
    return response;
  }

  std::vector<std::string> scripts_;
  std::vector<shell::Call> commands_;
  std::vector<shell::Call> operations_;
  PageBridge bridge_{[this](const std::string& script) { scripts_.push_back(script); },
                     [this](shell::Call call) { commands_.push_back(std::move(call)); },
                     [this](shell::Call call) { operations_.push_back(std::move(call)); }};

 private:
  std::list<std::optional<std::string>> responses_;
};

TEST_F(Bridge, AReplyNamesThePushesSentBeforeItOnItsChannels) {
  auto& reply = call(
      "p1",
      R"("kind":"command","name":"delete_contents","args":{"onEvent":{"$channel":7},"paths":[]}})");
  ASSERT_THAT(commands_, SizeIs(1));
  shell::Call& command = commands_[0];
  EXPECT_EQ(command.command, "delete_contents");
  EXPECT_EQ(command.arguments["paths"], Json::array());
  ASSERT_TRUE(command.channels.contains("onEvent"));

  command.channels["onEvent"]->send({{"event", "started"}});
  command.channels["onEvent"]->send({{"event", "finished"}});
  command.reply.send(Answer::value(true));
  EXPECT_EQ(reply, std::nullopt);  // the answer waits for the main thread like the pushes
  settle();
  EXPECT_EQ(reply, R"({"after":2,"value":true})");
  command.channels.clear();
  settle();
  EXPECT_THAT(
      scripts_,
      ElementsAre(
          R"(window.__ORVI_HOST__?.receive("p1",1,{"channel":7,"message":{"event":"started"}}))",
          R"(window.__ORVI_HOST__?.receive("p1",2,{"channel":7,"message":{"event":"finished"}}))",
          R"(window.__ORVI_HOST__?.receive("p1",3,{"channel":7}))"));
}

TEST_F(Bridge, CallsGoWhereTheirKindSaysAndUnreadableOnesAreAnswered) {
  call("p1", R"("kind":"operation","name":"app.version","args":{}})");
  call("p1", R"("name":"quit_app","args":{}})");
  EXPECT_THAT(operations_, ElementsAre(testing::Field(&shell::Call::command, "app.version")));
  EXPECT_THAT(commands_, ElementsAre(testing::Field(&shell::Call::command, "quit_app")));

  EXPECT_EQ(call("p1", R"("name":"quit_app","args":[]})"),
            R"({"after":0,"error":"the call cannot be read"})");
  EXPECT_EQ(call("p1", R"("name":"quit_app","args":{})"),
            R"({"after":0,"error":"the call cannot be read"})");
  const std::string nested = std::string(8'000'000, '[') + std::string(8'000'000, ']');
  EXPECT_EQ(call("p1", concat(R"("name":"list_contents","args":{"directory":)", nested, "}}")),
            R"({"after":0,"error":"the call cannot be read"})");

  // A reply that nobody answers still answers.
  auto& forgotten = call("p1", R"("name":"get_device_status","args":{}})");
  commands_.clear();
  settle();
  EXPECT_EQ(forgotten, R"({"after":0,"error":"the command ended without an answer"})");
}

TEST_F(Bridge, EventsReachOnlyAPageThatListensAndAReloadStartsAfresh) {
  call("p1", R"("kind":"operation","name":"event.listen","args":{"event":"quit://requested"}})");
  bridge_.emit("quit://requested", {{"runningJobs", 1}});
  bridge_.listen("quit://requested");
  bridge_.emit("quit://requested", {{"runningJobs", 2}});
  bridge_.emit("other", 0);
  settle();
  EXPECT_THAT(
      scripts_,
      ElementsAre(
          R"(window.__ORVI_HOST__?.receive("p1",1,{"event":"quit://requested","payload":{"runningJobs":2}}))"));

  // The reloaded page counts its pushes anew and has not listened yet.
  scripts_.clear();
  auto& reply = call("p2", R"("name":"start_export","args":{"onEvent":{"$channel":1}}})");
  bridge_.emit("quit://requested", {{"runningJobs", 3}});
  commands_[0].channels["onEvent"]->send("progress");
  commands_[0].reply.send(Answer::error("no"));
  settle();
  EXPECT_THAT(
      scripts_,
      ElementsAre(R"(window.__ORVI_HOST__?.receive("p2",1,{"channel":1,"message":"progress"}))"));
  EXPECT_EQ(reply, R"({"after":1,"error":"no"})");

  // A late call of the page before takes nothing from the page now.
  EXPECT_EQ(call("p1", R"("name":"quit_app","args":{}})"),
            R"({"after":1,"error":"the page has been reloaded"})");
  EXPECT_THAT(commands_, SizeIs(1));
  commands_[0].channels["onEvent"]->send("still p2");
  settle();
  EXPECT_THAT(scripts_, Contains(HasSubstr(R"(receive("p2",2,)")));
}

}  // namespace
}  // namespace orvi::host

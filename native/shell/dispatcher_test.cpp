/*
 * Tests the dispatcher with two fixtures. One brings a small table of its own, to try argument
 * reading, both ways of running and error answers; the other adds the shell's real commands, to
 * try refused additions, unknown names and what those commands do to the state.
 */
#include "shell/dispatcher.h"

#include "base/thread_name.h"
#include "log/crash.h"
#include "shell/commands.h"
#include "testing/command_harness.h"

namespace orvi::shell {
namespace {

class Dispatch : public CommandTest {
 protected:
  // An empty codec probe will do, since no test of this fixture calls preview_codec_status.
  Dispatch() { add_commands(dispatcher, state, host, {}); }
  FakeHost host;
};

// One line for each way of running. The optional count has to meet a std::optional parameter in
// the body, or adding the command throws.
const CommandSpec kTestCommands[] = {
    {"describe", {{"name"}, {"count", true}}, Runs::AsTask},
    {"act", {{"paths"}, {"page"}, {"onEvent"}}, Runs::AtOnce},
};

class DispatchTestCommands : public CommandTest {
 protected:
  DispatchTestCommands() : CommandTest(kTestCommands) {}
};

Task<CommandResult<>> describe(const std::string& name, std::optional<std::uint64_t> count) {
  // An empty name selects the error path; the quotes and the newline in the message show whether
  // the error's JSON escapes them.
  if (name.empty()) co_return CommandError{CommandErrorKind::DeleteRunning, "a \"b\"\n"};
  co_return Json{{"name", name}, {"count", or_null(count)}, {"thread", thread_name()}};
}

TEST_F(DispatchTestCommands, RunsATaskWithItsArgumentsAndAnswersItsResultOrError) {
  dispatcher.add("describe", {"name", "count"}, describe);
  // Arguments are matched by name, so count may come before name, and the extra key other is
  // ignored. The thread name in the answer shows that the body ran on a worker.
  EXPECT_EQ(call("describe", {{"count", 3}, {"name", "相机"}, {"other", 1}}).payload,
            R"({"name":"相机","count":3,"thread":"orvi-worker"})");
  EXPECT_EQ(call("describe", {{"name", "a"}, {"count", nullptr}}).json()["count"], nullptr);
  const Outcome failed = call("describe", {{"name", ""}});
  EXPECT_EQ(failed.kind, Answer::Kind::Error);
  EXPECT_EQ(failed.payload, R"({"kind":"DeleteRunning","message":"a \"b\"\n"})");
}

TEST_F(DispatchTestCommands, AFaultyArgumentIsAnsweredWithATextAndTheBodyDoesNotRun) {
  // The body aborts, so a faulty argument that slipped through would end the test process instead
  // of passing unnoticed.
  dispatcher.add(
      "act", {"paths", "page", "onEvent"},
      [](std::vector<std::string>, std::uint64_t, ChannelHandle) -> Json { std::abort(); });
  // The cases move the fault from the first argument to the last. With {} all three are missing,
  // yet paths is the one reported, because reading goes from left to right. For page, 1.0 is
  // refused although its value is whole.
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", "invalid args `paths` for command `act`: command act missing required key paths"},
      {R"({"paths":null})", "`paths` for command `act`: invalid type: null, expected an array"},
      {R"({"paths":["a",1]})",
       "`paths` for command `act`: invalid type: number, expected a string"},
      {R"({"paths":[],"page":-1})", "`page` for command `act`: invalid type"},
      {R"({"paths":[],"page":1.0})", "`page` for command `act`: invalid type"},
      {R"({"paths":[],"page":1})", "missing required key onEvent"},
      {R"({"paths":[],"page":1,"onEvent":"x"})", "invalid type: string, expected a channel"},
  };
  for (const auto& [arguments, text] : cases) {
    EXPECT_THAT(call("act", Json::parse(arguments)).failure(), HasSubstr(text));
  }
}

Task<Json> answer_null(const std::string&) {
  co_return Json();
}

TEST_F(Dispatch, RefusesACommandThatIsNotAddedAsItsLineInTheTableSays) {
  // Each way differs from the table in one respect: a body that runs at once, another argument
  // name, an optional argument, no argument, a misspelt command. The last repeats quit_app, which
  // the fixture has already added.
  const std::function<void()> wrong_ways[] = {
      [&] {
        dispatcher.add("select_storage", {"name"}, [](const std::string&) { return Json(); });
      },
      [&] { dispatcher.add("select_storage", {"storage"}, answer_null); },
      [&] {
        dispatcher.add("select_storage", {"name"},
                       [](std::optional<std::string>) { return answer_null(""); });
      },
      [&] { dispatcher.add("select_storage", [] { return answer_null(""); }); },
      [&] { dispatcher.add("select_storag", {"name"}, answer_null); },
      [&] { dispatcher.add("quit_app", [] { return Json(); }); },
  };
  for (const auto& add : wrong_ways) EXPECT_THROW(add(), logging::Panic);
  // Passes only if the refused additions left no entry behind, which would make this one a
  // duplicate.
  EXPECT_NO_THROW(dispatcher.add("select_storage", {"name"}, answer_null));
}

TEST_F(Dispatch, AnUnknownNameIsNotFound) {
  // Names are compared whole and with their case, so a missing letter or a capital is enough to
  // miss.
  for (const char* name :
       {"quit_ap", "Quit_app", "plugin:orvi-saf|pick", "plugin:orvi-back|back"}) {
    EXPECT_EQ(call(name).failure(), concat("Command ", name, " not found"));
  }
}

TEST_F(Dispatch, AnswersTheCapabilities) {
  EXPECT_EQ(call("discovery_capabilities").payload, R"({"auto":true})");
  EXPECT_EQ(call("donate_capabilities").payload, R"({"share":false,"save":"downloads"})");
}

TEST_F(Dispatch, DisconnectForgetsTheCameraButNotItsIdentity) {
  state.session.replace({SessionCamera{"udn"}, "sd", ConnectionState::Connected});
  state.rotation_cache.replace({{"/a", 90}});
  // Stores a default value, so that the check below can tell a cleared cache from one that was
  // never filled.
  state.capability_cache.lock()->emplace();
  state.device_identity.replace({"ver110"});

  EXPECT_EQ(call("disconnect_camera").payload, "null");
  const CameraSession session = state.session.copy();
  EXPECT_FALSE(session.camera || session.selected_storage || state.capability_cache.copy());
  EXPECT_EQ(session.connection, ConnectionState::Disconnected);
  EXPECT_THAT(state.rotation_cache.copy(), IsEmpty());
  EXPECT_EQ(state.device_identity.copy().api_version, "ver110");
}

}  // namespace
}  // namespace orvi::shell

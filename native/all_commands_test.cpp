#include "all_commands.h"

#include <algorithm>
#include <set>

#include "testing/command_harness.h"

namespace orvi {
namespace {

using shell::ArgumentSpec;
using shell::CommandSpec;

// Adding a command otherwise than its line in the table says would have thrown. A call without the
// first required argument is answered before any body runs, so every such command can be tried.
class AllCommands : public CommandTest {
 protected:
  FakeHost host;
};

TEST_F(AllCommands, AreAddedAsTheTableSaysAndReadTheirArgumentsSo) {
  // Their bodies come with the support tools; until then the page learns that they are missing.
  const std::set<std::string_view> not_yet_built = {"open_codec_page", "save_diagnostic_report",
                                                    "save_log_file", "share_donate_code",
                                                    "save_donate_code"};
  add_all_commands(dispatcher, state, host);

  for (const CommandSpec& command : shell::page_commands()) {
    const std::string name(command.name);
    const auto first_required =
        std::ranges::find(command.arguments, false, &ArgumentSpec::optional);
    if (not_yet_built.contains(name)) {
      EXPECT_EQ(call(name).failure(), concat("Command ", name, " not found"));
    } else if (first_required != command.arguments.end()) {
      const std::string argument(first_required->name);
      EXPECT_EQ(call(name).failure(),
                concat("invalid args `", argument, "` for command `", name, "`: command ", name,
                       " missing required key ", argument));
    }
  }
}

}  // namespace
}  // namespace orvi

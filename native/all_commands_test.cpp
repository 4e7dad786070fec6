#include "all_commands.h"

#include <algorithm>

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
  add_all_commands(dispatcher, state, host);

  for (const CommandSpec& command : shell::page_commands()) {
    const std::string name(command.name);
    const auto first_required =
        std::ranges::find(command.arguments, false, &ArgumentSpec::optional);
    if (first_required != command.arguments.end()) {
      const std::string argument(first_required->name);
      EXPECT_EQ(call(name).failure(),
                concat("invalid args `", argument, "` for command `", name, "`: command ", name,
                       " missing required key ", argument));
    }
  }
}

}  // namespace
}  // namespace orvi

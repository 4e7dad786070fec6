/*
 * Checks the rule text, its compilation by the real WebKit and the failure path. confine turns the
 * asynchronous call into a blocking one by running the default main context, and the captured log
 * shows whether the filter was made.
 */
#include "host/sub_resources.h"

#include "testing/test_support.h"

namespace orvi::host {
namespace {

void confine(const std::filesystem::path& folder, const std::optional<std::string>& origin) {
  g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
  bool ready = false;
  // Returning at all proves that ready was called; otherwise the loop below would never end.
  confine_sub_resources(manager, folder, origin, [&] { ready = true; });
  while (!ready) g_main_context_iteration(nullptr, TRUE);
}

// Has to match the message in sub_resources.cpp: if the two drift apart, the check that it is
// absent passes whatever happens.
constexpr const char* kFailure = "页面的子资源限制没能生效";

// WebKit compiles the rules as the program does: a rule that it cannot read would leave the page
// free to reach anything.
TEST(SubResources, WebKitTakesTheRulesWithAndWithoutADevelopmentServer) {
  const CapturedLog log;
  for (const auto& origin :
       {std::optional<std::string>(), std::optional<std::string>("http://localhost:5173"),
        std::optional<std::string>("https://[::1]:5173")}) {
    // A new folder each time, so that no round finds a list stored by the one before.
    const TempFolder folder;
    confine(folder.path(), origin);
  }
  EXPECT_THAT(log.text(), Not(HasSubstr(kFailure)));
  // The doubled backslash is JSON's escape; the filter itself holds a single one before each
  // bracket.
  EXPECT_EQ(sub_resource_rules("https://[::1]:5173"),
            R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)"
            R"({"trigger":{"url-filter":"^orvi:"},"action":{"type":"ignore-previous-rules"}},)"
            R"({"trigger":{"url-filter":"^blob:orvi:"},"action":{"type":"ignore-previous-rules"}},)"
            R"({"trigger":{"url-filter":"^https://\\[::1\\]:5173/"},)"
            R"("action":{"type":"ignore-previous-rules"}},)"
            R"({"trigger":{"url-filter":"^blob:https://\\[::1\\]:5173/"},)"
            R"("action":{"type":"ignore-previous-rules"}},)"
            R"({"trigger":{"url-filter":"^wss://\\[::1\\]:5173/"},)"
            R"("action":{"type":"ignore-previous-rules"}}])");
}

TEST(SubResources, RulesThatCannotBeStoredAreLoggedAndThePageStillLoads) {
  const CapturedLog log;
  const TempFolder folder;
  // A plain file stands where the store needs a directory, so saving fails.
  write_file(folder / "file", "in the way");
  confine(folder / "file", std::nullopt);
  EXPECT_THAT(log.text(), HasSubstr(concat("ERROR orvi_app_lib: ", kFailure, " error=")));
}

}  // namespace
}  // namespace orvi::host

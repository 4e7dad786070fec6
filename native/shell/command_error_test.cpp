/*
 * Pins the names and numbers of the error kinds against a list written out by hand. A list made
 * from the macro would change along with it and could not reveal a renamed or moved kind.
 */
#include "shell/command_error.h"

#include "testing/test_support.h"

namespace orvi::shell {
namespace {

// The page tells failures apart by these names, and knows them by these numbers.
TEST(CommandError, EveryKindKeepsTheNameAndNumberThatThePageKnows) {
  const char* const names[] = {
      "DiscoveryFailed", "ConnectionFailed",    "DeviceBusy",        "StatusFailed",
      "CameraNotFound",  "InvalidCamera",       "NotConnected",      "NothingSelected",
      "UnknownJob",      "NoPendingConflict",   "UnknownStorage",    "ListFailed",
      "ThumbnailFailed", "NoThumbnail",         "PreviewFailed",     "NoPreview",
      "TargetNotReady",  "TargetUnwritable",    "InsufficientSpace", "BadRequest",
      "OpenFailed",      "DirectoryPickFailed", "SaveCancelled",     "LogFailed",
      "ReportFailed",    "ShareFailed",         "SaveImageFailed",   "PhotoAccessDenied",
      "ExportRunning",   "DeleteRunning",
  };
  for (std::uint8_t value = 0; value < std::size(names); ++value) {
    // The position in the list is the number under test: value 2 must give the kind "DeviceBusy"
    // with an empty message.
    EXPECT_EQ(json_text(command_error_json({CommandErrorKind{value}, ""})),
              concat(R"({"kind":")", names[value], R"(","message":""})"));
  }
  // With 30 names the last kind must be number 29, so a kind added before it fails here until the
  // list follows.
  EXPECT_EQ(CommandErrorKind::DeleteRunning, CommandErrorKind{std::size(names) - 1});
}

}  // namespace
}  // namespace orvi::shell

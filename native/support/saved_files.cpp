/*
 * Decides where an output file goes, names it by the UTC time and writes it. save_output_file
 * takes the explicit path or joins downloads_dir with the name from make_name, then writes all the
 * bytes. The closures from timed_name read the clock when called and replace the colons of the
 * time stamp.
 */
#include "support/saved_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>

#include "base/file_descriptor.h"
#include "base/text.h"

namespace orvi::support {
namespace {

constexpr const char* kNoSaveFolder = "找不到可写的保存位置";

std::string two_digits(std::int64_t value) {
  return concat(value < 10 ? "0" : "", value);
}

// Creates the file or empties it, then writes all bytes; the system's text on failure.
std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::string_view bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) return last_system_error().message();
  if (write_all(file.get(), bytes) != bytes.size()) return last_system_error().message();
  // Closed by hand, because some write errors are reported only on closing and would be lost in a
  // destructor.
  if (!file.close()) return last_system_error().message();
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> downloads_dir() {
  const char* profile = std::getenv("USERPROFILE");
  // HOME is asked only when USERPROFILE is unset; an empty USERPROFILE ends in none on the next
  // line.
  if (!profile) profile = std::getenv("HOME");
  if (!profile || profile[0] == '\0') return std::nullopt;
  const std::filesystem::path folder(profile);
  // With an error code the check answers false instead of throwing, so a missing Downloads folder
  // leads to the profile folder.
  std::error_code ignored;
  if (std::filesystem::is_directory(folder / "Downloads", ignored)) return folder / "Downloads";
  return folder;
}

std::string format_utc_seconds(std::uint64_t seconds_since_1970) {
  // Days to a civil date in the proleptic Gregorian calendar (H. Hinnant's days_from_civil,
  // inverted), in 64 bits so that no year is cut short.
  const auto days = static_cast<std::int64_t>(seconds_since_1970 / 86400) + 719468;
  const std::int64_t seconds_of_day = seconds_since_1970 % 86400;
  // Days are counted from 0000-03-01 and an era is 400 years, so 2000-03-01, day 11017 + 719468 =
  // 730485, is day 0 of era 5.
  const std::int64_t era = days / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Years start in March here, which puts a leap day last: for 2024-02-29 day_of_year is 365,
  // shifted_month 1827 / 153 = 11, day 365 - 337 + 1 = 29 and month 11 - 9 = 2.
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  // January and February belong to the shifted year that began the March before, so that example
  // goes from 2023 to 2024.
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

  std::string year_text = std::to_string(year);
  if (year_text.size() < 4) year_text.insert(0, 4 - year_text.size(), '0');
  return concat(year_text, "-", two_digits(month), "-", two_digits(day), "T",
                two_digits(seconds_of_day / 3600), ":", two_digits(seconds_of_day / 60 % 60), ":",
                two_digits(seconds_of_day % 60), "Z");
}

std::string utc_timestamp(std::chrono::system_clock::time_point at) {
  // Rounds downwards: 1999 ms gives 1, and -1 ms gives -1, which then counts as 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count();
  return format_utc_seconds(seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds));
}

std::string file_name_time(std::string_view timestamp) {
  std::string name(timestamp);
  std::ranges::replace(name, ':', '-');
  return name;
}

std::function<std::string()> timed_name(std::string prefix, std::string suffix) {
  return [prefix = std::move(prefix), suffix = std::move(suffix)] {
    return concat(prefix, file_name_time(utc_timestamp()), suffix);
  };
}

CommandResult<std::string> save_output_file(std::string_view bytes,
                                            const std::optional<std::string>& explicit_path,
                                            const std::function<std::string()>& make_name,
                                            CommandErrorKind kind) {
  std::filesystem::path path;
  if (explicit_path) {
    path = *explicit_path;
  } else {
    const auto folder = downloads_dir();
    if (!folder) return CommandError{kind, kNoSaveFolder};
    // The name is made only when it is needed, so its time is that of this save.
    path = *folder / make_name();
  }
  if (auto failure = write_whole_file(path, bytes)) return CommandError{kind, std::move(*failure)};
  return path.string();
}

Json write_saved_path(const std::string& path) {
  return {{"path", path}};
}

}  // namespace orvi::support

// The temporary file into which one camera file is written, beside its final name.
//
// The final name appears only by publish(), and by then the data is on the disk. A part file that
// is dropped unpublished deletes itself. Every call blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_descriptor.h"

namespace orvi::exporter {

class PartFile {
 public:
  // Null when no file can be made in the folder.
  static std::unique_ptr<PartFile> create(const std::filesystem::path& folder);

  ~PartFile();

  bool append(std::string_view bytes);

  // Flushes and closes. A full disk or a lost network share may only show here.
  bool finish();

  // After finish(): renames the file within its folder, replacing a file of that name.
  bool publish(const std::string& name);

 private:
  PartFile(FileDescriptor folder, std::string name, FileDescriptor file);

  FileDescriptor folder_;
  std::string name_;  // empty once published
  FileDescriptor file_;
  std::uint64_t size_ = 0;
  std::uint64_t write_back_start_ = 0;
};

}  // namespace orvi::exporter

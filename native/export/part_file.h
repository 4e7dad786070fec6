// The temporary file into which one camera file is written, beside its final name.
//
// The final name appears only by publish(), and by then the data is on the disk; once publish() has
// answered true, the name is on the disk too. A part file that is dropped unpublished deletes
// itself. Every call blocks.
//
// A part file is locked (flock) from its creation until it is published or deleted, so that the
// part files of a program that was killed can be told from those of a round that still runs, here
// or in another process.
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

  // Deletes the part files in the folder that no process holds. Touches nothing else, and nothing
  // in a folder that cannot be read, where they cannot be found.
  static void remove_abandoned(const std::filesystem::path& folder);

  ~PartFile();

  bool append(std::string_view bytes);

  // Flushes and closes. A full disk or a lost network share may only show here.
  bool finish();

  enum class Publication { Published, NotRenamed, NameNotFlushed };

  // After finish(): renames the file within its folder, replacing a file of that name, and flushes
  // the folder, so that a power cut cannot take the name away. A name that could not be flushed
  // stays: the file's data is on the disk, and taking the name away would lose it, and on an
  // overwrite the file that it replaced as well. A folder that can be written and searched but
  // not read cannot be flushed by itself; its names are flushed with the whole file system.
  Publication publish(const std::string& name);

 private:
  PartFile(FileDescriptor folder, bool is_folder_readable, std::string name, FileDescriptor file,
           FileDescriptor lock);

  bool flush_names() const;

  FileDescriptor folder_;  // only a handle to name files by when the folder is not readable
  bool is_folder_readable_;
  std::string name_;  // empty once published
  FileDescriptor file_;
  FileDescriptor lock_;  // the same open file, so that the lock outlives finish()'s close
  std::uint64_t size_ = 0;
  std::uint64_t write_back_start_ = 0;
};

}  // namespace orvi::exporter

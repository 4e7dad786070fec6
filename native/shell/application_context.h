// The built-in configuration from which the host makes the application and its window.
// native/context fills it in; it is read-only afterwards.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::shell {

// The files of the page.
class Assets {
 public:
  virtual ~Assets() = default;

  // A key is the path of a file at the page's origin, beginning with "/".
  virtual std::optional<std::string> find(std::string_view key) const = 0;
  virtual std::vector<std::string> keys() const = 0;

  // The scripts' digests as a content security policy would list them.
  virtual std::vector<std::string> script_digests() const = 0;
};

struct WindowSettings {
  std::string label;
  std::string page;
  std::string title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool resizable;
  bool decorated;
};

struct Icon {
  int width;
  int height;
  std::string rgba;
};

struct ApplicationContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string description;
  WindowSettings window;
  std::set<std::string> granted_operations;
  std::shared_ptr<const Assets> assets;
  std::optional<std::string> development_origin;  // serves the page in place of the assets
  Icon window_icon;
};

}  // namespace orvi::shell

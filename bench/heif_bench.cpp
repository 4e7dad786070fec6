// Previews of a 24-megapixel, 10-bit HEIF picture, fetched from the simulator with get_full_image
// through the dispatcher as the page asks for them, against heif-convert turning the same file
// into a JPEG of the same quality.
//
// The picture is a drawn landscape with sensor-like noise, encoded by heif-enc at its default
// preset, as a camera's files are: noise costs the decoder far more than flat colour does.
// Goals: a peak at most 1.2 times heif-convert's, and a resident size that comes back to within
// 64 MiB of what it was before the first preview, a few seconds after any number of previews.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "base/memory.h"
#include "base/runtime.h"
#include "bench/harness.h"
#include "camsim/pictures.h"
#include "session/commands.h"

namespace orvi::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kPreviews = 12;
constexpr auto kSettling = 3s;
constexpr double kAllowedGrowthMib = 64;

// Sixteen bits per channel, so that heif-enc makes ten-bit pictures of it.
void write_noisy_png(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + name);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, kWidth, kHeight, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);

  const camsim::Scene scene{kWidth, kHeight, 7};
  std::uint64_t state = 0x9E3779B97F4A7C15;
  const auto noise = [&state] {
    // The sum of four uniform values is close enough to the normal noise of a sensor.
    int sum = 0;
    for (int i = 0; i < 4; ++i) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      sum += int(state & 0x3FF);
    }
    return (sum - 2046) * 2;
  };
  std::vector<png_byte> row(kWidth * 6);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const camsim::Rgb colour = scene.colour_at(x, y);
      const int channels[] = {colour.red, colour.green, colour.blue};
      for (int c = 0; c < 3; ++c) {
        const int value = std::clamp(channels[c] * 257 + noise(), 0, 65535);
        row[x * 6 + c * 2] = png_byte(value >> 8);
        row[x * 6 + c * 2 + 1] = png_byte(value);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// Fetches the picture `count` times, one preview after another, as the page does.
int contend(const std::string& access_url, const std::string& path, int count) {
  give_large_blocks_back_at_once();  // as the program's start-up does
  Runtime runtime([](std::exception_ptr) { std::abort(); });
  shell::AppState state;
  state.session.lock()->camera = {.access_url = access_url};
  shell::Dispatcher dispatcher(runtime);
  session::add_commands(dispatcher, state);

  report("resident_before", resident_mib());
  for (int i = 0; i < count; ++i) {
    std::promise<bool> is_jpeg;
    Reply reply([&is_jpeg](const Answer& answer) {
      is_jpeg.set_value(answer.kind == Answer::Kind::Binary &&
                        answer.payload.find("image/jpeg") != std::string::npos);
    });
    const JsonInput arguments = {{"path", path}, {"kind", "main"}};
    dispatcher.dispatch_command({"get_full_image", arguments, {}, std::move(reply)});
    if (!is_jpeg.get_future().get()) return 1;
  }
  if (count > 1) {
    std::this_thread::sleep_for(kSettling);
    report("resident_after", resident_mib());
  }
  runtime.shutdown();
  return 0;
}

bool measure(const std::string& title, const std::string& png, const Command& encoder_options) {
  const Scratch input_folder;
  Scratch output_folder;
  const std::string input = input_folder.path / "IMG_0001.HIF";
  const std::string output = output_folder.path / "sample.jpg";
  Command encode = {"heif-enc", "-o", input};
  encode.insert(encode.end(), encoder_options.begin(), encoder_options.end());
  encode.push_back(png);
  run_command(encode);

  camsim::Simulator camera({{.name = "IMG_0001.HIF", .content = camsim::Content::of_file(input)}});
  const std::string path = camera.path_of("IMG_0001.HIF");
  const auto previews = [&](int count) {
    return Contender{count == 1 ? "get_full_image" : concat("get_full_image x ", count),
                     {own_command({camera.access_url(), path, std::to_string(count)})}};
  };
  const Contender convert{"heif-convert", {{"heif-convert", "--quiet", "-q", "90", input, output}}};

  // As many conversions, and the same wait at the end, so that the times compare too.
  Contender converts{concat("heif-convert x ", kPreviews, ", then a wait"), {}};
  converts.commands.assign(kPreviews, convert.commands[0]);
  converts.commands.push_back({"sleep", std::to_string(kSettling.count())});

  const auto one = compare(title + ", one preview", previews(1), {convert}, output_folder, 5);
  const auto many = compare(
      title + concat(", ", kPreviews, " previews in a row and a wait of ", kSettling.count(), " s"),
      previews(kPreviews), {converts}, output_folder, 3);

  bool met = print_goal("peak / heif-convert's, one preview",
                        spread_of(ratios(one[0], one[1], &Measurement::peak_mib)), 1.2);
  met = print_goal(concat("peak / heif-convert's, ", kPreviews, " previews"),
                   spread_of(ratios(many[0], many[1], &Measurement::peak_mib)), 1.2) &&
        met;
  std::vector<double> growth;
  for (const Measurement& run : many[0]) {
    growth.push_back(run.reported.at("resident_after") - run.reported.at("resident_before"));
  }
  met = print_goal(concat("resident growth, ", kSettling.count(), " s after the last preview"),
                   spread_of(growth), kAllowedGrowthMib, " MiB") &&
        met;
  return met;
}

}  // namespace
}  // namespace orvi::bench

int main(int argc, char** argv) {
  using namespace orvi::bench;
  if (const auto arguments = contender_arguments(argc, argv); !arguments.empty()) {
    return contend(arguments.at(0), arguments.at(1), std::stoi(arguments.at(2)));
  }
  const Scratch picture;
  const std::string png = picture.path / "noisy.png";
  write_noisy_png(png);
  bool met = measure("6000 x 4000 pixels, 10 bits, chroma 4:2:2", png, {"-p", "chroma=422"});
  met = measure("6000 x 4000 pixels, 10 bits, chroma 4:2:0", png, {}) && met;
  return met ? 0 : 1;
}

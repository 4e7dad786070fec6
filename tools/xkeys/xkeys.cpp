// Drives a window under a test display as a user's keyboard would, and takes pictures of the
// display, for end-to-end tests of what WebDriver cannot reach (the native folder dialog).
//
//   xkeys TITLE [TEXT]   waits for the window TITLE, gives it the keyboard, opens its location
//   entry,
//                        types TEXT there and presses Enter; without TEXT only presses Enter
//   xkeys --shot FILE    writes the whole display as a PNG
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string title_of(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, left;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, utf8, &type, &format, &count, &left, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

// A top-level window that is shown; without a window manager these are the root's children.
Window find_window(Display* display, std::string_view title) {
  Window root_back, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root_back, &parent, &children, &count);
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && title_of(display, children[i]) == title) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

void press(Display* display, KeySym symbol, bool control = false) {
  const KeyCode code = XKeysymToKeycode(display, symbol);
  const bool shift = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
  const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode control_code = XKeysymToKeycode(display, XK_Control_L);
  if (control) XTestFakeKeyEvent(display, control_code, True, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shift_code, False, CurrentTime);
  if (control) XTestFakeKeyEvent(display, control_code, False, CurrentTime);
  XSync(display, False);
  // Each key is handled before the next comes, as a typist's would be.
  std::this_thread::sleep_for(20ms);
}

int type_into(Display* display, std::string_view title, const char* text) {
  Window window = 0;
  for (int attempt = 0; attempt < 600 && !window; ++attempt) {
    window = find_window(display, title);
    if (!window) std::this_thread::sleep_for(50ms);
  }
  if (!window) {
    std::fprintf(stderr, "xkeys: no window titled %.*s\n", int(title.size()), title.data());
    return 1;
  }
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(300ms);
  if (text) {
    press(display, XK_l, true);
    press(display, XK_a, true);
    for (const char* c = text; *c; ++c) press(display, KeySym(static_cast<unsigned char>(*c)));
    // The entry offers the rest of a name that it knows as a selected completion, which Enter would
    // take: the typist sees it and deletes it.
    std::this_thread::sleep_for(300ms);
    press(display, XK_Delete);
  }
  press(display, XK_Return);
  return 0;
}

int shoot(Display* display, const char* file) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image =
      XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 1;
  FILE* out = std::fopen(file, "wb");
  if (!out) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, out);
  png_set_IHDR(png, info, attributes.width, attributes.height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(attributes.width * 3);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      row[x * 3] = (pixel & image->red_mask) >> 16;
      row[x * 3 + 1] = (pixel & image->green_mask) >> 8;
      row[x * 3 + 2] = pixel & image->blue_mask;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
  XDestroyImage(image);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xkeys TITLE [TEXT] | xkeys --shot FILE\n");
    return 2;
  }
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) {
    std::fprintf(stderr, "xkeys: no display\n");
    return 1;
  }
  if (std::string_view(argv[1]) == "--shot") return argc == 3 ? shoot(display.get(), argv[2]) : 2;
  return type_into(display.get(), argv[1], argc > 2 ? argv[2] : nullptr);
}

// title_menu_picture: writes what the desktop build shows in its window once the title menu
// is drawn, with "Game Start" highlighted, as a binary PPM (8-bit RGB) of the whole 431 x 363
// client area on standard output. The browser tests compare the page's canvas with it pixel
// for pixel. The same title menu code runs on the headless platform with the system's window
// font; its pictures land in the client area as the SDL backend puts them there.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/startup.h"
#include "platform/keys.h"
#include "platform/surface.h"
#include "support/headless_game.h"

int main() {
  constexpr int kWidth = 431;
  constexpr int kHeight = 363;
  pm::testing::HeadlessGame game;
  std::vector<pm::Colour> client(kWidth * kHeight, 0);
  game.window().onPresent = [&](const pm::Surface& picture, const pm::Rect& dest) {
    std::fill(client.begin(), client.end(), 0);
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        const int cx = dest.Left + x, cy = dest.Top + y;
        if (cx >= 0 && cx < kWidth && cy >= 0 && cy < kHeight) client[cy * kWidth + cx] = picture.Pixel(x, y);
      }
    }
  };
  // The menu is drawn well within two seconds; then Down, Down and Z choose "Exit".
  game.window().PostKeyDown(2000, pm::kKeyDown);
  game.window().PostKeyUp(2060, pm::kKeyDown);
  game.window().PostKeyDown(2120, pm::kKeyDown);
  game.window().PostKeyUp(2180, pm::kKeyDown);
  std::vector<pm::Colour> shown;
  game.window().onDoEvents = [&](pm::HeadlessWindow&) {
    if (shown.empty() && game.now() >= 2000) shown = client;
  };
  game.window().PostKeyDown(2240, pm::kKeyZ);
  pm::Starter(game.session, std::filesystem::temp_directory_path() / "pelmarrow-no-such-folder");
  if (shown.empty()) {
    std::fprintf(stderr, "title_menu_picture: the title menu never took the keys\n");
    return 1;
  }
  std::printf("P6\n%d %d\n255\n", kWidth, kHeight);
  for (const pm::Colour c : shown) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>((c >> 8) & 0xFF),
                                  static_cast<unsigned char>((c >> 16) & 0xFF)};
    if (std::fwrite(rgb, 1, 3, stdout) != 3) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

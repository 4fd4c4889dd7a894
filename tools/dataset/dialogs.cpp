// The dialog descriptions: "cfg.xml", the configuration dialog with the item
// IDs the production reads (resolutions 101 to 110, texture quality 115 to
// 117, no sound 120, vertical sync 121, windowed 122, start 1000, quit 23),
// and "msgbox.xml", the message box (text 100, close 23). Only what the
// widget engine takes: double-quoted values, no comments, each FONT before
// the widgets that name it, a COLOR on every label.
#include <cstdio>
#include <string>

#include "tools/dataset/internal.h"

namespace dataset {
namespace {

// One resolution item per mode the dialog may offer, in ID order from 101.
constexpr struct {
  int w, h;
} kModes[] = {{800, 600},   {1024, 768},  {1280, 720},  {1280, 800},  {1280, 1024},
              {1440, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}};

std::string fonts() {
  std::string font(kFontEntry);
  return "  <FONT ID=\"1\" NAME=\"" + font + "\" FONTNAME=\"" + font + "\" SIZE=\"13\" ENCODING=\"ISO-8859-1\" />\n" +
         "  <FONT ID=\"2\" NAME=\"" + font + "\" SIZE=\"16\" BOLD=\"1\" ENCODING=\"ISO-8859-1\" />\n";
}

std::string label(int x, int y, int w, std::string_view title, int font, int id = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "  <LABEL%s X=\"%d\" Y=\"%d\" WIDTH=\"%d\" HEIGHT=\"24\" TITLE=\"%.*s\" FONTID=\"%d\" "
                "COLOR=\"E4E4E4FF\" />\n",
                id ? (" ID=\"" + std::to_string(id) + "\"").c_str() : "", x, y, w, int(title.size()), title.data(),
                font);
  return buf;
}

std::string item(std::string_view tag, int id, int x, int y, int w, int h, std::string_view title,
                 std::string_view extra = "") {
  char buf[256];
  std::snprintf(buf, sizeof buf, "  <%.*s ID=\"%d\" X=\"%d\" Y=\"%d\" WIDTH=\"%d\" HEIGHT=\"%d\" TITLE=\"%.*s\" FONTID=\"1\"%.*s />\n",
                int(tag.size()), tag.data(), id, x, y, w, h, int(title.size()), title.data(), int(extra.size()),
                extra.data());
  return buf;
}

std::string cfgXml() {
  std::string x = "<WINDOW TITLE=\"tiravo - settings\" WIDTH=\"440\" HEIGHT=\"420\">\n";
  x += fonts();
  x += label(16, 10, 400, "Settings", 2);
  x += "  <FRAME X=\"12\" Y=\"44\" WIDTH=\"196\" HEIGHT=\"318\" />\n";
  x += label(20, 50, 180, "Resolution", 1);
  for (int i = 0; i < 10; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "%d x %d", kModes[i].w, kModes[i].h);
    x += item("RADIOBUTTON", 101 + i, 20, 78 + 28 * i, 180, 24, title, i == 0 ? " GID=\"1\" VALUE=\"1\"" : " GID=\"1\"");
  }
  x += "  <FRAME X=\"220\" Y=\"44\" WIDTH=\"208\" HEIGHT=\"318\" />\n";
  x += label(228, 50, 190, "Options", 1);
  x += item("CHECKBOX", 122, 228, 78, 190, 24, "windowed", " VALUE=\"1\"");
  x += item("CHECKBOX", 121, 228, 106, 190, 24, "vertical sync", " VALUE=\"1\"");
  x += item("CHECKBOX", 120, 228, 134, 190, 24, "no sound", " VALUE=\"0\"");
  x += label(228, 176, 190, "Texture quality", 1);
  x += item("RADIOBUTTON", 115, 228, 204, 190, 24, "high", " GID=\"2\" VALUE=\"1\"");
  x += item("RADIOBUTTON", 116, 228, 232, 190, 24, "medium", " GID=\"2\"");
  x += item("RADIOBUTTON", 117, 228, 260, 190, 24, "low", " GID=\"2\"");
  x += item("BUTTON", 1000, 220, 374, 100, 32, "Start");
  x += item("BUTTON", 23, 328, 374, 100, 32, "Quit");
  x += "</WINDOW>\n";
  return x;
}

std::string msgboxXml() {
  std::string x = "<WINDOW TITLE=\"tiravo\" WIDTH=\"480\" HEIGHT=\"140\">\n";
  x += fonts();
  x += label(16, 28, 448, "Message", 1, 100);
  x += item("BUTTON", 23, 190, 88, 100, 32, "OK");
  x += "</WINDOW>\n";
  return x;
}

}  // namespace

std::map<std::string, std::string> dialogFiles() { return {{"cfg.xml", cfgXml()}, {"msgbox.xml", msgboxXml()}}; }

}  // namespace dataset

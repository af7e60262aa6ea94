// The dialog exists twice: in the resource script that Dorvane.exe is built from, and in the
// table the other backends build the window from. This reads the script's dialog block and
// holds it against the table, so the two cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/dialog_template.h"
#include "dialog/resource.h"

namespace {

using framework::ControlKind;
using framework::DialogControl;

// The dialog's block lives in its own script, which both programs' scripts include.
std::string ReadScript() {
  std::stringstream text;
  for (const char* name : {"/app/dorvane.rc", "/app/dorvane_dialog.rc"}) {
    std::ifstream in(std::string(DORVANE_SOURCE_DIR) + name);
    text << in.rdbuf();
  }
  return text.str();
}

// The identifiers the script names, with their values.
int Identifier(const std::string& name) {
  static const std::map<std::string, int> ids = {
      {"IDOK", 1},
      {"IDC_STATIC", -1},
      {"IDC_READ_EEPROM", IDC_READ_EEPROM},
      {"IDC_WRITE_EEPROM", IDC_WRITE_EEPROM},
      {"IDC_FILE_NAME", IDC_FILE_NAME},
      {"IDC_BROWSE", IDC_BROWSE},
      {"IDC_VENDOR_ID", IDC_VENDOR_ID},
      {"IDC_PRODUCT_ID", IDC_PRODUCT_ID},
      {"IDC_STOP", IDC_STOP},
      {"IDC_PROGRAM_EEPROM", IDC_PROGRAM_EEPROM},
  };
  const auto found = ids.find(name);
  return found != ids.end() ? found->second : -1000;
}

unsigned Styles(const std::string& flags) {
  unsigned styles = framework::kNoStyle;
  if (flags.find("WS_TABSTOP") != std::string::npos) styles |= framework::kTabStop;
  if (flags.find("WS_GROUP") != std::string::npos) styles |= framework::kGroup;
  if (flags.find("WS_BORDER") != std::string::npos) styles |= framework::kBorder;
  if (flags.find("ES_AUTOHSCROLL") != std::string::npos) styles |= framework::kAutoHScroll;
  return styles;
}

// The part every control statement ends with: ID, x, y, cx, cy, styles, from match group `first`.
void TakeIdPlaceAndStyles(const std::smatch& m, std::size_t first, DialogControl& control) {
  control.id = Identifier(m[first]);
  control.x = std::stoi(m[first + 1]);
  control.y = std::stoi(m[first + 2]);
  control.cx = std::stoi(m[first + 3]);
  control.cy = std::stoi(m[first + 4]);
  control.styles = Styles(m[first + 5]);
}

// One control statement: KIND ["text",] ID, x, y, cx, cy, styles.
bool ParseControl(const std::string& line, DialogControl& control) {
  static const std::regex kWithText(
      R"re(^\s*(DEFPUSHBUTTON|PUSHBUTTON|RTEXT)\s+"([^"]*)",\s*(\w+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),?\s*(.*)$)re");
  static const std::regex kEdit(
      R"re(^\s*(EDITTEXT)\s+(\w+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),?\s*(.*)$)re");
  std::smatch m;
  if (std::regex_match(line, m, kWithText)) {
    const std::string kind = m[1];
    control.kind = kind == "DEFPUSHBUTTON" ? ControlKind::DefPushButton
                   : kind == "PUSHBUTTON"  ? ControlKind::PushButton
                                           : ControlKind::StaticRight;
    control.text = m[2];
    TakeIdPlaceAndStyles(m, 3, control);
    return true;
  }
  if (std::regex_match(line, m, kEdit)) {
    control.kind = ControlKind::Edit;
    control.text = "";
    TakeIdPlaceAndStyles(m, 2, control);
    return true;
  }
  return false;
}

TEST(ResourceScript, DialogBlockMatchesTheTable) {
  const std::string script = ReadScript();
  ASSERT_FALSE(script.empty());
  const framework::DialogTemplate& table = DorvaneDialogTemplate();

  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      script, m, std::regex(R"(IDD_DORVANE_DIALOG\s+DIALOGEX\s+0,\s*0,\s*(\d+),\s*(\d+))")));
  EXPECT_EQ(std::stoi(m[1]), table.cx);
  EXPECT_EQ(std::stoi(m[2]), table.cy);
  ASSERT_TRUE(std::regex_search(script, m, std::regex(R"re(\nCAPTION\s+"([^"]*)")re")));
  EXPECT_EQ(m[1], table.caption);
  ASSERT_TRUE(std::regex_search(script, m, std::regex(R"re(\nFONT\s+(\d+),\s*"([^"]*)")re")));
  EXPECT_EQ(std::stoi(m[1]), table.pointSize);
  EXPECT_EQ(m[2], table.fontName);

  // The statements between the dialog's BEGIN and END, in order.
  const std::size_t dialog = script.find("IDD_DORVANE_DIALOG DIALOGEX");
  const std::size_t begin = script.find("\nBEGIN", dialog);
  const std::size_t end = script.find("\nEND", begin);
  ASSERT_NE(end, std::string::npos);
  std::istringstream block(script.substr(begin + 6, end - begin - 6));
  std::vector<DialogControl> controls;
  for (std::string line; std::getline(block, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    DialogControl control{};
    ASSERT_TRUE(ParseControl(line, control)) << line;
    controls.push_back(control);
  }

  ASSERT_EQ(controls.size(), table.controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(table.controls[i].text + " #" + std::to_string(i));
    const DialogControl& fromScript = controls[i];
    const DialogControl& fromTable = table.controls[i];
    EXPECT_EQ(fromScript.id, fromTable.id);
    EXPECT_EQ(fromScript.kind, fromTable.kind);
    EXPECT_EQ(fromScript.text, fromTable.text);
    EXPECT_EQ(fromScript.x, fromTable.x);
    EXPECT_EQ(fromScript.y, fromTable.y);
    EXPECT_EQ(fromScript.cx, fromTable.cx);
    EXPECT_EQ(fromScript.cy, fromTable.cy);
    EXPECT_EQ(fromScript.styles, fromTable.styles);
  }
}

}  // namespace

// The dialog in the resource script is the one the other backends build from the table in
// dialog/dialog_template.cpp: same caption, font, size, and the same controls in the same order.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog/dialog_template.h"
#include "dialog/resource.h"

namespace {

using framework::ControlKind;
using framework::DialogControl;

// A reader over the extended template's words, which keeps its own alignment rules.
class TemplateReader {
 public:
  // start_ stays fixed at the template's first byte so that AlignToDword can measure padding from
  // there.
  explicit TemplateReader(const BYTE* start) : start_(start), at_(start) {}

  // Each call consumes sizeof the type: 2 bytes for WORD and short, 4 for DWORD, 1 for BYTE. Short
  // keeps coordinates signed.
  WORD Word() { return Read<WORD>(); }
  DWORD Dword() { return Read<DWORD>(); }
  short Short() { return Read<short>(); }
  BYTE Byte() { return Read<BYTE>(); }

  // A name or an ordinal: 0 for none, 0xFFFF then the ordinal, else a string.
  std::string NameOrOrdinal() {
    // The first word decides the form. For example, 0xFFFF followed by 0x0080 reads as "#128".
    const WORD first = Word();
    if (first == 0) return {};
    if (first == 0xFFFF) return "#" + std::to_string(Word());
    // Here the first word was the string's first character, so the reader steps back 2 bytes to
    // let String read it again.
    at_ -= sizeof(WORD);
    return String();
  }
  // Zero-terminated UTF-16; the texts here are plain ASCII.
  std::string String() {
    std::string text;
    // The terminating zero is consumed, so the next read starts just past it.
    for (WORD c = Word(); c != 0; c = Word()) text += static_cast<char>(c);
    return text;
  }
  // Padding is counted from start_, so an item at offset 58 moves to 60.
  void AlignToDword() {
    while ((at_ - start_) % 4 != 0) ++at_;
  }

 private:
  template <typename T>
  T Read() {
    // memcpy reads from any byte position, so no alignment of T is assumed at at_.
    T value;
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  const BYTE* start_;
  const BYTE* at_;
};

struct ControlRecord {
  DWORD exStyle, style;
  int x, y, cx, cy;
  int id;
  std::string windowClass, text;
};

struct DialogRecord {
  WORD version, signature;
  DWORD exStyle, style;
  int x, y, cx, cy;
  std::string menu, windowClass, caption;
  WORD pointSize;
  std::string font;
  std::vector<ControlRecord> controls;
};

// Fields are read in the extended template's fixed order. In this form exStyle comes before style,
// both in the header and in each item.
DialogRecord ReadTemplate(const BYTE* data) {
  TemplateReader in(data);
  DialogRecord dialog{};
  dialog.version = in.Word();
  dialog.signature = in.Word();
  in.Dword();  // help id
  dialog.exStyle = in.Dword();
  dialog.style = in.Dword();
  // The item count comes before the coordinates and sets how many item records the loop below
  // reads.
  const WORD count = in.Word();
  dialog.x = in.Short();
  dialog.y = in.Short();
  dialog.cx = in.Short();
  dialog.cy = in.Short();
  dialog.menu = in.NameOrOrdinal();
  dialog.windowClass = in.NameOrOrdinal();
  dialog.caption = in.String();
  // The font block exists only with DS_SETFONT. Without it, pointSize stays 0 and font stays empty
  // because the record was value-initialised.
  if ((dialog.style & DS_SETFONT) != 0) {
    dialog.pointSize = in.Word();
    in.Word();  // weight
    in.Byte();  // italic
    in.Byte();  // character set
    dialog.font = in.String();
  }
  for (WORD i = 0; i < count; ++i) {
    // Every item begins on a DWORD boundary, while the strings before it can end on any even
    // offset.
    in.AlignToDword();
    ControlRecord control{};
    in.Dword();  // help id
    control.exStyle = in.Dword();
    control.style = in.Dword();
    control.x = in.Short();
    control.y = in.Short();
    control.cx = in.Short();
    control.cy = in.Short();
    // The extended form stores the id as a DWORD, and the cast turns 0xFFFFFFFF back into -1 for
    // comparison with table ids.
    control.id = static_cast<int>(in.Dword());
    control.windowClass = in.NameOrOrdinal();
    control.text = in.NameOrOrdinal();
    // The extra creation bytes are skipped unread, because nothing compares them.
    const WORD extra = in.Word();
    for (WORD b = 0; b < extra; ++b) in.Byte();
    dialog.controls.push_back(control);
  }
  return dialog;
}

// The window class (as the template's predefined ordinal) and the style a control of the
// table must have in the resource.
void ExpectedClassAndStyle(const DialogControl& control, std::string& windowClass,
                           DWORD& style) {
  // Every control gets WS_CHILD | WS_VISIBLE. The kind then picks a predefined class ordinal, 0x80
  // button, 0x81 edit or 0x82 static, written as the "#n" form that NameOrOrdinal returns.
  style = WS_CHILD | WS_VISIBLE;
  switch (control.kind) {
    case ControlKind::DefPushButton:
      windowClass = "#128";
      style |= BS_DEFPUSHBUTTON;
      break;
    case ControlKind::PushButton:
      windowClass = "#128";
      style |= BS_PUSHBUTTON;
      break;
    case ControlKind::StaticRight:
      windowClass = "#130";
      style |= SS_RIGHT;
      break;
    case ControlKind::Edit:
      windowClass = "#129";
      style |= ES_LEFT;
      break;
  }
  // The table's flags are OR'd on independently of the kind.
  if (control.TabStop()) style |= WS_TABSTOP;
  if (control.Group()) style |= WS_GROUP;
  if (control.Border()) style |= WS_BORDER;
  if (control.AutoHScroll()) style |= ES_AUTOHSCROLL;
}

TEST(DialogResource, MatchesTheTemplateTable) {
  // The dialog is looked up in the test executable's own module, so the resource script has to be
  // linked into it.
  HRSRC found = FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DORVANE_DIALOG),
                              MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  ASSERT_NE(found, nullptr);
  // A null module in LoadResource means the executable's image, the same module FindResource
  // searched.
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
  ASSERT_NE(data, nullptr);
  const DialogRecord dialog = ReadTemplate(data);
  const framework::DialogTemplate& table = DorvaneDialogTemplate();

  EXPECT_EQ(dialog.version, 1);  // the extended form
  EXPECT_EQ(dialog.signature, 0xFFFF);
  // Exact equality: any extra style bit, for example WS_SYSMENU, fails the test.
  EXPECT_EQ(dialog.style, static_cast<DWORD>(DS_SETFONT | DS_FIXEDSYS | DS_MODALFRAME |
                                             WS_POPUP | WS_VISIBLE | WS_CAPTION));
  EXPECT_EQ(dialog.style & WS_SYSMENU, 0u) << "no system menu, so no close box";
  EXPECT_EQ(dialog.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(dialog.x, 0);
  EXPECT_EQ(dialog.y, 0);
  EXPECT_EQ(dialog.cx, table.cx);
  EXPECT_EQ(dialog.cy, table.cy);
  EXPECT_EQ(dialog.menu, "");
  EXPECT_EQ(dialog.windowClass, "");
  EXPECT_EQ(dialog.caption, table.caption);
  EXPECT_EQ(dialog.font, table.fontName);
  EXPECT_EQ(dialog.pointSize, table.pointSize);

  // This is an ASSERT so that the indexed loop never reads past the shorter vector.
  ASSERT_EQ(dialog.controls.size(), table.controls.size());
  for (std::size_t i = 0; i < table.controls.size(); ++i) {
    const DialogControl& expected = table.controls[i];
    const ControlRecord& actual = dialog.controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + " \"" + expected.text + "\"");
    std::string windowClass;
    DWORD style = 0;
    ExpectedClassAndStyle(expected, windowClass, style);
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.windowClass, windowClass);
    EXPECT_EQ(actual.text, expected.text);
    EXPECT_EQ(actual.style, style);
    // Controls must carry no extended style at all.
    EXPECT_EQ(actual.exStyle, 0u);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.cx, expected.cx);
    EXPECT_EQ(actual.cy, expected.cy);
  }
}

// The version record and the manifest, as the shell and the loader read them.
TEST(DialogResource, CarriesTheVersionRecordAndAManifestWithoutDependencies) {
  char path[MAX_PATH] = {};
  // The version record is read from the file of the running executable.
  ASSERT_NE(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  // A size of 0 means the file has no version resource.
  ASSERT_NE(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // The high 16 bits hold the major number and the low 16 bits the minor; the LS word packs the
  // last two numbers the same way.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);

  const struct {
    const char* key;
    const char* value;
  } strings[] = {
      {"FileDescription", "Zelto USB Device EEPROM Read/Write Utility"},
      {"FileVersion", "0.1.0.0"},
      {"ProductVersion", "0.1.0.0"},
  };
  for (const auto& s : strings) {
    char* value = nullptr;
    // The block name in the query must match the resource's string block, or VerQueryValue fails.
    const std::string query = std::string("\\StringFileInfo\\040904B0\\") + s.key;
    ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value),
                               &length))
        << s.key;
    EXPECT_STREQ(value, s.value);
  }

  // Type 24 is RT_MANIFEST, and id 1 is the manifest the loader reads for a process executable.
  HRSRC manifest = FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(manifest, nullptr);
  // Resource data is not zero-terminated, so the string length comes from SizeofResource.
  const std::string text(static_cast<const char*>(LockResource(LoadResource(nullptr, manifest))),
                         SizeofResource(nullptr, manifest));
  EXPECT_NE(text.find("<assemblyIdentity"), std::string::npos);
  EXPECT_EQ(text.find("<dependency"), std::string::npos);
  // No execution level: a standard user's settings then reach WIN.INI through the user's own
  // copy of it, which a declared level would turn off.
  EXPECT_EQ(text.find("requestedExecutionLevel"), std::string::npos);
  // trustInfo is the element that holds an execution level, so ruling it out too catches an empty
  // or differently written declaration.
  EXPECT_EQ(text.find("trustInfo"), std::string::npos);

  // LoadIcon must find the IDR_MAINFRAME icon in the executable itself.
  EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME)), nullptr);
}

}  // namespace

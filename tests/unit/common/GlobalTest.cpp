/*
 * Feeds Global::Initialize a ProcessInfo built from each table row, copies every global it sets
 * into a Context and compares them field by field. Finalize runs before the next row starts. The
 * rows fix several rules: how the executable path splits into directory and name, and how
 * parameters join into FullParamLine and TailParamLine with a /link entry appended. They also show
 * how /TEST and /BASE switch modes, and which server, database and product path each product name
 * gets. Separate tests check that Finalize empties every text, check the parameter accessors, and
 * check splitting of paths that use slashes only.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/Global.h"

namespace velmor {
namespace {

namespace G = Global;

// Mirror of the globals under test. Default member initialisers let each row name only the fields
// it expects to be set, and the rest stay empty or false. The designated initialisers in the table
// must follow this field order.
struct Context {
  std::u16string AppDir{}, AppName{}, AppNameLower{};
  bool TestMode = false;
  std::u16string FullParamLine{}, TailParamLine{}, ShortcutName{};
  bool BaseMode = false;
  std::u16string BaseName{}, ServerName{}, DatabaseName{}, ProductPath{};
};

struct GlobalCase {
  const char* name;
  std::u16string exe;
  std::vector<std::u16string> params;
  std::u16string linkTitle;  // non-empty: started from this shortcut
  Context want;
};

// Builds the input Initialize reads. titleIsLinkName is true only when the row gives a shortcut
// title; otherwise the rows expect the shortcut name NO_SHORTCUT.
ProcessInfo WindowsProcess(const GlobalCase& tc) {
  ProcessInfo info;
  info.exePath = tc.exe;
  info.params = tc.params;
  info.titleIsLinkName = !tc.linkTitle.empty();
  info.title = tc.linkTitle;
  return info;
}

// Aggregate initialisation here is positional. If Context were reordered, a string global could
// silently land in the wrong field.
Context Current() {
  return {G::AppDir,       G::AppName,      G::AppNameLower, G::TestMode,   G::FullParamLine,
          G::TailParamLine, G::ShortcutName, G::BaseMode,     G::BaseName,   G::ServerName,
          G::DatabaseName, G::ProductPath};
}

// Texts are compared through ToUtf8 so that gtest prints a failing value as readable text. Every
// field is checked, so one row reports all of its mismatches.
void ExpectContext(const Context& got, const Context& want) {
  EXPECT_EQ(ToUtf8(got.AppDir), ToUtf8(want.AppDir));
  EXPECT_EQ(ToUtf8(got.AppName), ToUtf8(want.AppName));
  EXPECT_EQ(ToUtf8(got.AppNameLower), ToUtf8(want.AppNameLower));
  EXPECT_EQ(got.TestMode, want.TestMode);
  EXPECT_EQ(ToUtf8(got.FullParamLine), ToUtf8(want.FullParamLine));
  EXPECT_EQ(ToUtf8(got.TailParamLine), ToUtf8(want.TailParamLine));
  EXPECT_EQ(ToUtf8(got.ShortcutName), ToUtf8(want.ShortcutName));
  EXPECT_EQ(got.BaseMode, want.BaseMode);
  EXPECT_EQ(ToUtf8(got.BaseName), ToUtf8(want.BaseName));
  EXPECT_EQ(ToUtf8(got.ServerName), ToUtf8(want.ServerName));
  EXPECT_EQ(ToUtf8(got.DatabaseName), ToUtf8(want.DatabaseName));
  EXPECT_EQ(ToUtf8(got.ProductPath), ToUtf8(want.ProductPath));
}

const std::u16string kExe = u"C:\\Apps\\VelmorCheck.exe";
// Appended to both parameter lines when no shortcut started the process. Its leading blank
// separates it from the last parameter, so with no parameters the line begins with a blank.
const std::u16string kNoLink = u" /link=\"NO_SHORTCUT\"";

// Worked rows. TailParamLine drops the first parameter: {a, /TEST} gives "a /TEST" in full and
// "/TEST" in the tail, each followed by the link entry. With a shortcut the tail keeps the joining
// blank. Base mode needs a second parameter, since /BASE=QUVA alone is not base mode. The name
// starts at the seventh character, so /BASExHOLK gives HOLK. A shortcut path loses its directory
// up to a backslash or drive colon, and everything from its last dot.
const GlobalCase kCases[] = {
    {"no parameters, no shortcut", kExe, {}, u"",
     {.AppDir = u"C:\\Apps\\", .AppName = u"VelmorCheck", .AppNameLower = u"velmorcheck",
      .FullParamLine = kNoLink, .TailParamLine = kNoLink, .ShortcutName = u"NO_SHORTCUT"}},
    {"/TEST anywhere sets test mode", kExe, {u"a", u"/TEST"}, u"",
     {.AppDir = u"C:\\Apps\\", .AppName = u"VelmorCheck", .AppNameLower = u"velmorcheck",
      .TestMode = true, .FullParamLine = u"a /TEST" + kNoLink, .TailParamLine = u"/TEST" + kNoLink,
      .ShortcutName = u"NO_SHORTCUT"}},
    {"/test and /TESTX do not", kExe, {u"/test", u"/TESTX"}, u"",
     {.AppDir = u"C:\\Apps\\", .AppName = u"VelmorCheck", .AppNameLower = u"velmorcheck",
      .FullParamLine = u"/test /TESTX" + kNoLink, .TailParamLine = u"/TESTX" + kNoLink,
      .ShortcutName = u"NO_SHORTCUT"}},
    {"a parameter with a space is quoted, a tab is not", kExe, {u"a b", u"c\td", u"say\"x"}, u"",
     {.AppDir = u"C:\\Apps\\", .AppName = u"VelmorCheck", .AppNameLower = u"velmorcheck",
      .FullParamLine = u"\"a b\" c\td say\"x" + kNoLink, .TailParamLine = u"c\td say\"x" + kNoLink,
      .ShortcutName = u"NO_SHORTCUT"}},
    {"started from a shortcut", kExe, {u"/proxy"}, u"C:\\Users\\x\\Desktop\\Check.lnk",
     {.AppDir = u"C:\\Apps\\", .AppName = u"VelmorCheck", .AppNameLower = u"velmorcheck",
      .FullParamLine = u"/proxy /link=\"Check\"", .TailParamLine = u" /link=\"Check\"",
      .ShortcutName = u"Check"}},
    {"shortcut name keeps inner dots", kExe, {}, u"D:Start.Menu.Check.lnk",
     {.AppDir = u"C:\\Apps\\", .AppName = u"VelmorCheck", .AppNameLower = u"velmorcheck",
      .FullParamLine = u" /link=\"Start.Menu.Check\"", .TailParamLine = u" /link=\"Start.Menu.Check\"",
      .ShortcutName = u"Start.Menu.Check"}},
    {"single /BASE=QUVA is not base mode", kExe, {u"/BASE=QUVA"}, u"",
     {.AppDir = u"C:\\Apps\\", .AppName = u"VelmorCheck", .AppNameLower = u"velmorcheck",
      .FullParamLine = u"/BASE=QUVA" + kNoLink, .TailParamLine = kNoLink,
      .ShortcutName = u"NO_SHORTCUT"}},
    {"base mode as QUVA", kExe, {u"/BASE=QUVA", u"x", u"y"}, u"",
     {.AppDir = u"C:\\Apps\\", .AppName = u"QUVA", .AppNameLower = u"quva",
      .FullParamLine = u"/BASE=QUVA x y" + kNoLink, .TailParamLine = u"x y" + kNoLink,
      .ShortcutName = u"NO_SHORTCUT", .BaseMode = true, .BaseName = u"QUVA",
      .ServerName = u"localhost", .DatabaseName = u"y", .ProductPath = u"RAVEDEVURA\\Parvani"}},
    {"/BASE alone empties the name", kExe, {u"/BASE", u"x"}, u"",
     {.AppDir = u"C:\\Apps\\", .FullParamLine = u"/BASE x" + kNoLink,
      .TailParamLine = u"x" + kNoLink, .ShortcutName = u"NO_SHORTCUT", .BaseMode = true}},
    {"/BASEx skips the sixth character", kExe, {u"/BASExHOLK", u"/db=main"}, u"",
     {.AppDir = u"C:\\Apps\\", .AppName = u"HOLK", .AppNameLower = u"holk",
      .FullParamLine = u"/BASExHOLK /db=main" + kNoLink, .TailParamLine = u"/db=main" + kNoLink,
      .ShortcutName = u"NO_SHORTCUT", .BaseMode = true, .BaseName = u"HOLK",
      .ServerName = u"localhost", .DatabaseName = u"main", .ProductPath = u"RAVEDEVURA\\HOLK"}},
    {"QUVA executable with /server=db1", u"C:\\Q\\QUVA.exe", {u"/server=db1", u"quvadb"}, u"",
     {.AppDir = u"C:\\Q\\", .AppName = u"QUVA", .AppNameLower = u"quva",
      .FullParamLine = u"/server=db1 quvadb" + kNoLink, .TailParamLine = u"quvadb" + kNoLink,
      .ShortcutName = u"NO_SHORTCUT", .ServerName = u"db1", .DatabaseName = u"quvadb",
      .ProductPath = u"RAVEDEVURA\\Parvani"}},
    {"QUVA with /server= alone falls back to localhost", u"C:\\Q\\QUVA.exe", {u"/server="}, u"",
     {.AppDir = u"C:\\Q\\", .AppName = u"QUVA", .AppNameLower = u"quva",
      .FullParamLine = u"/server=" + kNoLink, .TailParamLine = kNoLink,
      .ShortcutName = u"NO_SHORTCUT", .ServerName = u"localhost",
      .ProductPath = u"RAVEDEVURA\\Parvani"}},
    {"HOLK: /db matches /dbx=1 and skips one character", u"C:\\H\\HOLK.exe", {u"/dbx=1"}, u"",
     {.AppDir = u"C:\\H\\", .AppName = u"HOLK", .AppNameLower = u"holk",
      .FullParamLine = u"/dbx=1" + kNoLink, .TailParamLine = kNoLink,
      .ShortcutName = u"NO_SHORTCUT", .ServerName = u"localhost", .DatabaseName = u"=1",
      .ProductPath = u"RAVEDEVURA\\HOLK"}},
    {"HOLK without /db uses brenta", u"C:\\H\\HOLK.EXE", {}, u"",
     {.AppDir = u"C:\\H\\", .AppName = u"HOLK", .AppNameLower = u"holk",
      .FullParamLine = kNoLink, .TailParamLine = kNoLink, .ShortcutName = u"NO_SHORTCUT",
      .ServerName = u"localhost", .DatabaseName = u"brenta", .ProductPath = u"RAVEDEVURA\\HOLK"}},
    {"product names are case-sensitive", u"C:\\Q\\quva.exe", {u"/server=db1"}, u"",
     {.AppDir = u"C:\\Q\\", .AppName = u"quva", .AppNameLower = u"quva",
      .FullParamLine = u"/server=db1" + kNoLink, .TailParamLine = kNoLink,
      .ShortcutName = u"NO_SHORTCUT"}},
    {"extension is cut at the last dot only", u"C:\\A.B\\my.tool.exe", {}, u"",
     {.AppDir = u"C:\\A.B\\", .AppName = u"my.tool", .AppNameLower = u"my.tool",
      .FullParamLine = kNoLink, .TailParamLine = kNoLink, .ShortcutName = u"NO_SHORTCUT"}},
    {"drive colon ends the directory", u"C:QUVA.exe", {}, u"",
     {.AppDir = u"C:", .AppName = u"QUVA", .AppNameLower = u"quva", .FullParamLine = kNoLink,
      .TailParamLine = kNoLink, .ShortcutName = u"NO_SHORTCUT", .ServerName = u"localhost",
      .ProductPath = u"RAVEDEVURA\\Parvani"}},
    {"lower case beyond ASCII", u"C:\\ÁRVÍZ\\ÁRVÍZTŰRŐ.exe", {}, u"",
     {.AppDir = u"C:\\ÁRVÍZ\\", .AppName = u"ÁRVÍZTŰRŐ", .AppNameLower = u"árvíztűrő",
      .FullParamLine = kNoLink, .TailParamLine = kNoLink, .ShortcutName = u"NO_SHORTCUT"}},
};

// Each Initialize is paired with a Finalize before the next row, the same order the other tests
// keep.
TEST(Global, InitializeTable) {
  for (const auto& tc : kCases) {
    SCOPED_TRACE(tc.name);
    G::Initialize(WindowsProcess(tc));
    ExpectContext(Current(), tc.want);
    G::Finalize();
  }
}

TEST(Global, FinalizeClearsEveryText) {
  // kCases[7] is base mode as QUVA, which sets every text field, so each emptiness check below
  // would fail if Finalize left that field alone.
  G::Initialize(WindowsProcess(kCases[7]));
  G::Finalize();
  const Context got = Current();
  // Only the texts are checked; TestMode and BaseMode are not.
  for (const auto* t : {&got.AppDir, &got.AppName, &got.AppNameLower, &got.FullParamLine,
                        &got.TailParamLine, &got.ShortcutName, &got.BaseName, &got.ServerName,
                        &got.DatabaseName, &got.ProductPath}) {
    EXPECT_TRUE(t->empty());
  }
}

TEST(Global, ParamStrAndGetParamValue) {
  // The case is built inline with an empty name and expectation, since only the executable and
  // parameters matter here.
  G::Initialize(WindowsProcess(
      {"", kExe, {u"/server:host1", u"/server=host2", u"/db"}, u"", {}}));
  // ParamCount counts the three given parameters, and the appended link entry is not among them.
  // ParamStr(0) is the executable path. An index past the count or a negative index gives an empty
  // text.
  EXPECT_EQ(G::ParamCount(), 3);
  EXPECT_EQ(G::ParamStr(0), kExe);
  EXPECT_EQ(G::ParamStr(4), u"");
  EXPECT_EQ(G::ParamStr(-1), u"");
  // Starts non-empty so the next check shows that GetParamValue overwrites it.
  Text value = u"stale";
  // Both /server:host1 and /server=host2 match the name. The colon form comes first, so its value
  // is the one returned.
  EXPECT_TRUE(G::GetParamValue(u"/server", value));
  EXPECT_EQ(value, u"host1");  // the first match wins, whatever the separator
  // A bare /db still matches: the call returns true with an empty value.
  EXPECT_TRUE(G::GetParamValue(u"/db", value));
  EXPECT_EQ(value, u"");
  // Names compare case-sensitively, so /SERVER finds nothing.
  EXPECT_FALSE(G::GetParamValue(u"/SERVER", value));
  EXPECT_EQ(value, u"");
  G::Finalize();
}

// Slash is the only delimiter and the colon is not one, so a:b stays inside the directory. The
// extension is still cut at the last dot, giving QUVA, which gets localhost as its server just as
// on Windows.
TEST(Global, PosixPathsUseSlashOnly) {
  ProcessInfo info;
  info.exePath = u"/opt/a:b/QUVA.bin";
  info.pathDelimiter = u'/';
  info.colonIsDelimiter = false;
  G::Initialize(info);
  EXPECT_EQ(G::AppDir, u"/opt/a:b/");
  EXPECT_EQ(G::AppName, u"QUVA");
  EXPECT_EQ(G::ServerName, u"localhost");
  G::Finalize();
}

}  // namespace
}  // namespace velmor

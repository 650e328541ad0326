/*
 * Tests the application layer against the fake platform. Two tables check how a window title is
 * derived from an executable path and when a message gets a closing full stop. A fixture drives
 * the process-wide Application through form creation, Run, closing and teardown, and checks the
 * order in a lifecycle log that the test forms write from their handlers and destructors.
 * Exceptions thrown from handlers are shown to end up in the platform's error boxes with their
 * text kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Exception.h"
#include "tests/unit/toolkit/FakePlatform.h"
#include "toolkit/Application.h"
#include "toolkit/Label.h"

namespace velmor::vcl {
namespace {

// One title case: the executable path, the delimiters that end a directory, and the expected
// title.
struct TitleCase {
  const char* name;
  Text path;
  Text delimiters;
  Text want;
};

// The title is the file name after the last given delimiter, cut at its first full stop, with its
// first character kept and the rest lowered; "C:\x\Velmor.Check.exe" gives "Velmor.Check.exe" and
// then "Velmor".
const TitleCase kTitles[] = {
    {"the program's own name", u"C:\\Program Files\\VelmorCheck.exe", u"\\", u"Velmorcheck"},
    {"no directory", u"VelmorCheck.exe", u"\\", u"Velmorcheck"},
    {"cut before the first full stop", u"C:\\x\\Velmor.Check.exe", u"\\", u"Velmor"},
    {"a dot in the directory does not count", u"C:\\v1.2\\VelmorCheck.exe", u"\\", u"Velmorcheck"},
    {"the first letter keeps its case", u"C:\\x\\velmorCHECK.EXE", u"\\", u"velmorcheck"},
    {"accented letters are lowered too", u"C:\\x\\ÁRVÍZTŰRŐ.exe", u"\\", u"Árvíztűrő"},
    {"no extension", u"/opt/velmor/VelmorCheck", u"/", u"Velmorcheck"},
    {"a test copy's name", u"/build/bin/VelmorCheck-loopback", u"/", u"Velmorcheck-loopback"},
    {"only the given delimiters end a directory", u"C:\\Dir/Check.exe", u"\\", u"Dir/check"},
    {"a name that begins with a full stop is empty", u"C:\\x\\.hidden.exe", u"\\", u""},
};

// Both sides are compared as UTF-8 so that a failure prints readable text; SCOPED_TRACE names the
// failing row.
TEST(ApplicationTitle, Table) {
  for (const auto& tc : kTitles) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(ToUtf8(ApplicationTitle(tc.path, tc.delimiters)), ToUtf8(tc.want));
  }
}

struct FullStopCase {
  const char* name;
  Text message;
  Text want;
};

// A full stop is added unless the text is empty or its last character is one of . ! ) ' " - or a
// blank; a slash is not one of them, so "a/" becomes "a/.".
const FullStopCase kFullStops[] = {
    {"a letter gets one", u"Connection parameter name missing", u"Connection parameter name missing."},
    {"a digit gets one", u"Port 42", u"Port 42."},
    {"a full stop does not", u"Done.", u"Done."},
    {"an exclamation mark does not", u"Hiba!", u"Hiba!"},
    {"a closing parenthesis does not", u"(x)", u"(x)"},
    {"a quote does not", u"'abc'", u"'abc'"},
    {"a double quote does not", u"\"abc\"", u"\"abc\""},
    {"a hyphen (U+002D) does not", u"x-", u"x-"},
    {"a slash (U+002F) does", u"a/", u"a/."},
    {"a blank does not", u"x ", u"x "},
    {"an accented letter does", u"kapcsolódás", u"kapcsolódás."},
    {"only the last line counts",
     u"Invalid connection parameter value:\r\nProxy Port=abc\r\n'abc' is not a valid integer value",
     u"Invalid connection parameter value:\r\nProxy Port=abc\r\n'abc' is not a valid integer value."},
    {"empty stays empty", u"", u""},
};

TEST(MessageWithFullStop, Table) {
  for (const auto& tc : kFullStops) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(ToUtf8(MessageWithFullStop(tc.message)), ToUtf8(tc.want));
  }
}

// Everything the application object does with its forms and modules, on a
// fake platform and the process-wide Application, as the program uses it.
std::vector<std::string>* g_lifeLog = nullptr;

// OnShow records HandleAllocated(), so "handles 1" in the log proves the window exists by the time
// the form is shown.
struct MainForm : TForm {
  MainForm() {
    SetName(u"main");
    SetClientSize(100, 50);
    OnCreate = [](TComponent*) { g_lifeLog->push_back("main created"); };
    OnShow = [this](TComponent*) { g_lifeLog->push_back("main shown, handles " + std::to_string(HandleAllocated())); };
  }
  ~MainForm() override { g_lifeLog->push_back("~main"); }
};

struct OtherForm : TForm {
  OtherForm() { SetName(u"other"); }
  ~OtherForm() override { g_lifeLog->push_back("~other"); }
};

struct Module : TDataModule {
  ~Module() override { g_lifeLog->push_back("~module"); }
};

// SetUp points the global log at this fixture's vector before anything can write to it. TearDown
// destroys the components before clearing the pointer, because the destructors write to the log.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lifeLog = &life;
    Application.Initialize();
  }
  void TearDown() override {
    Application.DestroyComponents();
    g_lifeLog = nullptr;
  }

  // Declared first, so it is installed before Application.Initialize runs and is removed only
  // after the other members are gone.
  test::FakePlatform platform;
  std::vector<std::string> life;  // what the forms and modules say as they come and go
  // The references the application object fills, and clears when it frees
  // the objects: they outlive it here, as the program's globals do.
  MainForm* main = nullptr;
  OtherForm* other = nullptr;
  Module* module = nullptr;
};

// Only the first form becomes the main form; the module is created between the two forms to show
// that modules count in the reverse destruction order too.
TEST_F(ApplicationTest, FirstFormIsMainAndObjectsGoLastCreatedFirst) {
  Application.CreateForm(main);
  Application.CreateForm(module);
  Application.CreateForm(other);
  EXPECT_EQ(Application.MainForm(), main);
  EXPECT_NE(module, nullptr);
  EXPECT_NE(other, nullptr);

  Application.DestroyComponents();
  EXPECT_EQ(life, (std::vector<std::string>{"main created", "~other", "~module", "~main"}));
  EXPECT_EQ(main, nullptr);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(Application.MainForm(), nullptr);
}

TEST_F(ApplicationTest, RunShowsTheMainFormCentredAfterOnShowAndEndsWhenItCloses) {
  // The platform's startup state is passed to the main form's first show, so the log must read
  // "show main maximized".
  platform.startupState = TWindowState::wsMaximized;
  Application.CreateForm(main);
  // Stands in for real events: closing the main form from inside the loop is what ends Run.
  platform.messageLoop = [&] {
    life.push_back("in loop");
    main->Close();
  };
  Application.Run();

  EXPECT_EQ(life, (std::vector<std::string>{"main created", "main shown, handles 1", "in loop"}));
  // (1280 - 100) / 2 and (1024 - 50) / 2.
  EXPECT_EQ(main->BoundsRect(), Bounds(590, 487, 100, 50));
  const auto& log = platform.log;
  // Gives an entry's position in the log; an absent entry yields log.size().
  const auto at = [&log](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  EXPECT_LT(at("create Form main"), at("show main maximized"));
  EXPECT_LT(at("show main maximized"), at("loop"));
  EXPECT_LT(at("loop"), at("terminate"));
  EXPECT_TRUE(Application.Terminated());
}

// With no main form, Run makes no platform call at all, not even the loop.
TEST_F(ApplicationTest, RunWithoutAFormReturnsAtOnce) {
  Application.Run();
  EXPECT_TRUE(platform.log.empty());
}

TEST_F(ApplicationTest, HandlerExceptionsReachTheErrorBoxAndTheProgramGoesOn) {
  // The first click throws the toolkit's Exception and the second a std::exception, so both
  // exception kinds are checked against the error box.
  struct Clicky : TForm {
    TLabel label{*this};
    int clicks = 0;
    Clicky() {
      label.SetBounds(0, 0, 10, 10);
      label.OnClick = [this](TComponent*) {
        if (++clicks == 1) throw Exception(u"Connection parameter name is unknown: foo");
        throw std::runtime_error("plain failure");
      };
    }
  };
  Clicky* form = nullptr;
  Application.CreateForm(form);

  // Each down/up pair at (5,5) falls inside the label's 10x10 box and counts as one click.
  form->MouseDown({5, 5});
  form->MouseUp({5, 5});
  form->MouseDown({5, 5});
  form->MouseUp({5, 5});

  ASSERT_EQ(platform.errorBoxes.size(), 2u);
  // The caption is the title derived from the fake's default executable path.
  EXPECT_EQ(ToUtf8(platform.errorBoxes[0].caption), "Velmorcheck");
  EXPECT_EQ(ToUtf8(platform.errorBoxes[0].message), "Connection parameter name is unknown: foo.");
  EXPECT_EQ(ToUtf8(platform.errorBoxes[1].message), "plain failure.");
  EXPECT_EQ(form->clicks, 2);
  Application.DestroyComponents();  // while `form` is still there to be cleared
}

// Only closing the main form terminates the application.
TEST_F(ApplicationTest, ClosingAnotherFormDoesNotEndTheProgram) {
  Application.CreateForm(main);
  Application.CreateForm(other);
  other->Close();
  EXPECT_FALSE(Application.Terminated());
  main->Close();
  EXPECT_TRUE(Application.Terminated());
}

// Both the UTF-16 message of Exception and the UTF-8 what() of a std::exception come back
// unchanged as text.
TEST(ExceptionMessage, KeepsTheGeneralClassUtf16Text) {
  EXPECT_EQ(ToUtf8(ExceptionMessage(Exception(u"SIKERTELEN kapcsolódás"))), "SIKERTELEN kapcsolódás");
  EXPECT_EQ(ToUtf8(ExceptionMessage(std::runtime_error("k\xC3\xA9sz"))), "kész");
}

}  // namespace
}  // namespace velmor::vcl

// Tab, Shift+Tab, Enter and Escape as the form answers them for both
// backends (TForm::DialogKey): what gets the focus, what is selected, which
// button is pressed, and when the key is left to the focused control.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/unit/toolkit/FakePlatform.h"
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Edit.h"
#include "toolkit/Form.h"
#include "toolkit/Panel.h"

namespace velmor::vcl {
namespace {

// Two edits and two buttons in a box, created out of tab order; a hidden
// default button and an edit that is no tab stop, which the keys never reach.
struct KeyForm : TForm {
  TPanel box{*this};
  TButton close{box};
  TEdit host{box};
  TButton ok{box};
  TEdit port{box};
  TButton hiddenDefault{box};
  TEdit noStop{box};
  std::vector<std::string> clicks;

  KeyForm() {
    SetName(u"form");
    int order = 0;
    for (TWinControl* c : Stops()) {
      c->SetTabOrder(order++);
      c->OnClick = [this, c](TComponent*) { clicks.push_back(ToUtf8(c->Name())); };
    }
    host.SetName(u"host");
    port.SetName(u"port");
    noStop.SetName(u"noStop");
    ok.SetName(u"ok");
    close.SetName(u"close");
    hiddenDefault.SetName(u"hiddenDefault");
    noStop.SetTabStop(false);
    hiddenDefault.SetDefault(true);
    hiddenDefault.SetVisible(false);
  }

  // In tab order.
  std::vector<TWinControl*> Stops() { return {&host, &port, &noStop, &ok, &close, &hiddenDefault}; }

  TWinControl* Named(const std::string& name) {
    if (name == "form") return this;
    for (TWinControl* c : Stops()) {
      if (ToUtf8(c->Name()) == name) return c;
    }
    return nullptr;
  }
};

struct KeyCase {
  const char* name;
  bool okDefault;
  bool closeCancel;
  const char* focused;  // "" when none of the form's windows has the focus
  TDialogKey key;
  bool used;
  std::vector<std::string> log;  // what the form did to the windows
  std::vector<std::string> clicks;
};

const KeyCase kKeys[] = {
    // Tab order, not creation order; an edit entered by Tab has its text selected.
    {"Tab: host to port", false, false, "host", TDialogKey::Tab, true, {"focus port", "select all port"}, {}},
    {"Tab: past the edit that is no tab stop", false, false, "port", TDialogKey::Tab, true, {"focus ok"}, {}},
    {"Tab: from the last stop round to the first", false, false, "close", TDialogKey::Tab, true,
     {"focus host", "select all host"}, {}},
    {"Shift+Tab: back from port to host", false, false, "port", TDialogKey::ShiftTab, true,
     {"focus host", "select all host"}, {}},
    {"Shift+Tab: from the first stop round to the last", false, false, "host", TDialogKey::ShiftTab, true,
     {"focus close"}, {}},
    {"Tab with no focus in the form enters at the first stop", false, false, "", TDialogKey::Tab, true,
     {"focus host", "select all host"}, {}},
    {"Shift+Tab with no focus in the form enters at the last stop", false, false, "", TDialogKey::ShiftTab, true,
     {"focus close"}, {}},
    {"Tab with the form's own window focused counts as none", false, false, "form", TDialogKey::Tab, true,
     {"focus host", "select all host"}, {}},
    // Enter: the focused button, else the default one; never a hidden one.
    {"Enter on a focused button presses it", false, false, "ok", TDialogKey::Enter, true, {}, {"ok"}},
    {"Enter on a focused button, not the default one", true, false, "close", TDialogKey::Enter, true, {},
     {"close"}},
    {"Enter in an edit presses the default button", true, false, "host", TDialogKey::Enter, true, {}, {"ok"}},
    {"Enter in an edit without a visible default button goes to the edit", false, false, "host",
     TDialogKey::Enter, false, {}, {}},
    {"Enter with no focus presses the default button", true, false, "", TDialogKey::Enter, true, {}, {"ok"}},
    // Escape: the cancel button wherever the focus is, nothing without one.
    {"Escape presses the cancel button", false, true, "host", TDialogKey::Escape, true, {}, {"close"}},
    {"Escape on another focused button still presses the cancel one", true, true, "ok", TDialogKey::Escape, true,
     {}, {"close"}},
    {"Escape without a cancel button goes to the control", true, false, "ok", TDialogKey::Escape, false, {}, {}},
};

TEST(DialogKeys, Table) {
  for (const auto& tc : kKeys) {
    SCOPED_TRACE(tc.name);
    test::FakePlatform platform;
    KeyForm form;
    form.ok.SetDefault(tc.okDefault);
    form.close.SetCancel(tc.closeCancel);
    form.ShowForm();
    platform.log.clear();
    const std::string focusedName = tc.focused;
    const IWindowBackend* focused = focusedName.empty() ? nullptr : platform.WindowOf(*form.Named(focusedName));
    if (!focusedName.empty()) {
      ASSERT_NE(focused, nullptr);
    }

    EXPECT_EQ(form.DialogKey(tc.key, focused), tc.used);
    EXPECT_EQ(platform.log, tc.log);
    EXPECT_EQ(form.clicks, tc.clicks);
  }
}

TEST(DialogKeys, TabWithNothingToFocusIsLeftToThePlatform) {
  test::FakePlatform platform;
  KeyForm form;
  form.box.SetVisible(false);
  form.ShowForm();
  platform.log.clear();
  EXPECT_FALSE(form.DialogKey(TDialogKey::Tab, nullptr));
  EXPECT_FALSE(form.DialogKey(TDialogKey::ShiftTab, nullptr));
  EXPECT_TRUE(platform.log.empty());
}

// The handler runs inside the toolkit's boundary: its exception reaches the
// application's error box, and the key still counts as used.
TEST(DialogKeys, ExceptionFromThePressedButtonReachesTheErrorBox) {
  test::FakePlatform platform;
  KeyForm form;
  form.ok.OnClick = [](TComponent*) { throw std::runtime_error("no connection"); };
  form.ShowForm();
  EXPECT_TRUE(form.DialogKey(TDialogKey::Enter, platform.WindowOf(form.ok)));
  ASSERT_EQ(platform.errorBoxes.size(), 1u);
  EXPECT_EQ(ToUtf8(platform.errorBoxes[0].message), "no connection.");
}

}  // namespace
}  // namespace velmor::vcl

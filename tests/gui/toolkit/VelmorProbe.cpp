// A small program on the toolkit alone, for the window tests of what the
// check window cannot show on demand:
//
//   VelmorProbe repaint   a timer shows a red block and a green one, each
//                         repainted at once, one right after the other, and
//                         blocks the thread for 2.5 s; then the same with a
//                         yellow block. Each must be on the screen while the
//                         thread is blocked, not only when it goes idle again.
//   VelmorProbe raise     the timer's handler throws, and so does a click on
//                         the blue block: each time the application-level
//                         handler shows its error box and the program goes on.
#include <stdexcept>

#include "common/Entry.h"
#include "common/Exception.h"
#include "common/ProcessInfo.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Shape.h"
#include "toolkit/Timer.h"

namespace {

using namespace velmor::vcl;

velmor::Text g_mode;

TShape* Block(TForm& form, velmor::Text name, int left, int top, TColor color, bool visible) {
  TShape* shape = form.Own<TShape>(std::move(name), form);
  shape->SetBounds(left, top, 100, 60);
  shape->SetPen({color, 1, TPenStyle::psClear});
  shape->SetBrush({color, TBrushStyle::bsSolid});
  shape->SetVisible(visible);
  return shape;
}

class TfrmProbe : public TForm {
 public:
  TfrmProbe() {
    SetCaption(u"VelmorCheck toolkit probe");
    SetClientSize(400, 200);
    SetColor(Rgb(128, 128, 128));
    shFirst = Block(*this, u"shFirst", 20, 20, Rgb(255, 0, 0), false);
    shSecond = Block(*this, u"shSecond", 140, 20, Rgb(0, 255, 0), false);
    shThird = Block(*this, u"shThird", 260, 20, Rgb(255, 255, 0), false);
    shThrow = Block(*this, u"shThrow", 20, 110, Rgb(0, 0, 255), true);
    shThrow->OnClick = [](velmor::TComponent*) { throw velmor::Exception(u"Probe: the click failed"); };
    tmrProbe = Own<TTimer>(u"tmrProbe");
    tmrProbe->SetEnabled(false);
    tmrProbe->SetInterval(300);
    tmrProbe->OnTimer = [this](TComponent*) { Tick(); };
    OnShow = [this](TComponent*) {
      // Away from the screen's centre, where the error box appears: Wine
      // without a window manager leaves a window that overlaps another one
      // of the process unpainted.
      SetBounds(16, 16, Width(), Height());
      tmrProbe->SetEnabled(true);
    };
  }

 private:
  void Tick() {
    tmrProbe->SetEnabled(false);
    if (g_mode == u"raise") throw std::runtime_error("Probe: the timer failed");
    if (g_mode != u"repaint") return;
    // The second repaint follows the first within a few milliseconds, the
    // case a platform that copies pixels to the screen at most every so
    // often would hold back.
    for (TShape* block : {shFirst, shSecond}) {
      block->Show();
      block->Repaint();
    }
    Sleep(2500);
    shThird->Show();
    shThird->Repaint();
    Sleep(2500);
  }

  TShape* shFirst = nullptr;
  TShape* shSecond = nullptr;
  TShape* shThird = nullptr;
  TShape* shThrow = nullptr;
  TTimer* tmrProbe = nullptr;
};

}  // namespace

int VelmorMain(int argc, char** argv) {
  const velmor::ProcessInfo info = velmor::ReadProcessInfo(argc, argv);
  if (!info.params.empty()) g_mode = info.params.front();
  Application.Initialize();
  Application.MainFormOnTaskBar = true;
  TfrmProbe* frmProbe = nullptr;
  Application.CreateForm(frmProbe);
  Application.Run();
  Application.DestroyComponents();
  return 0;
}

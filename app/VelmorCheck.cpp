// The main block of VelmorCheck: units, application object, the window and
// the data module come up in a fixed order and go down in reverse.
//
// Each step is an explicit call rather than a static constructor, so the
// order does not depend on how the linker arranges the units.
#include <exception>

#include "common/Entry.h"
#include "common/Global.h"
#include "common/ProcessInfo.h"
#include "data/Adatok.h"
#include "toolkit/Application.h"
#include "ui/uVelmorCheckMain.h"

using velmor::vcl::Application;

int VelmorMain(int argc, char** argv) {
  // Units come up after the units they use; Global last, so the start-up
  // context is complete before any window exists. Adatok has nothing to do.
  velmor::uVelmorCheckMain::Initialization();
  velmor::Global::Initialize(velmor::ReadProcessInfo(argc, argv));

  Application.Initialize();
  Application.MainFormOnTaskBar = true;
  // The window first: it becomes the main form. Its FormCreate runs before
  // the data module exists and does not touch it.
  Application.CreateForm(velmor::uVelmorCheckMain::frmVelmorCheck);
  Application.CreateForm(velmor::Adatok::Adat);
  int exitCode = 0;
  try {
    Application.Run();
  } catch (const std::exception& e) {
    // Only the platform itself fails here (no display to open the window
    // on); every handler's exception has been reported inside the loop.
    Application.HandleException(e);
    exitCode = 1;
  }

  // Last created first: the data module, then the window.
  Application.DestroyComponents();

  // Units go down in the reverse order: Global before uVelmorCheckMain.
  velmor::Global::Finalize();
  velmor::uVelmorCheckMain::Finalization();
  return exitCode;
}

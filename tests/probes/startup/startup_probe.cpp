// startup-probe: runs the start-up unit exactly as the program does and prints
// every variable it fills, one Name=value line each, as UTF-8 bytes.
#include <cstdio>
#include <string>

#include "common/Entry.h"
#include "common/Global.h"
#include "tests/probes/BinaryStdout.h"

namespace G = velmor::Global;

int VelmorMain(int argc, char** argv) {
  G::Initialize(velmor::ReadProcessInfo(argc, argv));
  std::string out;
  const auto text = [&out](const char* name, const velmor::Text& value) {
    out += name;
    out += '=';
    out += velmor::ToUtf8(value);
    out += '\n';
  };
  const auto flag = [&out](const char* name, bool value) {
    out += name;
    out += value ? "=true\n" : "=false\n";
  };
  text("AppDir", G::AppDir);
  text("AppName", G::AppName);
  text("AppNameLower", G::AppNameLower);
  flag("TestMode", G::TestMode);
  text("FullParamLine", G::FullParamLine);
  text("TailParamLine", G::TailParamLine);
  text("ShortcutName", G::ShortcutName);
  flag("BaseMode", G::BaseMode);
  text("BaseName", G::BaseName);
  text("ServerName", G::ServerName);
  text("DatabaseName", G::DatabaseName);
  text("ProductPath", G::ProductPath);
  velmor::probes::WriteStdout(out);
  G::Finalize();
  return 0;
}

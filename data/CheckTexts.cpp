/*
 * Holds the Hungarian texts of the check and assembles the two long messages. Each is built from
 * fixed lines plus a server line and a port line, which take the IP, host and port from the build
 * settings. Both messages end with the same closing line, and their lines are joined with CR LF.
 */
#include "data/CheckTexts.h"

#include <initializer_list>
#include <string>

#include "common/BuildSettings.h"

namespace velmor::CheckTexts {

namespace {

// The closing line that both long messages share.
constexpr TextView kLastLine =
    u"Az új típusú frissítések bevezetése a közeljövőben várható, melynek pontos időpontjáról valamennyi "
    u"partnerünket e-mailben tájékoztatjuk.";

Text JoinLines(std::initializer_list<TextView> lines) {
  Text out;
  bool first = true;
  for (TextView line : lines) {
    // The separator goes only between lines, so the result has no trailing CR LF; an empty entry
    // produces two separators in a row, which shows as a blank line.
    if (!first) out += u"\r\n";
    out += line;
    first = false;
  }
  return out;
}

}  // namespace

TextView Connecting() { return u"Kapcsolódás a licenc szerverhez..."; }
TextView SuccessResult() { return u"SIKERES kapcsolódás!"; }
TextView FailureResult() { return u"SIKERTELEN kapcsolódás!"; }

// The IP and host are inserted exactly as the build settings hold them, with no quoting or
// trimming.
Text ServerLine() {
  const BuildSettings& b = GetBuildSettings();
  Text line = u"IP cím: ";
  line += b.serverIp;
  line += u" (ha név megadható, akkor ";
  line += b.serverHost;
  line += u")";
  return line;
}

Text PortLine() {
  // std::to_string yields ASCII digits only, so widening each char to a char16_t keeps them
  // correct.
  const std::string port = std::to_string(GetBuildSettings().serverPort);
  Text line = u"Port: ";
  line += Text(port.begin(), port.end());
  line += u" (ha szükséges)";
  return line;
}

Text SuccessMessage() {
  const Text server = ServerLine();
  const Text port = PortLine();
  // The empty entries become the blank lines between paragraphs; the success message has eight
  // entries in all.
  return JoinLines({
      u"GRATULÁLUNK! Ez az üzenet azt jelenti, hogy az Ön számítógépe, és az Ön által használt informatikai "
      u"környezet megfelelő beállításokkal rendelkezik, így a RAVEDEVURA által biztosított szoftver frissítései a "
      u"jövőben zökkenőmentesen települnek.",
      u"",
      u"Ha szükséges, továbbíthatja a helyi informatikus / rendszergazda részére, hogy az Ön számítógépéről "
      u"folyamatosan biztosítva legyen a kapcsolódás az alábbi számítógéphez:",
      u"",
      server,
      port,
      u"",
      kLastLine,
  });
}

Text FailureMessage() {
  const Text server = ServerLine();
  const Text port = PortLine();
  // The failure message has the same shape with three opening lines and no blank line between
  // them, so it also has eight entries.
  return JoinLines({
      u"Ez az üzenet azt jelenti, hogy az Ön számítógépe, vagy az informatikai környezet jelenleg nem rendelkezik "
      u"megfelelő beállításokkal, így a RAVEDEVURA által biztosított szoftver frissítései a jövőben nem települnek.",
      u"Ha Önnél jelenleg nincs Internet kapcsolat, kérjük, próbálja újra később!",
      u"Ha Önnél jelenleg van aktív Internet kapcsolat, akkor kérjük, vegye fel a kapcsolatot a helyi "
      u"informatikussal / rendszergazdával / internetszolgáltatójával, és kérje meg, hogy az Ön számítógépéről "
      u"folyamatosan biztosítva legyen a kapcsolódás az alábbi számítógéphez:",
      u"",
      server,
      port,
      u"",
      kLastLine,
  });
}

}  // namespace velmor::CheckTexts

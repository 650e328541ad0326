// The texts the window and the console check show, exactly, with the
// loopback build's server in lines 5 and 6.
#include <gtest/gtest.h>

#include <string>

#include "common/BuildSettings.h"
#include "data/CheckTexts.h"

namespace velmor::CheckTexts {
namespace {

// Entries 4 and 5 hold nullptr because Expected writes the server and port lines there and does
// not read them.
const char* const kSuccessLines[] = {
    "GRATULÁLUNK! Ez az üzenet azt jelenti, hogy az Ön számítógépe, és az Ön által használt informatikai környezet "
    "megfelelő beállításokkal rendelkezik, így a RAVEDEVURA által biztosított szoftver frissítései a jövőben "
    "zökkenőmentesen települnek.",
    "",
    "Ha szükséges, továbbíthatja a helyi informatikus / rendszergazda részére, hogy az Ön számítógépéről folyamatosan "
    "biztosítva legyen a kapcsolódás az alábbi számítógéphez:",
    "",
    nullptr,  // server line
    nullptr,  // port line
    "",
    "Az új típusú frissítések bevezetése a közeljövőben várható, melynek pontos időpontjáról valamennyi partnerünket "
    "e-mailben tájékoztatjuk.",
};
const char* const kFailureLines[] = {
    "Ez az üzenet azt jelenti, hogy az Ön számítógépe, vagy az informatikai környezet jelenleg nem rendelkezik "
    "megfelelő beállításokkal, így a RAVEDEVURA által biztosított szoftver frissítései a jövőben nem települnek.",
    "Ha Önnél jelenleg nincs Internet kapcsolat, kérjük, próbálja újra később!",
    "Ha Önnél jelenleg van aktív Internet kapcsolat, akkor kérjük, vegye fel a kapcsolatot a helyi informatikussal / "
    "rendszergazdával / internetszolgáltatójával, és kérje meg, hogy az Ön számítógépéről folyamatosan biztosítva "
    "legyen a kapcsolódás az alábbi számítógéphez:",
    "",
    nullptr,  // server line
    nullptr,  // port line
    "",
    "Az új típusú frissítések bevezetése a közeljövőben várható, melynek pontos időpontjáról valamennyi partnerünket "
    "e-mailben tájékoztatjuk.",
};

// Taking a reference to an array of exactly 8 makes both tables keep that length at compile time;
// lines are joined with CRLF, with none after the last.
std::string Expected(const char* const (&lines)[8]) {
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i > 0) out += "\r\n";
    if (i == 4) {
      // The address line is fixed for the loopback build's server.
      out += "IP c\xc3\xadm: 127.0.0.1 (ha n\xc3\xa9v megadhat\xc3\xb3, akkor localhost)";
    } else if (i == 5) {
      // The port comes from GetBuildSettings, so the expected text follows whatever port the build
      // is set to.
      out += "Port: " + std::to_string(GetBuildSettings().serverPort) + " (ha sz\xc3\xbcks\xc3\xa9ges)";
    } else {
      out += lines[i];
    }
  }
  return out;
}

TEST(CheckTexts, ResultLines) {
  // The short result lines and the connecting line are compared as UTF-8 bytes.
  EXPECT_EQ(ToUtf8(SuccessResult()), "SIKERES kapcsol\xc3\xb3\x64\xc3\xa1s!");
  EXPECT_EQ(ToUtf8(FailureResult()), "SIKERTELEN kapcsol\xc3\xb3\x64\xc3\xa1s!");
  EXPECT_EQ(ToUtf8(Connecting()), "Kapcsol\xc3\xb3\x64\xc3\xa1s a licenc szerverhez...");
}

TEST(CheckTexts, LongMessagesWithTheBuildsServer) {
  EXPECT_EQ(ToUtf8(SuccessMessage()), Expected(kSuccessLines));
  EXPECT_EQ(ToUtf8(FailureMessage()), Expected(kFailureLines));
  // Expected already has no trailing CRLF; this states the rule directly on the UTF-16 text.
  EXPECT_FALSE(SuccessMessage().ends_with(u"\r\n"));
}

}  // namespace
}  // namespace velmor::CheckTexts

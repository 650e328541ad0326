#pragma once
// The texts the check shows, in one place for the window and the console
// check: both must say exactly the same thing to the customer.
#include "common/Text.h"

namespace velmor::CheckTexts {

// "Kapcsolódás a licenc szerverhez..." (connecting to the server).
TextView Connecting();
// "SIKERES kapcsolódás!" / "SIKERTELEN kapcsolódás!": the result line.
TextView SuccessResult();
TextView FailureResult();

// Lines 5 and 6 of both long messages, naming the server of the build
// settings: "IP cím: <ip> (ha név megadható, akkor <host>)" and
// "Port: <port> (ha szükséges)".
Text ServerLine();
Text PortLine();

// The long messages: eight lines joined by CR LF, none after the last.
Text SuccessMessage();
Text FailureMessage();

}  // namespace velmor::CheckTexts

#pragma once
// The MySQL 9 peers that tests/integration/peers/mysql9.sh starts: whether
// they run, the files they leave for the tests, and the control port.
#include <string>

#include "tests/integration/mysql9/Mysql9Settings.h"

namespace velmor::test::mysql9 {

// Why the peers are not running, as mysql9.sh start wrote it; empty when
// they run.
std::string UnavailableReason();

// A file of the state directory ("main/data/public_key.pem"); empty when
// it cannot be read.
std::string ReadStateFile(const std::string& relative);

// Has the first server run FLUSH PRIVILEGES, which empties its
// caching_sha2_password cache, and waits (at most 60 s) until it has.
// Empty on success, otherwise what went wrong.
std::string FlushPrivileges();

}  // namespace velmor::test::mysql9

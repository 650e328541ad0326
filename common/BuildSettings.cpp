/*
 * Gathers the VELMORCHECK_* build values into one BuildSettings, built on first call and handed
 * out by reference.
 */
#include "common/BuildSettings.h"

#include "velmorcheck_settings.h"

namespace velmor {

const BuildSettings& GetBuildSettings() {
  // A function-local static is initialised once and lives until exit, so the returned reference
  // stays valid.
  static const BuildSettings settings{
      VELMORCHECK_SERVER_HOST, VELMORCHECK_SERVER_IP,   VELMORCHECK_SERVER_PORT,
      VELMORCHECK_DB_USER,     VELMORCHECK_DB_PASSWORD, VELMORCHECK_DB_NAME,
      VELMORCHECK_SERVER_PUBLIC_KEY_PEM, VELMORCHECK_TLS_REQUIRED, VELMORCHECK_SERVER_CA_PEM,
  };
  return settings;
}

}  // namespace velmor

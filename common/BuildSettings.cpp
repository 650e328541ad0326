#include "common/BuildSettings.h"

#include "velmorcheck_settings.h"

namespace velmor {

#define VELMOR_U16_(s) u##s
#define VELMOR_U16(s) VELMOR_U16_(s)

const BuildSettings& GetBuildSettings() {
  static const BuildSettings settings{
      VELMOR_U16(VELMORCHECK_SERVER_HOST), VELMOR_U16(VELMORCHECK_SERVER_IP),
      VELMORCHECK_SERVER_PORT,             VELMOR_U16(VELMORCHECK_DB_USER),
      VELMOR_U16(VELMORCHECK_DB_PASSWORD), VELMOR_U16(VELMORCHECK_DB_NAME),
      VELMORCHECK_SERVER_PUBLIC_KEY_PEM,
  };
  return settings;
}

}  // namespace velmor

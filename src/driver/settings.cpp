// Settings: the process-wide record and its reset.
#include "driver/settings.h"

Settings settings;

void resetsettings() {
  settings = Settings();
}

// Overwrite confirmation (placeholder until the command-line issue lands).
#include "driver/confirm.h"

int confirmoverwrite(SString) {
  return 0;
}

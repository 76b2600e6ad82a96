// Modern page writer: writemodernpage, a PageWriter declared with its siblings in writer.h.
#pragma once

#include "output/writer.h"

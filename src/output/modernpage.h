// Modern page writer: writemodernpage and its options, declared with their siblings in writer.h.
#pragma once

#include "output/writer.h"

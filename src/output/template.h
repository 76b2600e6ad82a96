// Templates: the pieces of the template writer (writetemplate, declared in writer.h).
#pragma once

#include "output/templatefile.h"
#include "output/templatetag.h"
#include "output/writer.h"

// Variables: the value buffers of variable sections. The operations are
// declared in valikko.h.
#pragma once

#include "valikko.h"

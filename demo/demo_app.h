// The demo application delivered with the engine.
#pragma once

#include "valikko.h"

extern const APP_FUNC demo_app_funcs[];

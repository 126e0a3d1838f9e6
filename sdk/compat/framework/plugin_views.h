#pragma once
// MpPluginBase's header as kit 0.1 named it, installed so that a module
// written against that kit still builds; new code includes the new name.
#include "framework/mp_plugin_base.h"

#pragma once

// libzarvel: a web app as a GTK 4 widget. See zarvel/View.h (the widget and its settings)
// and zarvel/Plugin.h (plugins of the embedding application).

#include "zarvel/Plugin.h"
#include "zarvel/Version.h"
#include "zarvel/View.h"

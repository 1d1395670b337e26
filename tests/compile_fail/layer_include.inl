// Named by layer_include.cpp's UI_THROUGH_INL case: the include root, not the suffix, decides.
#include "ui/app.hpp"

#include "shared/theme/app_style.h"

#include "editor/widgets/view.h"
#include "settings/store.h"

#include "editor/widgets/view.h"
#include "mainwnd/frame.h"
#include <vector>

#pragma once
#include "editor/model.h"

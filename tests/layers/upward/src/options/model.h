#pragma once
#include "settings/store.h"
#include "wizard/rules.h"

#pragma once
#include "base/text.h"
#include "mainwnd/frame.h"

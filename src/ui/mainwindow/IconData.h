#pragma once
// The icon table is part of the toolkit, so that the panels can use it too.
#include "ui/toolkit/IconData.h"

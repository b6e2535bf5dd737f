#pragma once
// The expression library in one include: errors, value list, function list,
// parser, node tree and the expression object.

#include "expr/ExprException.h"
#include "expr/Expression.h"
#include "expr/FunctionList.h"
#include "expr/Node.h"
#include "expr/Parser.h"
#include "expr/ValueList.h"

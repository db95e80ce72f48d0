#pragma once
// The Statement Edit dialog lives with the operand values, so that the
// Filter Conditions dialog can use it too.
#include "console/queries/values/ui/CStatementDlg.h"

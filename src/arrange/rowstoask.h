#pragma once

#include "refresh/refreshcontroller.h"

namespace orvane {

class ArrangedServerModel;
class ListView;

// The rows a refresh cycle asks for a list showing `arranged`: the range in view while
// it is neither sorted nor filtered; otherwise, one by one, the stored rows of the places
// in view and every row the filter hides, so that a hidden server can come back.
VisibleRows rowsToAsk(const ListView& list, const ArrangedServerModel& arranged);

} // namespace orvane
